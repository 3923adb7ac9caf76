/*
 * Runs the sale settlement dialog: it shows the amount due, splits it between cash and card, and
 * keeps the change up to date. The walk-in gets a disabled card field and a zero balance.
 * SettleDefaults proposes the opening split from the amount due and the balance. check() validates
 * the texts against the parameters with CheckSettlement and keeps the settlement only when they
 * pass.
 */
#include "TfrmSaleJZ.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include <QLineEdit>

using namespace vt;

TfrmSaleJZ::TfrmSaleJZ(TDM &dm, Money due, std::int64_t countsDue, bool walkIn, Money balance, std::int64_t counts,
                       QWidget *parent)
    : TfrmSettleBase(parent), m_dm(dm), m_dueAmount(due), m_balanceAmount(walkIn ? Money() : balance), m_walkIn(walkIn)
{
    setObjectName(QStringLiteral("TfrmSaleJZ"));
    setWindowTitle(QStringLiteral("销售结算"));

    m_due = addField(QStringLiteral("应收金额:"), QStringLiteral("due"), true);
    m_cash = addField(QStringLiteral("现金支付【F5】:"), QStringLiteral("cash"), false);
    m_card = addField(QStringLiteral("卡内支付【F6】:"), QStringLiteral("card"), false);
    m_change = addField(QStringLiteral("找　　零:"), QStringLiteral("change"), true);
    m_balance = addField(QStringLiteral("会员卡内余额:"), QStringLiteral("balance"), true);
    m_counts = addField(QStringLiteral("会员卡内余次:"), QStringLiteral("counts"), true, QStringLiteral("次"));
    m_countsDue = addField(QStringLiteral("应扣计次:"), QStringLiteral("countsDue"), true, QStringLiteral("次"));
    m_change->setStyleSheet(QStringLiteral("QLineEdit { color: #c00000; background: palette(window); }"));
    finishForm();

    m_due->setText(due.toString());
    m_countsDue->setText(QString::number(countsDue));
    m_change->setText(QStringLiteral("0.00"));
    if (walkIn) {
        m_card->setText(QStringLiteral("0.00"));
        m_card->setEnabled(false);
        m_balance->setText(QStringLiteral("0.00"));
        m_counts->setText(QStringLiteral("0"));
        // The card part means nothing for the walk-in: captions and units go.
        hideCaption(m_balance);
        hideCaption(m_counts);
    } else {
        m_balance->setText(balance.toString());
        m_counts->setText(QString::number(counts));
    }
    m_cash->setText(QStringLiteral("0.00"));
    if (!walkIn)
        m_card->setText(QStringLiteral("0.00"));
    // A zero part of the default split leaves the 0.00 already in that field.
    const SettlementDefaults d = SettleDefaults(due, m_balanceAmount);
    if (!d.card.isZero())
        m_card->setText(d.card.toString());
    if (!d.cash.isZero())
        m_cash->setText(d.cash.toString());
    // The change is computed once here because the text signals are connected only afterwards.
    updateChange();

    connect(m_cash, &QLineEdit::textChanged, this, &TfrmSaleJZ::updateChange);
    connect(m_card, &QLineEdit::textChanged, this, &TfrmSaleJZ::updateChange);
    ui::PrepareForm(this);
    // The field the operator most likely types in first.
    focusField(d.card.isZero() || !m_card->isEnabled() ? m_cash : m_card);
}

void TfrmSaleJZ::updateChange()
{
    // While any of the three fields is empty, the change keeps its last value.
    if (m_cash->text().trimmed().isEmpty() || m_card->text().trimmed().isEmpty() || m_due->text().trimmed().isEmpty())
        return;
    const auto cash = Money::parse(m_cash->text());
    const auto card = Money::parse(m_card->text());
    // Change is cash plus card minus the amount due: 100.00 cash, 0.00 card and 86.50 due give
    // 13.50, and it goes negative when the payment falls short.
    if (cash && card)
        m_change->setText((*cash + *card - m_dueAmount).toString());
}

OpResult TfrmSaleJZ::check()
{
    Settlement s;
    const OpResult r = CheckSettlement(m_dm.params, m_dueAmount, m_balanceAmount, m_walkIn, m_cash->text(),
                                       m_card->text(), m_remark->text(), &s);
    if (r)
        m_settlement = s;
    return r;
}
