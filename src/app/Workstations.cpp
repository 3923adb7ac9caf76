/*
 * Keeps the 收款机 table in step with the workstations that share one database. Each workstation gets
 * a lasting identity from the workstation file. It then registers or refreshes its row under that
 * identity with the current till number and start time. In the same transaction it learns whether
 * another recently started workstation uses its number, and the lowest number none of the others
 * use. "Recently" means on or after midnight kTillSeenDays days before today, so older rows no
 * longer count.
 */
#include "Workstations.h"
#include "TDM.h"
#include "framework/Database.h"
#include "framework/IniFile.h"
#include "framework/Dialect.h"
#include <QSet>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUuid>

namespace vt {

namespace {

const QString kTillSection = QStringLiteral("收银台");

// With kTillSeenDays at 30, a workstation last started 30 days ago, at any hour, still counts; one
// last started 31 days ago does not.
QString seenSince(const QDate &today)
{
    return today.addDays(-kTillSeenDays).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// This workstation's own row is excluded, so its current number counts as free. Example: others
// seen lately use 001 and 003, so the answer is 002. The result is empty only when all of 001 to
// 999 are taken.
QString freeTillNumber(const Database &db, const QString &self, const QDate &today)
{
    QSet<QString> used;
    QSqlQuery q = db.run(QStringLiteral("SELECT 编号 FROM 收款机 WHERE 标识<>? AND 最后启动>=?"), {self, seenSince(today)});
    while (q.next())
        used.insert(q.value(0).toString().trimmed());
    for (int n = 1; n <= 999; ++n) {
        const QString candidate = QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!used.contains(candidate))
            return candidate;
    }
    return {};
}

} // namespace

QString WorkstationIdentity(TDM &dm)
{
    try {
        QString id = dm.ini().readString(kTillSection, QStringLiteral("标识")).trimmed();
        // A blank value or the literal text NULL counts as no identity, and a new UUID replaces
        // it.
        if (id.isEmpty() || id == QStringLiteral("NULL")) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            dm.ini().writeString(kTillSection, QStringLiteral("标识"), id);
        }
        return id;
    } catch (...) {
        return QStringLiteral("till:") + dm.TillNo.trimmed();
    }
}

TillRegistration RegisterWorkstation(TDM &dm, const QDateTime &now)
{
    TillRegistration r;
    Database &db = dm.db();
    const QString self = WorkstationIdentity(dm);
    const QString till = dm.TillNo.trimmed();
    Transaction tx(db);
    const QVariant id = db.scalar(QStringLiteral("SELECT ID FROM 收款机 WHERE 标识=?"), {self});
    // No row under this identity means first start; otherwise the row keeps its ID and takes the
    // current number, host name and time.
    r.firstStart = !id.isValid();
    if (r.firstStart)
        db.run(QStringLiteral("INSERT INTO 收款机 (编号,名称,标识,最后启动) VALUES (?,?,?,?)"),
               {till, QSysInfo::machineHostName(), self, dateTimeText(now)});
    else
        db.run(QStringLiteral("UPDATE 收款机 SET 编号=?,名称=?,最后启动=? WHERE ID=?"),
               {till, QSysInfo::machineHostName(), dateTimeText(now), id});
    // The sharing test excludes this workstation's own row.
    r.shared = db.scalar(QStringLiteral("SELECT 1 FROM 收款机 WHERE 编号=? AND 标识<>? AND 最后启动>=?"),
                         {till, self, seenSince(now.date())})
                   .isValid();
    r.freeNumber = freeTillNumber(db, self, now.date());
    tx.commit();
    return r;
}

void ChangeTillNumber(TDM &dm, const QString &till, const QDateTime &now)
{
    // The number goes to the file and the session first, so the registration below writes the new
    // number into this workstation's row.
    dm.ini().writeString(kTillSection, QStringLiteral("编号"), till.trimmed());
    dm.TillNo = till.trimmed();
    RegisterWorkstation(dm, now);
}

bool TillNumbersShared(const Database &db, const QDate &today)
{
    // Any number with more than one recent row makes this true; a database error gives false.
    try {
        return db.scalar(QStringLiteral("SELECT 编号 FROM 收款机 WHERE 最后启动>=? GROUP BY 编号 HAVING COUNT(*)>1"),
                         {seenSince(today)})
            .isValid();
    } catch (...) {
        return false;
    }
}

QString SharedTillQuestion(const QString &till, const QString &freeNumber)
{
    return QStringLiteral("本收银台的编号[%1]已经被其它收银机使用，两台收银机共用一个编号会让单据难以分辨。\n"
                          "是否改用未被使用的编号[%2]？(Y/N)")
        .arg(till, freeNumber);
}

} // namespace vt
