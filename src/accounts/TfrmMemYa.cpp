/*
 * Takes a card deposit from a member or gives it back. The constructor builds the member picker,
 * the date and operator row, a pay/return choice, the amount and a remark. memberFound vets the
 * picked member and presets the choice from the deposit that member holds. act hands the typed
 * values to MoveDeposit, which checks and stores them. A refusal shows its message and either
 * focuses the amount or drops the member; a success prints the receipt and clears the form for the
 * next member.
 */
#include "TfrmMemYa.h"
#include "accounts/Deposits.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "framework/Money.h"
#include "framework/widgets/Messages.h"
#include "members/CardStatus.h"
#include <QButtonGroup>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

using namespace vt;

TfrmMemYa::TfrmMemYa(TDM &dm, QWidget *parent)
    : MemberActionWindow(dm, QStringLiteral("TfrmMemYa"), QStringLiteral("会员办卡押金管理"), parent)
{
    buildFrame(kCardMemberPickCondition);
    QGroupBox *box = buildBox(QStringLiteral("押金信息"));
    addDateAndOperator(QStringLiteral("处理日期:"), 0, 0, 0, 1);

    m_return = new QRadioButton(kDepositReturn, box);
    m_return->setObjectName(QStringLiteral("giveBack"));
    m_pay = new QRadioButton(kDepositPay, box);
    m_pay->setObjectName(QStringLiteral("pay"));
    // Pay is the starting choice; memberFound switches to return whenever the member already holds
    // a deposit.
    m_pay->setChecked(true);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_return);
    kinds->addButton(m_pay);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(m_return);
    kindRow->addWidget(m_pay);
    kindRow->addStretch();
    m_grid->addWidget(new QLabel(QStringLiteral("押金处理:"), box), 1, 0, Qt::AlignRight);
    m_grid->addLayout(kindRow, 1, 1);

    m_amount = new QLineEdit(QStringLiteral("0"), box);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // This only limits which characters can be typed, so text such as "1-2.." gets through here;
    // whether it is a usable amount is decided by MoveDeposit.
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this));
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount, 1);
    amountRow->addWidget(new QLabel(QStringLiteral("元"), box));
    auto *amountLabel = new QLabel(QStringLiteral("金　　额:"), box);
    amountLabel->setBuddy(m_amount);
    m_grid->addWidget(amountLabel, 1, 2, Qt::AlignRight);
    m_grid->addLayout(amountRow, 1, 3);
    m_remark = addField(QStringLiteral("备　　注:"), QStringLiteral("remark"), 2, 0, false, 3);

    // Choosing return fills in the held deposit; going back to pay leaves the amount as it is.
    connect(m_return, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            fillReturn();
    });
    finish(QStringLiteral("确定(&O)"), QStringLiteral("ok"), false, QSize(760, 460), {m_amount, m_remark});
}

void TfrmMemYa::setEditable(bool editable)
{
    makeEditable({m_amount, m_remark}, editable);
}

void TfrmMemYa::fillReturn()
{
    if (!m_frame->hasMember())
        return;
    const Money held = Money::fromVariant(m_frame->member().value(QStringLiteral("办卡押金")));
    // A member without a deposit keeps whatever amount is already typed.
    if (!held.isZero())
        m_amount->setText(held.toString());
}

void TfrmMemYa::memberFound(const MemberRow &row)
{
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    take(row, nullptr);
    // Cleared first so the previous member's amount never carries over to this one.
    m_amount->setText(QStringLiteral("0"));
    const bool held = Money::fromVariant(row.value(QStringLiteral("办卡押金"))) > Money();
    // setChecked(true) on a button that is already checked emits no toggled signal, so the amount
    // is filled by hand here. When pay was checked, the setChecked below toggles return and the
    // lambda fills it instead. Either way, a member holding a deposit of 50 sees that 50 as the
    // amount with return chosen.
    if (held && m_return->isChecked())
        fillReturn();
    (held ? m_return : m_pay)->setChecked(true);
    focusEdit(m_amount);
}

void TfrmMemYa::act()
{
    if (!m_frame->hasMember())
        return;
    DepositRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.giveBack = m_return->isChecked();
    req.amount = m_amount->text();
    req.remark = m_remark->text();
    const DepositResult r = MoveDeposit(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        if (r.status.field == kDepositFieldAmount)
            focusEdit(m_amount);
        else if (r.status.field == kDepositFieldMember)
            release();
        return;
    }
    // What was stored, in shortest form with its sign.
    m_amount->setText(QString::number(r.record.amount.toDouble(), 'g', 15));
    receiptAndDrawer(true, DepositReceiptBody(r.record), false);
    ui::showInfo(this, QStringLiteral("操作完成"));
    // Releasing and clearing come after the receipt, which is built from the stored record rather
    // than from the form.
    release();
    m_amount->setText(QStringLiteral("0"));
    m_remark->clear();
    m_frame->memberEdit()->clear();
}
