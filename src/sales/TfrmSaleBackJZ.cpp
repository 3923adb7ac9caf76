/*
 * Runs the refund dialog that splits the amount due between cash and the member's card. Cash
 * starts at the full amount and card at 0.00, and for the walk-in the card field is disabled and
 * the balance hidden. check() validates the typed texts with CheckReturnSettlement and stores the
 * result only when they pass.
 */
#include "TfrmSaleBackJZ.h"
#include "framework/widgets/FormHelpers.h"
#include <QLineEdit>

using namespace vt;

TfrmSaleBackJZ::TfrmSaleBackJZ(Money due, bool walkIn, Money balance, QWidget *parent)
    : TfrmSettleBase(parent), m_dueAmount(due), m_walkIn(walkIn)
{
    setObjectName(QStringLiteral("TfrmSaleBackJZ"));
    setWindowTitle(QStringLiteral("退售结算"));
    m_due = addField(QStringLiteral("应退金额:"), QStringLiteral("due"), true);
    m_cash = addField(QStringLiteral("退付现金【F5】:"), QStringLiteral("cash"), false);
    m_card = addField(QStringLiteral("退回卡内【F6】:"), QStringLiteral("card"), false);
    m_balance = addField(QStringLiteral("会员卡内余额:"), QStringLiteral("balance"), true);
    if (walkIn) {
        hideCaption(m_balance);
        m_balance->hide();
    }
    finishForm();

    m_due->setText(due.toString());
    m_cash->setText(due.toString());
    m_card->setText(QStringLiteral("0.00"));
    m_balance->setText(walkIn ? QStringLiteral("0.00") : balance.toString());
    m_card->setEnabled(!walkIn);

    // textEdited fires only on typing, so the setText calls inside follow do not set off the other
    // field in turn.
    connect(m_cash, &QLineEdit::textEdited, this, [this] { follow(m_cash, m_card); });
    connect(m_card, &QLineEdit::textEdited, this, [this] { follow(m_card, m_cash); });
    ui::PrepareForm(this);
    focusField(m_cash);
}

void TfrmSaleBackJZ::follow(QLineEdit *changed, QLineEdit *other)
{
    // The walk-in's card takes nothing: the cash field alone holds the refund.
    if (m_walkIn)
        return;
    const QString t = changed->text().trimmed();
    // An empty field counts as zero: with 50.00 due, typing 30 in cash sets card to 20.00 and
    // clearing cash sets it to 50.00; text that does not parse leaves the other field alone.
    const auto v = t.isEmpty() ? std::optional<Money>(Money()) : Money::parse(t);
    if (v)
        other->setText((m_dueAmount - *v).toString());
}

OpResult TfrmSaleBackJZ::check()
{
    ReturnSettlement s;
    const OpResult r = CheckReturnSettlement(m_dueAmount, m_walkIn, m_cash->text(), m_card->text(), m_remark->text(), &s);
    if (r)
        m_settlement = s;
    return r;
}
