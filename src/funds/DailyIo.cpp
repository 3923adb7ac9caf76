/*
 * Manages the records of 日常收支信息: the dictionary kind for their types, plus save and delete
 * operations. Both operations check the operator's right first, then write the row change and an
 * operation-log entry inside one transaction. Validation failures come back as OpResult with a
 * field id, and database errors become failures carrying the error's message.
 */
#include "DailyIo.h"
#include "framework/Schema.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include <QSqlQuery>

namespace vt {

const DictionaryKind &DailyIoTypeDictionary()
{
    // Built once, on first call; C++ makes this static initialisation thread-safe.
    static const DictionaryKind k = [] {
        DictionaryKind d = makeDictionaryKind(QStringLiteral("日常收支类型"), QStringLiteral("日常收支类型"),
                                              QStringLiteral("日常收支类型"), QStringLiteral("收支类型"),
                                              QStringLiteral("日常收支类型设置"));
        d.logAdd = QStringLiteral("添加新的[收支类型],类型名称：");
        d.logEdit = QStringLiteral("修改[收支类型]信息,类型名称：");
        d.logDelete = QStringLiteral("删除[日常收支类型]，类型名称：");
        return d;
    }();
    return k;
}

OpResult SaveDailyIo(TDM &dm, const DailyIoInput &in, qint64 *savedId)
{
    if (!dm.HasRight(kDailyIoRight))
        return OpResult::fail(kMsgNoRight);
    // Only text in yyyy-MM-dd form parses; any other form gets the same message as an empty date.
    const QDate date = QDate::fromString(in.date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (in.date.trimmed().isEmpty() || !date.isValid())
        return OpResult::fail(QStringLiteral("收支日期不能为空，请您重新输入"), kIoFieldDate);
    if (in.type.trimmed().isEmpty())
        return OpResult::fail(QStringLiteral("收支类型不能为空，请您重新输入"), kIoFieldType);
    if (in.amount.trimmed().isEmpty())
        return OpResult::fail(QStringLiteral("收支金额不能为空，请您重新输入"), kIoFieldAmount);
    // Trimmed type and handler are checked against the table's text columns; info is checked and
    // stored untrimmed.
    if (const OpResult r = schema::checkTextColumns(QStringLiteral("日常收支信息"),
                                                    {QStringLiteral("收支类型"), QStringLiteral("经手人"), QStringLiteral("收支信息")},
                                                    {in.type.trimmed(), in.handler.trimmed(), in.info});
        !r)
        return r;
    const auto amount = Money::parse(in.amount);
    // Text that does not parse as money is refused; zero is refused next, but these checks do not
    // refuse a negative amount.
    if (!amount)
        return OpResult::fail(QStringLiteral("收支金额必须是数字，请您重新输入"), kIoFieldAmount);
    if (amount->isZero())
        return OpResult::fail(QStringLiteral("收支金额不能为零，请您重新输入"), kIoFieldAmount);

    Database &db = dm.db();
    // Built from the validated values before the transaction, using the normalised amount text.
    const QString log = QStringLiteral("%1[日常收支信息],收支日期：%2;经手人：%3;收支类型：%4;收支金额：%5")
                            .arg(in.id == 0 ? QStringLiteral("添加新的") : QStringLiteral("修改"), dateText(date),
                                 in.handler.trimmed(), in.type.trimmed(), amount->toString());
    try {
        Transaction tx(db);
        // An id of 0 means a new record; any other id updates that row.
        if (in.id == 0) {
            // The registered date falls back to today when not given; an update leaves 登记日期, 店号
            // and 操作员 as they were.
            db.run(QStringLiteral("INSERT INTO 日常收支信息 (店号,收支日期,收支类型,收支金额,经手人,收支信息,登记日期,操作员) "
                                  "VALUES (?,?,?,?,?,?,?,?)"),
                   {dm.params.店铺编号.trimmed(), dateText(date), in.type.trimmed(), amount->toVariant(),
                    in.handler.trimmed(), in.info, dateText(in.registered.isValid() ? in.registered : QDate::currentDate()),
                    dm.CurrentOperatorName.trimmed()});
            if (savedId)
                *savedId = db.scalar(QStringLiteral("SELECT MAX(ID) FROM 日常收支信息")).toLongLong();
        } else {
            db.run(QStringLiteral("UPDATE 日常收支信息 SET 收支日期=?,收支类型=?,收支金额=?,经手人=?,收支信息=? WHERE ID=?"),
                   {dateText(date), in.type.trimmed(), amount->toVariant(), in.handler.trimmed(), in.info, in.id});
            if (savedId)
                *savedId = in.id;
        }
        // The log is written before commit, in the same transaction as the change.
        dm.WriteOperationLog(log);
        tx.commit();
    } catch (const DbError &e) {
        // DbError from any statement or the commit becomes a failure, so the caller never sees an
        // exception.
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

OpResult DeleteDailyIo(TDM &dm, qint64 id)
{
    if (!dm.HasRight(kDailyIoRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 收支日期,经手人,收支金额 FROM 日常收支信息 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::success();
        const QString log = QStringLiteral("删除[日常收支信息];收支日期:%1;经手人:%2;收支金额:%3")
                                .arg(dateText(variantToDate(q.value(0))), q.value(1).toString(),
                                     Money::fromVariant(q.value(2)).toString());
        // Finishing the SELECT releases it before the DELETE runs on the same connection.
        q.finish();
        db.run(QStringLiteral("DELETE FROM 日常收支信息 WHERE ID=?"), {id});
        dm.WriteOperationLog(log);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

} // namespace vt
