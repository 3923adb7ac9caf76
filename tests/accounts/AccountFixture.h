/*
 * Fixture for account tests: SetUp logs in as the administrator on a fresh database and sets the
 * shop number, then each test seeds members with member() and reads results back through row(),
 * memberRow(), count() and lastLog(). Member holds one member's seed values and defaults to an
 * active stored-value card with nothing on it, so a test names only the fields it needs.
 */
#pragma once
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include "members/Members.h"
#include "support/TestDb.h"
#include <QSqlQuery>
#include <QSqlRecord>

namespace vt::test {

// A logged-in administrator on a fresh database, with members made to measure.
class AccountDb : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        // Operations that stamp a shop number on their records read it from this parameter.
        dm().params.店铺编号 = QStringLiteral("0001");
    }

    struct Member {
        QString number;
        QString type = kCardStored;
        QString status = kStatusActive;
        QString balance = QStringLiteral("0");
        double uses = 0;
        double points = 0;
        QString introducer;
    };
    void member(const Member &m)
    {
        // The card number is stored as " K" + number + " ", so tests expecting "KC1" show that
        // operations trim it. Every member starts with 充次次数 1 and 充次总额 50, which the count top-up
        // totals build on. The address holds a quote to exercise binding.
        db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,积分余数,充次次数,"
                                "充次总额,介绍人编号,是否根据积分自动升级,联系电话,联系手机,联系邮箱,其它联系方式,住址) "
                                "VALUES (?,?,?,?,'普通',?,?,?,?,0,1,50,?,?,?,?,?,?,?)"),
                 {m.number, QStringLiteral(" K") + m.number + QLatin1Char(' '), QStringLiteral("会员") + m.number,
                  m.type, m.status, Money::parse(m.balance)->toVariant(), m.uses, m.points, m.introducer, false,
                  QStringLiteral("010-1"), QStringLiteral("139"), QStringLiteral("a@b.c"), QString(),
                  QStringLiteral("北京's 路")});
    }

    QVariantMap row(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q = db().run(sql, binds);
        QVariantMap m;
        // Only the first row is read; when the query returns nothing the map is empty.
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i), q.value(i));
        return m;
    }
    QVariantMap memberRow(const QString &no) { return row(QStringLiteral("SELECT * FROM 会员档案 WHERE 编号=?"), {no}); }
    int count(const QString &table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    // Only the first value is taken, so the descending order yields the newest log entry.
    QString lastLog() { return db().scalar(QStringLiteral("SELECT 事件 FROM 操作日志 ORDER BY ID DESC")).toString(); }
    static QString money(const QVariant &v) { return Money::fromVariant(v).toString(); }
};

} // namespace vt::test
