#include "TfrmSaleBackJZ.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace vt;

TfrmSaleBackJZ::TfrmSaleBackJZ(Money due, bool walkIn, Money balance, QWidget *parent)
    : QDialog(parent), m_dueAmount(due), m_walkIn(walkIn)
{
    setObjectName(QStringLiteral("TfrmSaleBackJZ"));
    setWindowTitle(QStringLiteral("退售结算"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    int row = 0;
    auto field = [&](const QString &caption, const QString &name, bool readOnly) {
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
        auto *unit = new QLabel(QStringLiteral("元"), this);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        grid->addWidget(unit, row, 2);
        if (walkIn && name == QStringLiteral("balance")) {
            label->hide();
            edit->hide();
            unit->hide();
        }
        ++row;
        return edit;
    };
    m_due = field(QStringLiteral("应退金额:"), QStringLiteral("due"), true);
    m_cash = field(QStringLiteral("退付现金【F5】:"), QStringLiteral("cash"), false);
    m_card = field(QStringLiteral("退回卡内【F6】:"), QStringLiteral("card"), false);
    m_balance = field(QStringLiteral("会员卡内余额:"), QStringLiteral("balance"), true);
    auto *remarkLabel = new QLabel(QStringLiteral("备　　注:"), this);
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("remark"));
    remarkLabel->setBuddy(m_remark);
    grid->addWidget(remarkLabel, row, 0, Qt::AlignRight);
    grid->addWidget(m_remark, row, 1, 1, 2);

    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    m_cash->setValidator(amountKeys);
    m_card->setValidator(amountKeys);

    auto *ok = new QPushButton(QStringLiteral("确定【F7】"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("取消【Esc】"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(16, 16, 16, 12);
    lay->addLayout(grid);
    lay->addSpacing(6);
    lay->addLayout(buttons);

    m_due->setText(due.toString());
    m_cash->setText(due.toString());
    m_card->setText(QStringLiteral("0.00"));
    m_balance->setText(walkIn ? QStringLiteral("0.00") : balance.toString());
    m_card->setEnabled(!walkIn);

    connect(m_cash, &QLineEdit::textEdited, this, [this] { follow(m_cash, m_card); });
    connect(m_card, &QLineEdit::textEdited, this, [this] { follow(m_card, m_cash); });
    connect(m_cash, &QLineEdit::returnPressed, this, [this] {
        if (m_card->isEnabled())
            focusField(m_card);
        else
            confirm();
    });
    connect(m_card, &QLineEdit::returnPressed, this, &TfrmSaleBackJZ::confirm);
    connect(m_remark, &QLineEdit::returnPressed, this, &TfrmSaleBackJZ::confirm);
    connect(ok, &QPushButton::clicked, this, &TfrmSaleBackJZ::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_cash, m_card);
    setTabOrder(m_card, m_remark);
    ui::PrepareForm(this);
    focusField(m_cash);
}

void TfrmSaleBackJZ::follow(QLineEdit *changed, QLineEdit *other)
{
    // The walk-in's card takes nothing: the cash field alone holds the refund.
    if (m_walkIn)
        return;
    const QString t = changed->text().trimmed();
    const auto v = t.isEmpty() ? std::optional<Money>(Money()) : Money::parse(t);
    if (v)
        other->setText((m_dueAmount - *v).toString());
}

void TfrmSaleBackJZ::focusField(QLineEdit *e)
{
    e->setFocus(Qt::ShortcutFocusReason);
    e->selectAll();
}

void TfrmSaleBackJZ::confirm()
{
    for (QLineEdit *e : {m_cash, m_card})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0.00"));
    ReturnSettlement s;
    const OpResult r = CheckReturnSettlement(m_dueAmount, m_walkIn, m_cash->text(), m_card->text(), m_remark->text(), &s);
    if (!r) {
        ui::showError(this, r.message);
        focusField(r.field == kSettleFieldCard && m_card->isEnabled() ? m_card : m_cash);
        return;
    }
    m_settlement = s;
    accept();
}

void TfrmSaleBackJZ::keyPressEvent(QKeyEvent *event)
{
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
