/*
 * Posts, corrects and deletes the lines of purchases, returns, damage reports and stocktakes,
 * keeping the goods row in 商品档案 in step with each line. Each operation checks the right and any
 * typed text, then works in one Transaction. Inside it, it locks or removes the document row where
 * there is one and moves the goods stock by a relative amount, which locks the goods row. It then
 * reads the goods state back, refuses bad results before commit, and adds the same difference to
 * the goods row's running totals. Finally it writes the document row and logs inside a savepoint.
 * The public functions at the end wrap the *Once versions in RetryTransient, and each success sets
 * dm.PostFlag to "P" after commit.
 */
#include "StockDocuments.h"
#include "app/Workstations.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "Goods.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/MoneySql.h"
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtMath>

namespace vt {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Quantities stored in numeric or real columns come back as whole numbers, rounded to the nearest:
// a stored 2.9999 reads as 3.
qint64 wholeOf(const QVariant &v) { return qRound64(v.toDouble()); }

// The new row's key from its own INSERT … RETURNING: lastval() on PostgreSQL names the
// last sequence any trigger drew from, not this row's.
qint64 insertedId(QSqlQuery &q)
{
    // Reads only the first row; 0 when the statement returned none.
    const qint64 id = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();   // SQLite: a statement left stepping would block the log's savepoint
    return id;
}

// The goods columns a document copies and the values it moves.
struct GoodsState {
    QString number, barcode, aux, name, attr, type;
    qint64 stock = 0;
    Money purchasePrice, retailPrice;
};

// Every text column comes back trimmed. Callers run this after moveStock, so stock is the value
// after this line's own move, read under the row lock.
std::optional<GoodsState> loadGoodsState(const Database &db, const QString &number)
{
    QSqlQuery q = db.run(S("SELECT 编号,条形码,辅助条码,名称,属性,类型,库存数量,进货价,零售价 FROM 商品档案 WHERE 编号=?"),
                         {number});
    if (!q.next())
        return std::nullopt;
    GoodsState g;
    g.number = q.value(0).toString().trimmed();
    g.barcode = q.value(1).toString().trimmed();
    g.aux = q.value(2).toString().trimmed();
    g.name = q.value(3).toString().trimmed();
    g.attr = q.value(4).toString().trimmed();
    g.type = q.value(5).toString().trimmed();
    g.stock = wholeOf(q.value(6));
    g.purchasePrice = Money::fromVariant(q.value(7));
    g.retailPrice = Money::fromVariant(q.value(8));
    return g;
}

// Moves the goods row's stock by delta and locks it for the rest of the transaction.
// False when no goods row has this number.
bool moveStock(const Database &db, const QString &number, qint64 delta)
{
    // COALESCE makes a NULL stock count as 0, so NULL moved by 5 gives 5. A delta of 0 still
    // matches the row, which PostCountOnce uses to lock and find the goods without changing them.
    QSqlQuery q = db.run(S("UPDATE 商品档案 SET 库存数量=COALESCE(库存数量,0)+? WHERE 编号=?"), {delta, number});
    return q.numRowsAffected() > 0;
}

// Adds to a count column and a money column of the goods row.
void addTotals(const Database &db, const QString &number, const QString &countColumn, qint64 count,
               const QString &moneyColumn, Money amount)
{
    // Column names are quoted with Dialect::ident, and the money column is added in the dialect's
    // way by moneyAddSql. The binds follow the placeholders: count, amount, number. A number
    // matching no row updates nothing and is not reported.
    db.run(S("UPDATE 商品档案 SET ") + Dialect::ident(countColumn) + S("=COALESCE(") + Dialect::ident(countColumn) +
               S(",0)+?, ") + moneyAddSql(db.dialect(), moneyColumn) + S(" WHERE 编号=?"),
           {count, moneyParam(amount), number});
}

// The log entry joins the posting's transaction behind a savepoint: a failing log insert
// leaves the posting standing, and a posting rolled back takes its entry with it.
void logInside(TDM &dm, const QString &text)
{
    Database &db = dm.db();
    // When the savepoint cannot be opened, no entry is written and the posting carries on
    // unlogged.
    if (!db.tryExec(S("SAVEPOINT vt_stock_log")))
        return;
    dm.WriteOperationLog(text);
    // A release that fails rolls back to the savepoint and releases it, dropping only the log
    // entry.
    if (!db.tryExec(S("RELEASE SAVEPOINT vt_stock_log"))) {
        db.tryExec(S("ROLLBACK TO SAVEPOINT vt_stock_log"));
        db.tryExec(S("RELEASE SAVEPOINT vt_stock_log"));
    }
}

// A price as typed: empty gives nullopt without a refusal; a refusal fills `refusal`.
std::optional<Money> parsePrice(const QString &typed, const QString &word, OpResult &refusal)
{
    // Zero passes. A value that is not a number, is below zero or is above kMaxLinePrice is
    // refused, checked in that order, with the price field named.
    const auto m = Money::parse(typed);
    if (!m) {
        refusal = OpResult::fail(word + S("必须是数字,请您重新输入"), kFieldPrice);
        return std::nullopt;
    }
    if (m->isNegative()) {
        refusal = OpResult::fail(word + S("不能小于零,请您重新输入"), kFieldPrice);
        return std::nullopt;
    }
    if (*m > kMaxLinePrice) {
        refusal = OpResult::fail(word + S("超出了允许的范围,请您重新输入"), kFieldPrice);
        return std::nullopt;
    }
    return m;
}

// A quantity as typed that is not empty: not a whole number or too large is refused.
std::optional<qint64> parseQuantityOrRefuse(const QString &typed, const QString &word, OpResult &refusal)
{
    const QString t = typed.trimmed();
    // An optional minus, then digits only. "1.5", "+3" and "1,000" are refused as not whole; "-3"
    // passes and is left to the caller.
    static const QRegularExpression digits(S("^-?[0-9]+$"));
    if (!digits.match(t).hasMatch()) {
        refusal = OpResult::fail(word + S("必须是整数,请您重新输入"), kFieldQuantity);
        return std::nullopt;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // Digits beyond what qint64 holds make toLongLong fail, and this is reported as out of range
    // rather than as not a number. The bounds ±kMaxLineQuantity themselves are accepted.
    if (!ok || v > kMaxLineQuantity || v < -kMaxLineQuantity) {
        refusal = OpResult::fail(word + S("超出了允许的范围,请您重新输入"), kFieldQuantity);
        return std::nullopt;
    }
    return v;
}

// An invalid (unset) date stands for today.
QDate dayOr(const QDate &d) { return d.isValid() ? d : QDate::currentDate(); }

// Money rounded from a cents numerator over a whole denominator.
Money centsOver(__int128 num, qint64 den)
{
    const bool neg = num < 0;
    __int128 n = neg ? -num : num;
    __int128 qv = n / den;
    const __int128 r = n % den;
    if (r * 2 >= den)
        ++qv;
    return Money::fromCents(qint64(neg ? -qv : qv));
}

} // namespace

// Accepts a non-negative whole number, zero included. The refusal is thrown away, so no field word
// is passed.
std::optional<qint64> ParseQuantity(const QString &text)
{
    OpResult ignored;
    const auto v = parseQuantityOrRefuse(text, QString(), ignored);
    if (!v || *v < 0)
        return std::nullopt;
    return v;
}

// Drops a zero fraction, or one trailing zero, for log text: "12.00" gives "12", "12.50" gives
// "12.5", and "12.34" stays.
QString PlainDecimal(Money m)
{
    QString s = m.toString();
    if (s.endsWith(S(".00")))
        return s.left(s.size() - 3);
    if (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    return s;
}

// ---- purchases and returns ----

const InOutNames &inOutNames(InOut kind)
{
    // Purchases and returns differ only in these table and column names. They are pasted into the
    // SQL text of the shared posting, correction and deletion code, and are built once as function
    // statics.
    static const InOutNames purchase{S("商品进货信息"), S("进货数"), S("进货价"), S("进货总额"), S("进货日期"),
                                     S("进货"),         S("进货信息"), S("商品进货信息"), S("进货管理")};
    static const InOutNames ret{S("商品退货信息"), S("退货数"), S("退货价"), S("退货总额"), S("退货日期"),
                                S("退货"),         S("退货信息"), S("商品退货信息"), S("退货管理")};
    return kind == InOut::Purchase ? purchase : ret;
}

QString msgServiceInOut(InOut kind) { return S("服务类 商品不能进行") + inOutNames(kind).word + S("操作"); }
QString msgInOutQuantityEmpty(InOut kind) { return inOutNames(kind).word + S("的数量不能为空,或是为零"); }
QString msgInOutPriceEmpty(InOut kind) { return inOutNames(kind).price + S("不能为空"); }
QString msgCorrectionQuantityEmpty(InOut kind) { return inOutNames(kind).quantity + S("不能为空,请您重新输入"); }
QString msgCorrectionQuantityNotPositive(InOut kind)
{
    return inOutNames(kind).quantity + S("不能小于等于零,请您重新输入");
}
QString msgCorrectionPriceEmpty(InOut kind) { return inOutNames(kind).price + S("不能为空,请您重新输入"); }
QString msgCorrectionPriceNotPositive(InOut kind)
{
    return inOutNames(kind).price + S("不能小于等于零,请您重新输入");
}

// New purchase price by weighting. A purchase adds the line total to price times stock, a return
// takes it off, and the sum is shared over the new stock. At 10.00 with 4 in stock, buying 6 for
// 72.00 gives (4000 + 7200) / 10 = 1120 cents, that is 11.20. Returning 2 for 24.00 from 10 at
// 10.00 gives (10000 - 2400) / 8 = 950 cents, 9.50. When the new stock is zero or below, the price
// stays as it was.
Money WeightedPurchasePrice(Money p, qint64 s, qint64 q, Money t, InOut kind)
{
    const qint64 sign = kind == InOut::Purchase ? 1 : -1;
    const qint64 newStock = s + sign * q;
    if (newStock <= 0)
        return p;
    const __int128 num = __int128(p.cents()) * s + __int128(sign) * t.cents();
    return centsOver(num, newStock);
}

// Mode 1 proposes this supplier's latest purchase price for the goods, ordered by 进货日期 then ID;
// mode 2 proposes the highest. Any other mode, no purchase row, or a NULL price gives goodsPrice;
// MAX over no rows yields NULL and falls back the same way.
Money ProposedReturnPrice(const Database &db, int mode, const QString &supplier, const QString &goodsNumber,
                          Money goodsPrice)
{
    QVariant v;
    if (mode == 1) {
        v = db.scalar(S("SELECT 进货价 FROM 商品进货信息 WHERE 供应商=? AND 商品编号=? ORDER BY 进货日期 DESC, ID DESC") +
                          db.dialect().limitClause(1),
                      {supplier.trimmed(), goodsNumber.trimmed()});
    } else if (mode == 2) {
        v = db.scalar(S("SELECT MAX(进货价) FROM 商品进货信息 WHERE 供应商=? AND 商品编号=?"),
                      {supplier.trimmed(), goodsNumber.trimmed()});
    }
    if (!v.isValid() || v.isNull())
        return goodsPrice;
    return Money::fromVariant(v);
}

// Checks run in this order, and the first failing one decides the message and field: right,
// supplier, goods, text lengths, quantity, price. Any refusal inside the transaction returns
// before commit, so the stock move made first is not committed.
static OpResult PostInOutLineOnce(TDM &dm, const InOutLine &line, InOutPosted *posted)
{
    const InOutNames &n = inOutNames(line.kind);
    if (!dm.HasRight(kInOutWriteRight))
        return OpResult::fail(kMsgNoRight);
    if (line.supplier.trimmed().isEmpty())
        return OpResult::fail(kMsgSupplierEmpty, kFieldSupplier);
    if (line.goodsNumber.trimmed().isEmpty())
        return OpResult::fail(kMsgGoodsTextEmpty, kFieldGoods);
    if (const OpResult r = schema::checkText(line.supplier.trimmed(), S("供应商"), kFieldSupplier); !r)
        return r;
    if (const OpResult r = schema::checkText(line.docNo.trimmed(), S("单号")); !r)
        return r;
    const QString qText = line.quantity.trimmed();
    // "0" is caught here to give the empty message; "00" or "-5" parse and reach the same message
    // below.
    if (qText.isEmpty() || qText == S("0"))
        return OpResult::fail(msgInOutQuantityEmpty(line.kind), kFieldQuantity);
    OpResult refusal;
    const auto q = parseQuantityOrRefuse(qText, n.quantity, refusal);
    if (!q)
        return refusal;
    if (*q <= 0)
        return OpResult::fail(msgInOutQuantityEmpty(line.kind), kFieldQuantity);
    if (line.price.trimmed().isEmpty())
        return OpResult::fail(msgInOutPriceEmpty(line.kind), kFieldPrice);
    const auto price = parsePrice(line.price, n.price, refusal);
    if (!price)
        return refusal;
    // The line total is price times quantity through Money::times.
    const Money total = price->times(double(*q));
    const qint64 sign = line.kind == InOut::Purchase ? 1 : -1;
    const QString number = line.goodsNumber.trimmed();

    Database &db = dm.db();
    InOutPosted out;
    try {
        Transaction tx(db);
        // The relative update comes first and locks the goods row: the stock read next is
        // this line's, whatever another workstation posts meanwhile.
        if (!moveStock(db, number, sign * *q))
            return OpResult::fail(kMsgGoodsGone, kFieldGoods);
        const auto g = loadGoodsState(db, number);
        if (!g)
            return OpResult::fail(kMsgGoodsGone, kFieldGoods);
        if (g->attr == kAttrService)
            return OpResult::fail(msgServiceInOut(line.kind), kFieldGoods);
        // The stock as it stood before this line: the row was read after the move, so the move is
        // undone in arithmetic. With 5 in stock, returning 7 leaves -2; before is -2 + 7 = 5, and
        // 7 > 5 is refused.
        const qint64 before = g->stock - sign * *q;
        if (line.kind == InOut::Return && *q > before)
            return OpResult::fail(kMsgReturnAboveStock, kFieldQuantity);
        const Money newPrice = WeightedPurchasePrice(g->purchasePrice, before, *q, total, line.kind);
        // Returns take their quantity and total off 进货数量 and 进货总额, so those totals are net of
        // returns.
        addTotals(db, number, S("进货数量"), sign * *q, S("进货总额"), sign > 0 ? total : -total);
        db.run(S("UPDATE 商品档案 SET 进货价=? WHERE 编号=?"), {newPrice.toVariant(), number});
        // The lines of one delivery share its number; a number another workstation's
        // delivery holds gives way to the next free one.
        const QString docNo = line.docNo.trimmed().isEmpty()
                                  ? QString()
                                  : ClaimDocumentNumber(db, n.table, line.docNo.trimmed(), WorkstationIdentity(dm));
        // An empty typed number stays empty and claims nothing. Fourteen placeholders match
        // fourteen binds, the date is the typed one or today, and RETURNING ID feeds insertedId.
        QSqlQuery ins = db.run(S("INSERT INTO ") + n.table +
                                   S(" (店号,单号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,供应商,") + n.quantity +
                                   S(",") + n.price + S(",") + n.total + S(",") + n.date +
                                   S(",操作员) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?) RETURNING ID"),
                               {dm.params.店铺编号.trimmed(), docNo, g->number, g->barcode, g->aux, g->name,
                                g->attr, g->type, line.supplier.trimmed(), *q, price->toVariant(), total.toVariant(),
                                dateText(dayOr(line.date)), dm.CurrentOperatorName.trimmed()});
        out.id = insertedId(ins);
        out.docNo = docNo;
        out.quantity = *q;
        out.price = *price;
        out.total = total;
        // stockAfter is the stock read after the move, so it already includes this line.
        out.stockAfter = g->stock;
        out.purchasePriceAfter = newPrice;
        logInside(dm, S("添加新的[") + n.caption + S("],商品属性：") + g->attr + S(";商品编号：") + g->number +
                          S(";商品名称：") + g->name + S(";") + n.word + S("数量：") + QString::number(*q) + S(";") +
                          n.word + S("总额：") + PlainDecimal(total));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // PostFlag and *posted are set only after commit; a refused or failed line leaves both as they
    // were.
    dm.PostFlag = S("P");
    if (posted)
        *posted = out;
    return OpResult::success(S("操作完成"));
}

// Rewrites a stored line and moves the goods by the difference between the new and old values.
// Unlike posting, it refuses a zero price.
static OpResult CorrectInOutLineOnce(TDM &dm, const InOutCorrection &c)
{
    const InOutNames &n = inOutNames(c.kind);
    if (!dm.HasRight(kInOutWriteRight))
        return OpResult::fail(kMsgNoRight);
    if (c.quantity.trimmed().isEmpty())
        return OpResult::fail(msgCorrectionQuantityEmpty(c.kind), kFieldQuantity);
    OpResult refusal;
    const auto q = parseQuantityOrRefuse(c.quantity, n.quantity, refusal);
    if (!q)
        return refusal;
    if (*q <= 0)
        return OpResult::fail(msgCorrectionQuantityNotPositive(c.kind), kFieldQuantity);
    if (c.price.trimmed().isEmpty())
        return OpResult::fail(msgCorrectionPriceEmpty(c.kind), kFieldPrice);
    const auto m = Money::parse(c.price);
    if (!m)
        return OpResult::fail(n.price + S("必须是数字,请您重新输入"), kFieldPrice);
    if (*m <= Money())
        return OpResult::fail(msgCorrectionPriceNotPositive(c.kind), kFieldPrice);
    if (*m > kMaxLinePrice)
        return OpResult::fail(n.price + S("超出了允许的范围,请您重新输入"), kFieldPrice);
    const Money total = m->times(double(*q));
    const qint64 sign = c.kind == InOut::Purchase ? 1 : -1;

    Database &db = dm.db();
    try {
        Transaction tx(db);
        // Touching the line first locks it against a second correction or a deletion.
        QSqlQuery touch = db.run(S("UPDATE ") + n.table + S(" SET 操作员=操作员 WHERE ID=?"), {c.id});
        // No row touched means the line no longer exists.
        if (touch.numRowsAffected() <= 0)
            return OpResult::fail(kMsgDocumentGone);
        QSqlQuery row = db.run(S("SELECT 商品编号,商品名称,商品属性,") + n.quantity + S(",") + n.total + S(" FROM ") +
                                   n.table + S(" WHERE ID=?"),
                               {c.id});
        if (!row.next())
            return OpResult::fail(kMsgDocumentGone);
        const QString number = row.value(0).toString().trimmed();
        const QString name = row.value(1).toString().trimmed();
        const QString attr = row.value(2).toString().trimmed();
        const qint64 oldQ = wholeOf(row.value(3));
        const Money oldT = Money::fromVariant(row.value(4));
        // Stock moves by the change: a purchase corrected from 10 to 7 moves -3, and a return
        // corrected from 4 to 6 moves -2. The goods' weighted 进货价 is not recomputed here.
        if (!moveStock(db, number, sign * (*q - oldQ)))
            return OpResult::fail(S("从商品档案中已经找不到该商品信息，可能已经被删除了，所以也没法进行") + n.caption +
                                  S("的修改"));
        if (c.kind == InOut::Return) {
            const auto g = loadGoodsState(db, number);
            // A return is refused only when raising it drives stock below zero; shrinking a
            // return, or stock staying at zero or above, passes.
            if (g && *q > oldQ && g->stock < 0)
                return OpResult::fail(kMsgReturnAboveStock, kFieldQuantity);
        }
        // Totals change by the differences. For a return the amount is old minus new, since
        // returns count negatively.
        addTotals(db, number, S("进货数量"), sign * (*q - oldQ), S("进货总额"), sign > 0 ? total - oldT : oldT - total);
        QString sql = S("UPDATE ") + n.table + S(" SET ") + n.quantity + S("=?,") + n.price + S("=?,") + n.total +
                      S("=?,供应商=?");
        QVariantList binds{*q, m->toVariant(), total.toVariant(), c.supplier.trimmed()};
        // Without a valid date the stored date is left as it is.
        if (c.date.isValid()) {
            sql += S(",") + n.date + S("=?");
            binds << dateText(c.date);
        }
        binds << c.id;
        db.run(sql + S(" WHERE ID=?"), binds);
        logInside(dm, S("修改[") + n.caption + S("],商品属性：") + attr + S(";商品编号：") + number + S(";商品名称：") + name);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = S("P");
    return OpResult::success();
}

static OpResult DeleteInOutLineOnce(TDM &dm, InOut kind, qint64 id)
{
    const InOutNames &n = inOutNames(kind);
    if (!dm.HasRight(kInOutWriteRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // The line is read before it is deleted, so its quantity and total can be taken back.
        QSqlQuery row = db.run(S("SELECT 单号,商品编号,商品名称,") + n.quantity + S(",") + n.total + S(" FROM ") + n.table +
                                   S(" WHERE ID=?"),
                               {id});
        if (!row.next())
            return OpResult::fail(kMsgDocumentGone);
        const QString docNo = row.value(0).toString().trimmed();
        const QString number = row.value(1).toString().trimmed();
        const QString name = row.value(2).toString().trimmed();
        const qint64 q = wholeOf(row.value(3));
        const Money t = Money::fromVariant(row.value(4));
        // The delete decides which of two racing deletions takes the line back.
        QSqlQuery del = db.run(S("DELETE FROM ") + n.table + S(" WHERE ID=?"), {id});
        if (del.numRowsAffected() <= 0)
            return OpResult::fail(kMsgDocumentGone);
        const qint64 sign = kind == InOut::Purchase ? 1 : -1;
        // Goods deleted meanwhile have nothing to take back.
        if (moveStock(db, number, -sign * q))
            addTotals(db, number, S("进货数量"), -sign * q, S("进货总额"), sign > 0 ? -t : t);
        logInside(dm, S("删除[") + n.caption + S("];单号:") + docNo + S(";商品编号:") + number + S(";商品名称:") + name +
                          S(";") + n.quantity + S(":") + QString::number(q) + S(";") + n.total + S(":") +
                          PlainDecimal(t));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = S("P");
    return OpResult::success();
}

// ---- damage ----

static OpResult PostDamageOnce(TDM &dm, const DamageLine &line, qint64 *newId)
{
    if (!dm.HasRight(kDamageWriteRight))
        return OpResult::fail(kMsgNoRight);
    if (line.goodsNumber.trimmed().isEmpty())
        return OpResult::fail(kMsgGoodsTextEmpty, kFieldGoods);
    const QString qText = line.quantity.trimmed();
    if (qText.isEmpty() || qText == S("0"))
        return OpResult::fail(kMsgDamageQuantityEmpty, kFieldQuantity);
    OpResult refusal;
    const auto q = parseQuantityOrRefuse(qText, S("报损数量"), refusal);
    if (!q)
        return refusal;
    if (*q <= 0)
        return OpResult::fail(kMsgDamageQuantityEmpty, kFieldQuantity);
    const QString number = line.goodsNumber.trimmed();
    Database &db = dm.db();
    try {
        Transaction tx(db);
        // Stock is reduced first under the lock and the result is checked after. With 3 in stock,
        // damaging 5 leaves -2 and is refused before commit.
        if (!moveStock(db, number, -*q))
            return OpResult::fail(kMsgGoodsGone, kFieldGoods);
        const auto g = loadGoodsState(db, number);
        if (!g)
            return OpResult::fail(kMsgGoodsGone, kFieldGoods);
        if (g->attr == kAttrService)
            return OpResult::fail(kMsgServiceDamage, kFieldGoods);
        if (g->stock < 0)
            return OpResult::fail(kMsgDamageAboveStock, kFieldQuantity);
        // The loss is valued at the goods' current purchase price, which is stored on the damage
        // row for later corrections.
        const Money loss = g->purchasePrice.times(double(*q));
        addTotals(db, number, S("报损数量"), *q, S("报损总额"), loss);
        QSqlQuery ins = db.run(S("INSERT INTO 商品报损 (店号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,"
                                 "报损数量,进货价,损失金额,报损日期,操作员) VALUES (?,?,?,?,?,?,?,?,?,?,?,?) RETURNING ID"),
                               {dm.params.店铺编号.trimmed(), g->number, g->barcode, g->aux, g->name, g->attr, g->type, *q,
                                g->purchasePrice.toVariant(), loss.toVariant(), dateText(dayOr(line.date)),
                                dm.CurrentOperatorName.trimmed()});
        // The new ID is read only when the caller asks for it.
        if (newId)
            *newId = insertedId(ins);
        logInside(dm, S("添加新的[商品报损信息],商品属性：") + g->attr + S(";商品编号：") + g->number + S(";商品名称：") +
                          g->name + S(";报损数量：") + QString::number(*q));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = S("P");
    return OpResult::success(kMsgDamageDone);
}

static OpResult CorrectDamageOnce(TDM &dm, qint64 id, const QString &newQuantity)
{
    if (!dm.HasRight(kDamageWriteRight))
        return OpResult::fail(kMsgNoRight);
    OpResult refusal;
    // An empty text is refused as not a whole number. Zero is allowed and empties the damage line
    // without deleting it.
    const auto q = parseQuantityOrRefuse(newQuantity, S("报损数量"), refusal);
    if (!q)
        return refusal;
    if (*q < 0)
        return OpResult::fail(kMsgDamageCorrectionNegative, kFieldQuantity);
    Database &db = dm.db();
    try {
        Transaction tx(db);
        QSqlQuery touch = db.run(S("UPDATE 商品报损 SET 操作员=操作员 WHERE ID=?"), {id});
        if (touch.numRowsAffected() <= 0)
            return OpResult::fail(kMsgDocumentGone);
        QSqlQuery row = db.run(S("SELECT 商品编号,商品名称,商品属性,报损数量,进货价,损失金额 FROM 商品报损 WHERE ID=?"), {id});
        if (!row.next())
            return OpResult::fail(kMsgDocumentGone);
        const QString number = row.value(0).toString().trimmed();
        const QString name = row.value(1).toString().trimmed();
        const QString attr = row.value(2).toString().trimmed();
        const qint64 oldQ = wholeOf(row.value(3));
        const Money price = Money::fromVariant(row.value(4));
        const Money oldLoss = Money::fromVariant(row.value(5));
        // Stock moves by old minus new: raising 2 to 5 moves -3, and lowering 5 to 2 moves +3.
        if (!moveStock(db, number, oldQ - *q))
            return OpResult::fail(kMsgDamageCorrectionGoodsGone);
        const auto g = loadGoodsState(db, number);
        if (!g)
            return OpResult::fail(kMsgDamageCorrectionGoodsGone);
        // Refused only when raising the quantity leaves stock negative.
        if (g->stock < 0 && *q > oldQ)
            return OpResult::fail(kMsgDamageCorrectionAboveStock, kFieldQuantity);
        // The new loss uses the purchase price stored on the damage row, not the goods' present
        // one.
        const Money newLoss = price.times(double(*q));
        addTotals(db, number, S("报损数量"), *q - oldQ, S("报损总额"), newLoss - oldLoss);
        db.run(S("UPDATE 商品报损 SET 报损数量=?, 损失金额=? WHERE ID=?"), {*q, newLoss.toVariant(), id});
        logInside(dm, S("修改[商品报损信息],商品属性：") + attr + S(";商品编号：") + number + S(";商品名称：") + name +
                          S(";被修改的报损表ID：") + QString::number(id));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = S("P");
    return OpResult::success();
}

// ---- stocktaking ----

CountDifference CountDifferenceOf(qint64 recorded, qint64 counted, Money purchasePrice, Money retailPrice)
{
    CountDifference d;
    if (counted > recorded) {
        d.gain = counted - recorded;
        d.gainAmount = retailPrice.times(double(d.gain));
    } else if (counted < recorded) {
        d.loss = recorded - counted;
        d.lossAmount = purchasePrice.times(double(d.loss));
    }
    return d;
}

namespace {

// Adds now minus before to the four gain and loss columns of the goods row. A posting passes an
// empty before; a correction passes the difference stored on the count line, so the goods totals
// follow the latest count.
void bookDifference(const Database &db, const QString &number, const CountDifference &now,
                    const CountDifference &before)
{
    db.run(S("UPDATE 商品档案 SET 盘盈数量=COALESCE(盘盈数量,0)+?, ") + moneyAddSql(db.dialect(), S("盘盈总额")) +
               S(", 盘亏数量=COALESCE(盘亏数量,0)+?, ") + moneyAddSql(db.dialect(), S("盘亏总额")) + S(" WHERE 编号=?"),
           {now.gain - before.gain, moneyParam(now.gainAmount - before.gainAmount), now.loss - before.loss,
            moneyParam(now.lossAmount - before.lossAmount), number});
}

// Zero is a valid count; the caller supplies the message for a negative one.
std::optional<qint64> parseCount(const QString &typed, const QString &negative, OpResult &refusal)
{
    const auto c = parseQuantityOrRefuse(typed, S("实际盘点库存数量"), refusal);
    if (!c)
        return std::nullopt;
    if (*c < 0) {
        refusal = OpResult::fail(negative, kFieldQuantity);
        return std::nullopt;
    }
    return c;
}

} // namespace

static OpResult PostCountOnce(TDM &dm, const CountLine &line, CountPosted *posted)
{
    if (!dm.HasRight(kCountWriteRight))
        return OpResult::fail(kMsgNoRight);
    if (line.goodsNumber.trimmed().isEmpty())
        return OpResult::fail(kMsgGoodsTextEmpty, kFieldGoods);
    if (line.counted.trimmed().isEmpty())
        return OpResult::fail(kMsgStocktakingEmpty, kFieldQuantity);
    OpResult refusal;
    const auto c = parseCount(line.counted, kMsgCountNegative, refusal);
    if (!c)
        return refusal;
    const QString number = line.goodsNumber.trimmed();
    Database &db = dm.db();
    CountPosted out;
    try {
        Transaction tx(db);
        // A zero move only locks the goods row and checks that it exists, so the stock read next
        // cannot change before the count is booked.
        if (!moveStock(db, number, 0))
            return OpResult::fail(kMsgGoodsGone, kFieldGoods);
        const auto g = loadGoodsState(db, number);
        if (!g)
            return OpResult::fail(kMsgGoodsGone, kFieldGoods);
        if (g->attr == kAttrService)
            return OpResult::fail(kMsgServiceCount, kFieldGoods);
        // The recorded stock is the stock read under the lock. It is saved on the line as 电脑记录库存数量
        // and stays fixed for later corrections.
        const qint64 r = g->stock;
        const CountDifference d = CountDifferenceOf(r, *c, g->purchasePrice, g->retailPrice);
        // Relative, as everything else that moves the stock; the row is locked, so this
        // leaves exactly the counted quantity.
        moveStock(db, number, *c - r);
        bookDifference(db, number, d, {});
        QSqlQuery ins = db.run(
            S("INSERT INTO 商品盘点 (店号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,电脑记录库存数量,"
              "实际盘点库存数量,进货价,零售价,盘盈数量,盘盈金额,盘亏数量,盘亏金额,盘点日期,操作员) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) RETURNING ID"),
            {dm.params.店铺编号.trimmed(), g->number, g->barcode, g->aux, g->name, g->attr, g->type, r, *c,
             g->purchasePrice.toVariant(), g->retailPrice.toVariant(), d.gain, d.gainAmount.toVariant(), d.loss,
             d.lossAmount.toVariant(), dateText(dayOr(line.date)), dm.CurrentOperatorName.trimmed()});
        out.id = insertedId(ins);
        out.recorded = r;
        out.counted = *c;
        out.difference = d;
        logInside(dm, S("添加新的[商品盘点信息],商品属性：") + g->attr + S(";商品类型：") + g->type + S(";商品编号：") +
                          g->number + S(";商品名称：") + g->name + S(";商品条形码：") + g->barcode + S(";商品辅助条码：") +
                          g->aux + S(";电脑记录现存数：") + QString::number(r) + S(";实际盘点现存数：") +
                          QString::number(*c));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = S("P");
    if (posted)
        *posted = out;
    return OpResult::success(kMsgCountDone);
}

static OpResult CorrectCountOnce(TDM &dm, qint64 id, const QString &newCounted)
{
    if (!dm.HasRight(kCountWriteRight))
        return OpResult::fail(kMsgNoRight);
    OpResult refusal;
    const auto c = parseCount(newCounted, kMsgCountCorrectionNegative, refusal);
    if (!c)
        return refusal;
    Database &db = dm.db();
    try {
        Transaction tx(db);
        QSqlQuery touch = db.run(S("UPDATE 商品盘点 SET 操作员=操作员 WHERE ID=?"), {id});
        if (touch.numRowsAffected() <= 0)
            return OpResult::fail(kMsgDocumentGone);
        QSqlQuery row = db.run(S("SELECT 商品编号,商品名称,商品属性,电脑记录库存数量,实际盘点库存数量,进货价,零售价,"
                                 "盘盈数量,盘盈金额,盘亏数量,盘亏金额 FROM 商品盘点 WHERE ID=?"),
                               {id});
        if (!row.next())
            return OpResult::fail(kMsgDocumentGone);
        const QString number = row.value(0).toString().trimmed();
        const QString name = row.value(1).toString().trimmed();
        const QString attr = row.value(2).toString().trimmed();
        // Corrections measure against the recorded stock and the prices saved on the line, not
        // against the goods' present ones.
        const qint64 r = wholeOf(row.value(3));
        const qint64 oldC = wholeOf(row.value(4));
        CountDifference old;
        old.gain = wholeOf(row.value(7));
        old.gainAmount = Money::fromVariant(row.value(8));
        old.loss = wholeOf(row.value(9));
        old.lossAmount = Money::fromVariant(row.value(10));
        const CountDifference now =
            CountDifferenceOf(r, *c, Money::fromVariant(row.value(5)), Money::fromVariant(row.value(6)));
        // Stock moves by the change in the count, so correcting 12 to 9 moves -3 and moves booked
        // since the count are kept. bookDifference then swaps the old difference for the new one.
        if (!moveStock(db, number, *c - oldC))
            return OpResult::fail(kMsgCountCorrectionGoodsGone);
        bookDifference(db, number, now, old);
        db.run(S("UPDATE 商品盘点 SET 实际盘点库存数量=?, 盘盈数量=?, 盘盈金额=?, 盘亏数量=?, 盘亏金额=? WHERE ID=?"),
               {*c, now.gain, now.gainAmount.toVariant(), now.loss, now.lossAmount.toVariant(), id});
        logInside(dm, S("修改[商品盘点信息],商品属性：") + attr + S(";商品编号：") + number + S(";商品名称：") + name +
                          S(";被修改的盘点表ID：") + QString::number(id));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.PostFlag = S("P");
    return OpResult::success();
}

// Builds a WHERE fragment for goods with no count dated d1 to d2, both ends included, and
// registered on or before d2. The dates go in as the dialect's literals.
QString NotCountedCondition(const Dialect &d, const QDate &d1, const QDate &d2)
{
    // Counts without a goods number must not empty the list: NOT IN over a NULL is never true.
    return S("编号 NOT IN (SELECT 商品编号 FROM 商品盘点 WHERE 商品编号 IS NOT NULL AND 盘点日期>=%1 AND 盘点日期<=%2) "
             "AND 登记日期<=%2")
        .arg(d.dateLiteral(d1), d.dateLiteral(d2));
}

// The same day at both ends is a valid period. The second OpResult argument names the field in
// question.
OpResult CheckCountPeriod(const QDate &d1, const QDate &d2)
{
    if (!d1.isValid())
        return OpResult::fail(kMsgPeriodStartEmpty, S("start"));
    if (!d2.isValid())
        return OpResult::fail(kMsgPeriodEndEmpty, S("end"));
    if (d1 > d2)
        return OpResult::fail(kMsgPeriodReversed, S("start"));
    return OpResult::success();
}

// Deadlocks and serialization failures between tills run the whole posting again.
OpResult PostInOutLine(TDM &dm, const InOutLine &line, InOutPosted *posted)
{
    // Each attempt reruns the checks and opens a new transaction; *posted is written only by the
    // attempt that commits.
    return RetryTransient(dm.db(), [&] { return PostInOutLineOnce(dm, line, posted); });
}

OpResult CorrectInOutLine(TDM &dm, const InOutCorrection &c)
{
    return RetryTransient(dm.db(), [&] { return CorrectInOutLineOnce(dm, c); });
}

OpResult DeleteInOutLine(TDM &dm, InOut kind, qint64 id)
{
    return RetryTransient(dm.db(), [&] { return DeleteInOutLineOnce(dm, kind, id); });
}

OpResult PostDamage(TDM &dm, const DamageLine &line, qint64 *newId)
{
    return RetryTransient(dm.db(), [&] { return PostDamageOnce(dm, line, newId); });
}

OpResult CorrectDamage(TDM &dm, qint64 id, const QString &newQuantity)
{
    return RetryTransient(dm.db(), [&] { return CorrectDamageOnce(dm, id, newQuantity); });
}

OpResult PostCount(TDM &dm, const CountLine &line, CountPosted *posted)
{
    return RetryTransient(dm.db(), [&] { return PostCountOnce(dm, line, posted); });
}

OpResult CorrectCount(TDM &dm, qint64 id, const QString &newCounted)
{
    return RetryTransient(dm.db(), [&] { return CorrectCountOnce(dm, id, newCounted); });
}

} // namespace vt
