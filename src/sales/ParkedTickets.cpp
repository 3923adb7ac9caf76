/*
 * Parks an open sale or return ticket as a header row plus line rows, and later fetches it back
 * into a ticket object. Parking inserts the header first under a fresh number and then one row per
 * line, all in one transaction. Fetching re-reads the member, refuses when any parked goods have
 * been deleted or withdrawn, and then claims the ticket by setting its 是否失效 flag. The same flag
 * marks a ticket that was fetched and one that ExpireParked aged out, so a claimed ticket cannot
 * be fetched again.
 */
#include "ParkedTickets.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/RecordNumber.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace vt {

namespace {

// A NULL column gives an empty string, and any other value is trimmed, so padded text from the
// database compares cleanly with trimmed input.
QString textOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Rounds the stored double to thousandths with llround. For example, 1.2345 becomes 1234.5 milli,
// which rounds away from zero to 1235, giving 1.235.
Quantity quantityOf(const QVariant &v)
{
    return Quantity::fromMilli(std::llround(v.toDouble() * 1000.0));
}

// An empty text becomes a typed NULL QString variant, so the column gets SQL NULL rather than ''.
// FetchReturn's textOf turns that NULL back into an empty source ticket.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Returns the number stored: the one asked for, or the next free one.
QString insertHeader(Database &db, ParkKind kind, const QString &number, const QString &nowText, const QString &operatorName,
                  const TicketMember &m, Quantity quantity, std::int64_t counts, Money total)
{
    // Only the sale header has the 扣计次总数 column. The bind list and the column list must add it in
    // the same place, or the values shift by one column.
    const bool sale = kind == ParkKind::Sale;
    // The order of these binds follows the column list below, from 单号 to 总数量.
    QVariantList binds{number, nowText, operatorName, m.number.trimmed(), m.card.trimmed(), m.name.trimmed(),
                       m.type.trimmed(), m.level.trimmed(), m.balance.toVariant(), qint64(m.counts), m.points,
                       m.levelRate, quantity.toDouble()};
    if (sale)
        binds << qint64(counts);
    // The last bind writes 是否失效 as false, so a new parked ticket is open and can be claimed.
    binds << total.toVariant() << false;
    // The placeholder count comes from the bind count. A return header has 15 binds, which gives
    // 14 copies of "?," followed by "?)"; a sale header has 16.
    return InsertNumberedRow(
        db,
        QStringLiteral("INSERT INTO ") + ParkedTable(kind) +
            QStringLiteral(" (单号,挂单时间,操作员,会员编号,会员卡号,会员姓名,会员类型,会员级别,卡内金额,卡内次数,累计积分,会员打折率,总数量,") +
            (sale ? QStringLiteral("扣计次总数,") : QString()) + QStringLiteral("总金额,是否失效) VALUES (") +
            QStringLiteral("?,").repeated(binds.size() - 1) + QStringLiteral("?)"),
        binds);
}

QString newParkNumber(TDM &dm, ParkKind kind, const QDateTime &now)
{
    // Uses the same numbering as posted tickets, but scoped to the parked table of this kind.
    return NewTicketNumber(dm.db(), dm.CurrentOperatorNo, dm.TillNo, now, ParkedTable(kind));
}

// Claims the open ticket of today for this till; false when another till has it or it
// is of an earlier day.
bool claim(Database &db, ParkKind kind, const QString &number, const QDate &today)
{
    // The UPDATE only matches a ticket that is still open and was parked at or after today's
    // midnight. If two tills race, the second one's WHERE no longer matches and it gets 0 rows.
    QSqlQuery q = db.run(QStringLiteral("UPDATE ") + ParkedTable(kind) +
                             QStringLiteral(" SET 是否失效=? WHERE 单号=? AND 是否失效=? AND 挂单时间>=?"),
                         {true, number, false, dateTimeText(QDateTime(today, QTime(0, 0)))});
    // Exactly one affected row means this call took the ticket; 0 covers a ticket already claimed,
    // one that has expired, and one from an earlier day.
    return q.numRowsAffected() == 1;
}

// The member of a parked ticket as the archive holds it now.
std::optional<TicketMember> memberNow(Database &db, const QString &memberNumber, const QString &name, const QDate &today)
{
    // A walk-in ticket is recognised by the stored member name and rebuilt from the walk-in
    // member, not looked up by number.
    if (name == kCardWalkIn)
        return WalkInMember(db);
    const MemberRow row = FindMember(db, memberNumber);
    // When the archive no longer has the member, the result is nullopt, which prepareFetch reports
    // as kMsgFetchMemberGone.
    if (row.isEmpty())
        return std::nullopt;
    return SaleMemberFromRow(db, row, today);
}

// Goods of the parked lines that were deleted or withdrawn since, one "　　编号 | 名称" each.
QStringList goodsGone(Database &db, ParkKind kind, const QString &number)
{
    QStringList gone;
    // The LEFT JOIN keeps lines whose goods row is gone. A NULL g.ID means no archive row, and a
    // true 是否注销 means the goods were withdrawn. ORDER BY l.ID lists them in the order they were
    // parked.
    QSqlQuery q = db.run(QStringLiteral("SELECT l.商品编号,l.商品名称,g.ID,g.是否注销 FROM ") + ParkedLineTable(kind) +
                             QStringLiteral(" l LEFT JOIN 商品档案 g ON g.编号=l.商品编号 WHERE l.挂单单号=? ORDER BY l.ID"),
                         {number});
    while (q.next())
        if (q.value(2).isNull() || q.value(3).toBool())
            gone << QStringLiteral("　　") + textOf(q.value(0)) + QStringLiteral(" | ") + textOf(q.value(1));
    return gone;
}

// Maps each column name to its value so callers can read SELECT * rows by name, whatever the
// column order of the table.
QVariantMap rowOf(const QSqlQuery &q)
{
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(r.fieldName(i), q.value(i));
    return m;
}

// The common part of a fetch: member, goods and the claim, inside the caller's transaction.
OpResult prepareFetch(Database &db, ParkKind kind, const QString &number, const QDate &today, TicketMember *member)
{
    // Reads only the member fields of the header. No header row at all gives the same message as a
    // ticket that was already taken.
    QSqlQuery h = db.run(QStringLiteral("SELECT 会员编号,会员姓名 FROM ") + ParkedTable(kind) + QStringLiteral(" WHERE 单号=?"), {number});
    if (!h.next())
        return OpResult::fail(kMsgFetchGone);
    const auto m = memberNow(db, textOf(h.value(0)), textOf(h.value(1)), today);
    // Releases the header result set before memberNow and goodsGone run their own statements on
    // the same connection.
    h.finish();
    if (!m)
        return OpResult::fail(kMsgFetchMemberGone);
    // Checks for deleted goods before claiming, so a refusal here leaves 是否失效 untouched and the
    // ticket stays open for later.
    const QStringList gone = goodsGone(db, kind, number);
    if (!gone.isEmpty())
        return OpResult::fail(kMsgFetchGoodsGone + QStringLiteral("\n\n") + gone.join(QLatin1Char('\n')));
    // The claim is the last step, so every earlier refusal leaves the parked row as it was.
    if (!claim(db, kind, number, today))
        return OpResult::fail(kMsgFetchGone);
    *member = *m;
    return OpResult::success();
}

// Fills only the fields that the sale and return line tables share. Each fetch adds the fields
// specific to its own table afterwards.
SaleLine lineTexts(const QVariantMap &r)
{
    SaleLine l;
    l.goodsNumber = textOf(r.value(QStringLiteral("商品编号")));
    l.barcode = textOf(r.value(QStringLiteral("商品条形码")));
    l.auxBarcode = textOf(r.value(QStringLiteral("商品辅助条码")));
    l.name = textOf(r.value(QStringLiteral("商品名称")));
    l.attribute = textOf(r.value(QStringLiteral("商品属性")));
    l.category = textOf(r.value(QStringLiteral("商品类型")));
    l.quantity = quantityOf(r.value(QStringLiteral("数量")));
    l.price = Money::fromVariant(r.value(QStringLiteral("单价")));
    l.amount = Money::fromVariant(r.value(QStringLiteral("合计金额")));
    l.retailAmount = Money::fromVariant(r.value(QStringLiteral("原合计金额")));
    l.cost = Money::fromVariant(r.value(QStringLiteral("进货价")));
    l.points = r.value(QStringLiteral("是否参与积分")).toBool();
    l.discount = r.value(QStringLiteral("是否参与打折")).toBool();
    l.counts = r.value(QStringLiteral("是否参与计次")).toBool();
    return l;
}

} // namespace

// The name is spliced straight into SQL text, so only these two fixed names ever reach a
// statement.
QString ParkedTable(ParkKind kind)
{
    return kind == ParkKind::Sale ? QStringLiteral("销售挂单") : QStringLiteral("退货挂单");
}

QString ParkedLineTable(ParkKind kind)
{
    return kind == ParkKind::Sale ? QStringLiteral("销售挂单信息") : QStringLiteral("退货挂单信息");
}

OpResult ParkSale(TDM &dm, const SaleTicket &ticket, QString *number, const QDateTime &now)
{
    // Only sales park through CheckTicketOverrides here; both kinds require kSaleRight and a
    // ticket with lines and a member.
    if (!dm.HasRight(kSaleRight))
        return OpResult::fail(kMsgNoRight);
    if (OpResult r = CheckTicketOverrides(dm, ticket); !r)
        return r;
    if (ticket.isEmpty() || !ticket.hasMember())
        return OpResult::fail(kMsgSaleGoodsNotFound, kSaleFieldGoods);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // The header is inserted first because the lines need the number that InsertNumberedRow
        // actually stored, which may differ from the one it was asked for.
        const QString no = insertHeader(db, ParkKind::Sale, newParkNumber(dm, ParkKind::Sale, now), dateTimeText(now), dm.CurrentOperatorName.trimmed(), ticket.member(),
                     ticket.totalQuantity(), ticket.countsTotal(), ticket.total());
        for (const SaleLine &l : ticket.lines())
            db.run(QStringLiteral("INSERT INTO 销售挂单信息 (挂单单号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,数量,原单价,单价,"
                                  "打折率,折让金额,原合计金额,合计金额,进货价,最低售价,利润,扣计次数,是否赠送,是否参与打折,是否参与积分,"
                                  "是否参与计次) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {no, l.goodsNumber, l.barcode.trimmed(), l.auxBarcode.trimmed(), l.name.trimmed(), l.attribute.trimmed(),
                    l.category.trimmed(), l.quantity.toDouble(), l.retail.toVariant(), l.price.toVariant(), l.rate.toDouble(),
                    l.discountAmount.toVariant(), l.retailAmount.toVariant(), l.amount.toVariant(), l.cost.toVariant(),
                    l.minimum.toVariant(), l.profit.toVariant(), qint64(l.countsTaken), l.gift, l.discount, l.points, l.counts});
        tx.commit();
        // The number is written only after commit, so a failed park leaves *number unchanged. A
        // null pointer is accepted.
        if (number)
            *number = no;
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

OpResult ParkReturn(TDM &dm, const ReturnTicket &ticket, QString *number, const QDateTime &now)
{
    if (!dm.HasRight(kSaleRight))
        return OpResult::fail(kMsgNoRight);
    if (ticket.isEmpty() || !ticket.hasMember())
        return OpResult::fail(kMsgReturnGoodsNotFound, kSaleFieldGoods);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // A return header carries no counts, and insertHeader leaves out that column for
        // ParkKind::Return, so the 0 passed here is never bound.
        const QString no = insertHeader(db, ParkKind::Return, newParkNumber(dm, ParkKind::Return, now), dateTimeText(now), dm.CurrentOperatorName.trimmed(), ticket.member(),
                     ticket.totalQuantity(), 0, ticket.total());
        for (const ReturnLine &rl : ticket.lines()) {
            const SaleLine &l = rl.line;
            db.run(QStringLiteral("INSERT INTO 退货挂单信息 (挂单单号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,数量,单价,"
                                  "原零售价,原合计金额,合计金额,进货价,减少利润,是否参与打折,是否参与积分,是否参与计次,原销售单号) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {no, l.goodsNumber, l.barcode.trimmed(), l.auxBarcode.trimmed(), l.name.trimmed(), l.attribute.trimmed(),
                    l.category.trimmed(), l.quantity.toDouble(), l.price.toVariant(), l.retail.toVariant(),
                    l.retailAmount.toVariant(), l.amount.toVariant(), l.cost.toVariant(), l.profit.toVariant(), l.discount,
                    l.points, l.counts, orNull(rl.sourceTicket)});
        }
        tx.commit();
        if (number)
            *number = no;
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

void ExpireParked(Database &db, ParkKind kind, const QDate &today)
{
    // Uses strict < against today's midnight, where claim uses >=, so any open ticket is either
    // claimable today or expired by this call, never both.
    db.run(QStringLiteral("UPDATE ") + ParkedTable(kind) + QStringLiteral(" SET 是否失效=? WHERE 是否失效=? AND 挂单时间<?"),
           {true, false, dateTimeText(QDateTime(today, QTime(0, 0)))});
}

OpResult FetchSale(TDM &dm, const QString &number, SaleTicket *out, const QDate &today)
{
    if (!dm.HasRight(kSaleRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    // The number is trimmed so a padded entry still matches 单号.
    const QString no = number.trimmed();
    try {
        Transaction tx(db);
        TicketMember member;
        const OpResult ok = prepareFetch(db, ParkKind::Sale, no, today, &member);
        if (!ok)
            return ok;
        QList<SaleLine> lines;
        // SELECT * is read through rowOf and by column name. ORDER BY ID restores the lines in the
        // order they were parked.
        QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 销售挂单信息 WHERE 挂单单号=? ORDER BY ID"), {no});
        while (q.next()) {
            const QVariantMap r = rowOf(q);
            SaleLine l = lineTexts(r);
            l.retail = Money::fromVariant(r.value(QStringLiteral("原单价")));
            l.rate = PlainNumber(r.value(QStringLiteral("打折率")).toDouble());
            l.discountAmount = Money::fromVariant(r.value(QStringLiteral("折让金额")));
            l.minimum = Money::fromVariant(r.value(QStringLiteral("最低售价")));
            l.profit = Money::fromVariant(r.value(QStringLiteral("利润")));
            // 扣计次数 is read as a double and rounded to a whole count.
            l.countsTaken = std::llround(r.value(QStringLiteral("扣计次数")).toDouble());
            l.gift = r.value(QStringLiteral("是否赠送")).toBool();
            lines << l;
        }
        // The lines are gathered into a local list and *out is cleared and refilled only after
        // commit, so a failed fetch leaves the caller's ticket as it was.
        tx.commit();
        out->clearLines();
        out->clearMember();
        out->setMember(member);
        for (const SaleLine &l : lines)
            out->restoreLine(l);
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

OpResult FetchReturn(TDM &dm, const QString &number, ReturnTicket *out, const QDate &today)
{
    if (!dm.HasRight(kSaleRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    const QString no = number.trimmed();
    try {
        Transaction tx(db);
        TicketMember member;
        const OpResult ok = prepareFetch(db, ParkKind::Return, no, today, &member);
        if (!ok)
            return ok;
        QList<ReturnLine> lines;
        QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 退货挂单信息 WHERE 挂单单号=? ORDER BY ID"), {no});
        while (q.next()) {
            const QVariantMap r = rowOf(q);
            SaleLine l = lineTexts(r);
            l.retail = Money::fromVariant(r.value(QStringLiteral("原零售价")));
            l.profit = Money::fromVariant(r.value(QStringLiteral("减少利润")));
            // The return line table has no rate column, so every fetched return line is given a
            // rate of 100.
            l.rate = QStringLiteral("100");
            lines << ReturnLine{l, textOf(r.value(QStringLiteral("原销售单号")))};
        }
        tx.commit();
        out->clearLines();
        out->clearMember();
        out->setMember(member);
        out->addLines(lines);
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    return OpResult::success();
}

} // namespace vt
