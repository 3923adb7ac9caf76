/*
 * Gives a member a gift paid for with points: the entry text is checked, then one transaction
 * locks the goods and member rows, checks the card and the balance, takes one piece of a stocked
 * article, stores a 会员积分送礼信息 row, lowers 积分, recomputes points and levels and writes a log entry.
 * GivePointsGift wraps the single attempt in RetryTransient. Any refusal returns a result whose
 * record is cleared and whose status carries the message and the field to focus.
 */
#include "PointsGift.h"
#include "members/Levels.h"
#include "framework/Schema.h"
#include "framework/TransientRetry.h"
#include "CountTopUp.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "members/CardStatus.h"
#include "stock/Goods.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace vt {

namespace {

// Copies every column of the goods row with this 编号 into a map keyed by column name; the map is
// empty when no row matches, which CheckGiftArticle reports as goods not found.
QVariantMap goodsRow(Database &db, const QString &number)
{
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=?"), {number});
    QVariantMap m;
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            m.insert(q.record().fieldName(i), q.value(i));
    return m;
}

} // namespace

OpResult CheckGiftMember(const MemberRow &member)
{
    // Only the message set and the field to report are chosen here; the status rules themselves
    // live in CheckMemberCard.
    return CheckMemberCard(member, {kMsgGiftCancelled, kMsgGiftLost, kMsgGiftExpired, {}}, kGiftFieldMember);
}

bool GiftArticle::isService() const
{
    return attribute == kAttrService;
}

GiftArticle GiftArticle::from(const QVariantMap &row)
{
    GiftArticle g;
    // Every text column is trimmed, and a missing column gives an empty string.
    auto text = [&row](const char *column) { return row.value(QString::fromUtf8(column)).toString().trimmed(); };
    g.number = text("编号");
    g.barcode = text("条形码");
    g.auxBarcode = text("辅助条码");
    g.name = text("名称");
    g.attribute = text("属性");
    g.value = Money::fromVariant(row.value(QStringLiteral("零售价")));
    return g;
}

OpResult CheckGiftArticle(const QVariantMap &row)
{
    if (row.isEmpty())
        return OpResult::fail(kMsgGiftGoodsNotFound, kGiftFieldGoods);
    if (!GiftArticle::from(row).isService() && !(row.value(QStringLiteral("库存数量")).toDouble() > 0))
        return OpResult::fail(kMsgGiftNoStock, kGiftFieldGoods);
    return OpResult::success();
}

static PointsGiftResult GivePointsGiftOnce(TDM &dm, const PointsGiftRequest &request)
{
    PointsGiftResult result;
    // Clears the record so a refused result never carries half-filled data, whatever step stopped
    // it.
    auto refuse = [&result](OpResult r) {
        result.status = std::move(r);
        result.record = {};
        return result;
    };
    if (!dm.HasRight(kPointsGiftRight))
        return refuse(OpResult::fail(kMsgNoRight));
    const QString typed = request.points.trimmed();
    if (typed.isEmpty())
        return refuse(OpResult::fail(kMsgGiftPointsEmpty, kGiftFieldPoints));
    bool ok = false;
    // Examples: "abc" fails as not a number, "inf" parses but is not finite, "0" is refused as
    // zero and "-5" as negative; only a positive finite amount such as "30" goes on.
    const double points = typed.toDouble(&ok);
    if (!ok || !std::isfinite(points))
        return refuse(OpResult::fail(kMsgGiftPointsNotNumber, kGiftFieldPoints));
    if (points == 0)
        return refuse(OpResult::fail(kMsgGiftPointsZero, kGiftFieldPoints));
    // A negative deduction would hand out points from nothing.
    if (points < 0)
        return refuse(OpResult::fail(kMsgGiftPointsNegative, kGiftFieldPoints));
    if (const OpResult r = schema::checkCharacters(request.remark, QStringLiteral("备注")); !r)
        return refuse(r);

    Database &db = dm.db();
    PointsGiftRecord &rec = result.record;
    try {
        // tx.commit() comes only at the very end, so every refuse inside this block leaves before
        // the commit.
        Transaction tx(db);
        // The goods row before the member row, the order a sale takes them in: a gift and a
        // sale at two tills then never wait for each other in a circle.
        if (!request.goodsNumber.trimmed().isEmpty())
            db.runPrepared(QStringLiteral("UPDATE 商品档案 SET 库存数量=库存数量 WHERE 编号=?"), {request.goodsNumber.trimmed()});
        const MemberRow member = LockMember(db, request.memberNumber.trimmed());
        const OpResult check = CheckGiftMember(member);
        if (!check)
            return refuse(check);
        const double before = member.value(QStringLiteral("积分")).toDouble();
        // A first, early check on the locked balance: with 积分 100, spending 120 is refused here
        // before any stock is touched.
        if (points > before)
            return refuse(OpResult::fail(kMsgGiftPointsTooMany, kGiftFieldPoints));
        const QString goods = request.goodsNumber.trimmed();
        if (!goods.isEmpty()) {
            const QVariantMap row = goodsRow(db, goods);
            const OpResult article = CheckGiftArticle(row);
            if (!article)
                return refuse(article);
            // With no goods number rec.gift stays default, so the stored gift columns are empty
            // and the value is zero.
            rec.gift = GiftArticle::from(row);
            // Only while a piece is left: another till may have given the last one meanwhile.
            if (!rec.gift.isService() &&
                db.runPrepared(QStringLiteral("UPDATE 商品档案 SET 库存数量=库存数量-1 WHERE 编号=? AND 库存数量>0"),
                               {rec.gift.number})
                        .numRowsAffected() != 1)
                return refuse(OpResult::fail(kMsgGiftNoStock, kGiftFieldGoods));
        }
        // The record is filled only after every check has passed, and it is what both the insert
        // and the log text use.
        rec.shop = dm.params.店铺编号.trimmed();
        rec.number = MemberText(member, "编号");
        rec.card = MemberText(member, "卡号");
        rec.name = MemberText(member, "姓名");
        rec.pointsBefore = before;
        rec.points = points;
        rec.remark = request.remark;
        rec.operatorName = dm.CurrentOperatorName.trimmed();
        // An invalid request date falls back to today.
        rec.date = request.date.isValid() ? request.date : QDate::currentDate();
        db.runPrepared(QStringLiteral("INSERT INTO 会员积分送礼信息 (店号,会员编号,会员卡号,会员姓名,原积分,减少积分,商品编号,"
                                      "商品条形码,商品辅助条码,商品名称,商品属性,商品价值,备注,操作日期,操作员) "
                                      "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                       {rec.shop, rec.number, rec.card, rec.name, rec.pointsBefore, rec.points, rec.gift.number,
                        rec.gift.barcode, rec.gift.auxBarcode, rec.gift.name, rec.gift.attribute,
                        rec.gift.value.toVariant(), rec.remark, dateText(rec.date), rec.operatorName});
        // Relative, and only while enough is left: the row is taken, this is the last guard.
        if (db.runPrepared(QStringLiteral("UPDATE 会员档案 SET 积分=积分-? WHERE 编号=? AND 积分>=?"),
                           {points, rec.number, points})
                .numRowsAffected() != 1)
            return refuse(OpResult::fail(kMsgGiftPointsTooMany, kGiftFieldPoints));
        // Fewer points may mean a lower level (and its discount) from now on.
        FixMemberPointsAndLevels(db, {rec.number});
        LogInPosting(dm, PointsGiftLogText(rec));
        tx.commit();
    } catch (const DbError &e) {
        // Any database error becomes a refusal carrying the error's message, with no field to
        // focus.
        return refuse(OpResult::fail(e.message()));
    }
    return result;
}

// The points go through ShortNumber; for a plain deduction the four gift fields are empty.
QString PointsGiftLogText(const PointsGiftRecord &r)
{
    return QStringLiteral("[会员积分],编号：%1;卡号：%2;姓名：%3;减少积分：%4;赠送商品编号：%5;赠送商品条形码：%6;"
                          "赠送商品辅助条码：%7;赠送商品名称：%8")
        .arg(r.number, r.card, r.name, ShortNumber(r.points), r.gift.number, r.gift.barcode, r.gift.auxBarcode,
             r.gift.name);
}

// Deadlocks and serialization failures between tills run the whole posting again.
PointsGiftResult GivePointsGift(TDM &dm, const PointsGiftRequest &request)
{
    // The lambda runs a fresh GivePointsGiftOnce each time it is called, so no result or record
    // carries over from a failed attempt.
    return RetryTransient(dm.db(), [&] { return GivePointsGiftOnce(dm, request); });
}

} // namespace vt
