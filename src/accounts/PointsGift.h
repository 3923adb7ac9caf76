#pragma once
#include "framework/Money.h"
#include "framework/OpResult.h"
#include "members/Members.h"
#include <QDate>
#include <QString>
#include <QVariantMap>

namespace vt {

class TDM;

inline const QString kPointsGiftRight = QStringLiteral("会员积分送礼_读写");
inline const QString kPointsGiftPickCondition = QStringLiteral("姓名<>'无卡会员'");

inline const QString kMsgGiftCancelled = QStringLiteral("该会员处于注销状态，不能进行该操作");
inline const QString kMsgGiftLost = QStringLiteral("该会员处于挂失状态，不能进行该操作");
inline const QString kMsgGiftExpired = QStringLiteral("该会员卡已经过期，不能进行该操作");
inline const QString kMsgGiftPointsEmpty = QStringLiteral("要减少的积分不能为空,请您重新输入");
inline const QString kMsgGiftPointsNotNumber = QStringLiteral("要减少的积分格式不对,不能为非数字数据,请您重新输入");
inline const QString kMsgGiftPointsZero = QStringLiteral("请输入要减少的积分,不能让减少的积分为0");
inline const QString kMsgGiftPointsNegative = QStringLiteral("要减少的积分不能为负数,请您重新输入");
inline const QString kMsgGiftPointsTooMany = QStringLiteral("减少的积分不能大于该会员现有的积分,请您重新输入");
inline const QString kMsgGiftNoStock = QStringLiteral("该商品的库存数量为0,不能被赠送");
inline const QString kMsgGiftEntryEmpty = QStringLiteral("输入的信息不能为空,请您重新输入");
inline const QString kMsgGiftGoodsNotFound =
    QStringLiteral("找不到与你输入的信息相关的[商品信息],请你重新输入\n\r您可以在这儿输入商品的|编号|名称|条形码|辅助条码|拼音简码|的信息进行确认");

inline const QString kGiftFieldMember = QStringLiteral("member");
inline const QString kGiftFieldPoints = QStringLiteral("points");
inline const QString kGiftFieldGoods = QStringLiteral("goods");

// Status checks of a member about to spend points (any card type): cancelled, lost, expired.
OpResult CheckGiftMember(const MemberRow &member);

// The gift article as recorded: empty texts and value 0 when none was chosen.
struct GiftArticle {
    QString number, barcode, auxBarcode, name, attribute;
    Money value;
    bool isService() const;
    static GiftArticle from(const QVariantMap &goodsRow);
};

// An article can be given when it is a service or has stock.
OpResult CheckGiftArticle(const QVariantMap &goodsRow);

struct PointsGiftRequest {
    QString memberNumber;
    QString points;         // 减少积分 as typed
    QString goodsNumber;    // 编号 of the gift article; empty for a plain deduction
    QString remark;
    QDate date = QDate::currentDate();
};

struct PointsGiftRecord {
    QString shop, number, card, name;
    double pointsBefore = 0, points = 0;
    GiftArticle gift;
    QString remark, operatorName;
    QDate date;
};

struct PointsGiftResult {
    OpResult status;
    PointsGiftRecord record;
    explicit operator bool() const { return status.ok; }
};

// Deducts points and gives one piece of the gift article in one transaction: the
// 会员积分送礼信息 row, the member's 积分, the stock of a stocked article, the log entry.
// The member row is taken first and the points and the stock are checked again inside the
// transaction, so two tills can never spend more points than the member has nor give a
// last piece twice. Levels are not recomputed.
PointsGiftResult GivePointsGift(TDM &dm, const PointsGiftRequest &request);

QString PointsGiftLogText(const PointsGiftRecord &r);

} // namespace vt
