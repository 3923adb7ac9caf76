#pragma once
#include "devices/Receipt.h"
#include "framework/Money.h"
#include "framework/OpResult.h"
#include <QDate>
#include <QString>

namespace vt {

class TDM;

inline const QString kDepositRight = QStringLiteral("会员办卡押金处理_读写");
inline const QString kDepositReturn = QStringLiteral("退回押金");
inline const QString kDepositPay = QStringLiteral("交纳押金");

inline const QString kMsgDepositAmountEmpty = QStringLiteral("金额不能为空，请您重新输入");
inline const QString kMsgDepositAmountZero = QStringLiteral("处理金额不能为零，请您重新输入");
inline const QString kMsgDepositAmountNotNumber = QStringLiteral("金额必须是数字，请您重新输入");
inline const QString kMsgDepositAmountTooLarge = QStringLiteral("金额超出范围（最大99999999.99），请您重新输入");
inline const QString kMsgDepositReturnTooMuch = QStringLiteral("退回押金不能多于该会员的实际办卡押金");

inline const QString kDepositFieldMember = QStringLiteral("member");
inline const QString kDepositFieldAmount = QStringLiteral("amount");

struct DepositRequest {
    QString memberNumber;
    bool giveBack = false;   // "退回押金", else "交纳押金"
    QString amount;          // as typed; its sign is ignored
    QString remark;
    QDate date = QDate::currentDate();
};

struct DepositRecord {
    QString shop, number, card, name, kind, operatorName, remark;
    Money amount;            // signed: negative when given back
    QDate date;
};

struct DepositResult {
    OpResult status;
    DepositRecord record;
    explicit operator bool() const { return status.ok; }
};

// Records one deposit movement and moves the member's 办卡押金 by it, in one transaction.
// Giving back more than the deposit held is refused (it would pay out money never taken),
// so a deposit cannot be given back twice.
DepositResult MoveDeposit(TDM &dm, const DepositRequest &request);

QString DepositLogText(const DepositRecord &r);
ReceiptBody DepositReceiptBody(const DepositRecord &r);

} // namespace vt
