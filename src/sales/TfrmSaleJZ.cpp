#include "TfrmSaleJZ.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QKeyEvent>
#include <QVBoxLayout>

using namespace vt;

TfrmSaleJZ::TfrmSaleJZ(TDM &dm, Money due, std::int64_t countsDue, bool walkIn, Money balance, std::int64_t counts,
                       QWidget *parent)
    : QDialog(parent), m_dm(dm), m_dueAmount(due), m_balanceAmount(walkIn ? Money() : balance), m_walkIn(walkIn)
{
    setObjectName(QStringLiteral("TfrmSaleJZ"));
    setWindowTitle(QStringLiteral("销售结算"));

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    int row = 0;
    auto field = [&](const QString &caption, const QString &name, bool readOnly, const QString &unit = QStringLiteral("元")) {
        auto *label = new QLabel(caption, this);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(readOnly);
        edit->setFont(big);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setMinimumWidth(220);
        if (readOnly) {
            edit->setFocusPolicy(Qt::NoFocus);
            edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
        }
        label->setBuddy(edit);
        auto *unitLabel = new QLabel(unit, this);
        unitLabel->setObjectName(name + QStringLiteral("Unit"));
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        grid->addWidget(unitLabel, row, 2);
        ++row;
        return edit;
    };
    m_due = field(QStringLiteral("应收金额:"), QStringLiteral("due"), true);
    m_cash = field(QStringLiteral("现金支付【F5】:"), QStringLiteral("cash"), false);
    m_card = field(QStringLiteral("卡内支付【F6】:"), QStringLiteral("card"), false);
    m_change = field(QStringLiteral("找　　零:"), QStringLiteral("change"), true);
    m_balance = field(QStringLiteral("会员卡内余额:"), QStringLiteral("balance"), true);
    m_counts = field(QStringLiteral("会员卡内余次:"), QStringLiteral("counts"), true, QStringLiteral("次"));
    m_countsDue = field(QStringLiteral("应扣计次:"), QStringLiteral("countsDue"), true, QStringLiteral("次"));
    m_change->setStyleSheet(QStringLiteral("QLineEdit { color: #c00000; background: palette(window); }"));
    auto *remarkLabel = new QLabel(QStringLiteral("备　　注:"), this);
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("remark"));
    remarkLabel->setBuddy(m_remark);
    grid->addWidget(remarkLabel, row, 0, Qt::AlignRight);
    grid->addWidget(m_remark, row, 1, 1, 2);

    // Keys limited to digits, "-" and "."; what they make is checked on confirming.
    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    m_cash->setValidator(amountKeys);
    m_card->setValidator(amountKeys);

    m_ok = new QPushButton(QStringLiteral("确定【F7】"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("取消【Esc】"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->addLayout(grid);
    lay->addSpacing(6);
    lay->addLayout(buttons);

    m_due->setText(due.toString());
    m_countsDue->setText(QString::number(countsDue));
    m_change->setText(QStringLiteral("0.00"));
    if (walkIn) {
        m_card->setText(QStringLiteral("0.00"));
        m_card->setEnabled(false);
        m_balance->setText(QStringLiteral("0.00"));
        m_counts->setText(QStringLiteral("0"));
        // The card part means nothing for the walk-in: captions and units go.
        for (int r = 0; r < grid->rowCount(); ++r) {
            QLayoutItem *edit = grid->itemAtPosition(r, 1);
            if (!edit || (edit->widget() != m_balance && edit->widget() != m_counts))
                continue;
            for (int c : {0, 2})
                if (QLayoutItem *i = grid->itemAtPosition(r, c))
                    i->widget()->hide();
        }
    } else {
        m_balance->setText(balance.toString());
        m_counts->setText(QString::number(counts));
    }
    m_cash->setText(QStringLiteral("0.00"));
    if (!walkIn)
        m_card->setText(QStringLiteral("0.00"));
    const SettlementDefaults d = SettleDefaults(due, m_balanceAmount);
    if (!d.card.isZero())
        m_card->setText(d.card.toString());
    if (!d.cash.isZero())
        m_cash->setText(d.cash.toString());
    updateChange();

    connect(m_cash, &QLineEdit::textChanged, this, &TfrmSaleJZ::updateChange);
    connect(m_card, &QLineEdit::textChanged, this, &TfrmSaleJZ::updateChange);
    connect(m_cash, &QLineEdit::returnPressed, this, [this] {
        if (m_card->isEnabled())
            focusField(m_card);
        else
            confirm();
    });
    connect(m_card, &QLineEdit::returnPressed, this, &TfrmSaleJZ::confirm);
    connect(m_remark, &QLineEdit::returnPressed, this, &TfrmSaleJZ::confirm);
    connect(m_ok, &QPushButton::clicked, this, &TfrmSaleJZ::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_cash, m_card);
    setTabOrder(m_card, m_remark);
    setTabOrder(m_remark, m_ok);
    setTabOrder(m_ok, m_cancel);
    ui::PrepareForm(this);
    // The field the operator most likely types in first.
    focusField(d.card.isZero() || !m_card->isEnabled() ? m_cash : m_card);
}

void TfrmSaleJZ::focusField(QLineEdit *e)
{
    e->setFocus(Qt::ShortcutFocusReason);
    e->selectAll();
}

void TfrmSaleJZ::updateChange()
{
    if (m_cash->text().trimmed().isEmpty() || m_card->text().trimmed().isEmpty() || m_due->text().trimmed().isEmpty())
        return;
    const auto cash = Money::parse(m_cash->text());
    const auto card = Money::parse(m_card->text());
    if (cash && card)
        m_change->setText((*cash + *card - m_dueAmount).toString());
}

void TfrmSaleJZ::confirm()
{
    for (QLineEdit *e : {m_cash, m_card})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0.00"));
    Settlement s;
    const OpResult r = CheckSettlement(m_dm.params, m_dueAmount, m_balanceAmount, m_walkIn, m_cash->text(),
                                       m_card->text(), m_remark->text(), &s);
    if (!r) {
        ui::showError(this, r.message);
        focusField(r.field == kSettleFieldCard && m_card->isEnabled() ? m_card : m_cash);
        return;
    }
    m_settlement = s;
    accept();
}

void TfrmSaleJZ::keyPressEvent(QKeyEvent *event)
{
    // The fields leave function keys to the dialog.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_F5: focusField(m_cash); return;
        case Qt::Key_F6:
            if (m_card->isEnabled())
                focusField(m_card);
            return;
        case Qt::Key_F7: confirm(); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(event);
}
