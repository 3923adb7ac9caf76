/*
 * Shared frame of the settlement dialogs. addField() stacks caption, edit and unit rows in a grid,
 * and finishForm() appends the remark row and the buttons, then wires Enter and Tab. Subclasses
 * must create m_cash and m_card before calling finishForm(), which installs validators and signals
 * on both. confirm() turns blank amounts into 0.00 and asks the subclass's check(), then either
 * accepts or shows the refusal and focuses the named field. keyPressEvent() maps unmodified F5, F6
 * and F7 to the cash field, the card field and confirm.
 */
#include "TfrmSettleBase.h"
#include "sales/PostSale.h"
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

TfrmSettleBase::TfrmSettleBase(QWidget *parent) : QDialog(parent)
{
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    // Amount edits use the dialog font, enlarged 1.6 times and bold.
    m_big = font();
    m_big.setPointSizeF(m_big.pointSizeF() * 1.6);
    m_big.setBold(true);
}

QLineEdit *TfrmSettleBase::addField(const QString &caption, const QString &name, bool readOnly, const QString &unit)
{
    auto *label = new QLabel(caption, this);
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    edit->setFont(m_big);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMinimumWidth(220);
    // Read-only rows take no focus and are painted with the window background so they read as
    // displays.
    if (readOnly) {
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(window); }"));
    }
    label->setBuddy(edit);
    auto *unitLabel = new QLabel(unit, this);
    unitLabel->setObjectName(name + QStringLiteral("Unit"));
    m_grid->addWidget(label, m_row, 0, Qt::AlignRight);
    m_grid->addWidget(edit, m_row, 1);
    m_grid->addWidget(unitLabel, m_row, 2);
    // m_row advances once per field, so rows appear in the order addField() is called, and
    // finishForm() puts the remark below the last one.
    ++m_row;
    return edit;
}

void TfrmSettleBase::hideCaption(QLineEdit *edit)
{
    // Finds the row whose column 1 holds the edit and hides columns 0 and 2 of that row; an edit
    // that is not in the grid changes nothing.
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        QLayoutItem *item = m_grid->itemAtPosition(r, 1);
        if (!item || item->widget() != edit)
            continue;
        for (int c : {0, 2})
            if (QLayoutItem *i = m_grid->itemAtPosition(r, c))
                i->widget()->hide();
    }
}

void TfrmSettleBase::finishForm()
{
    auto *remarkLabel = new QLabel(QStringLiteral("备　　注:"), this);
    m_remark = new QLineEdit(this);
    m_remark->setObjectName(QStringLiteral("remark"));
    remarkLabel->setBuddy(m_remark);
    m_grid->addWidget(remarkLabel, m_row, 0, Qt::AlignRight);
    // The remark edit spans both the edit column and the unit column.
    m_grid->addWidget(m_remark, m_row, 1, 1, 2);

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
    lay->addLayout(m_grid);
    lay->addSpacing(6);
    lay->addLayout(buttons);

    // Enter in the cash field moves on to the card field, or confirms at once when the card field
    // is disabled.
    connect(m_cash, &QLineEdit::returnPressed, this, [this] {
        if (m_card->isEnabled())
            focusField(m_card);
        else
            confirm();
    });
    connect(m_card, &QLineEdit::returnPressed, this, &TfrmSettleBase::confirm);
    connect(m_remark, &QLineEdit::returnPressed, this, &TfrmSettleBase::confirm);
    connect(m_ok, &QPushButton::clicked, this, &TfrmSettleBase::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(m_cash, m_card);
    setTabOrder(m_card, m_remark);
    setTabOrder(m_remark, m_ok);
    setTabOrder(m_ok, m_cancel);
}

void TfrmSettleBase::focusField(QLineEdit *e)
{
    e->setFocus(Qt::ShortcutFocusReason);
    e->selectAll();
}

void TfrmSettleBase::confirm()
{
    // Blank amounts become 0.00 before check() reads them.
    for (QLineEdit *e : {m_cash, m_card})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0.00"));
    const OpResult r = check();
    if (!r) {
        ui::showError(this, r.message);
        // The card field gets the focus only when the refusal names it and it is enabled; in every
        // other case the cash field does.
        focusField(r.field == kSettleFieldCard && m_card->isEnabled() ? m_card : m_cash);
        return;
    }
    accept();
}

void TfrmSettleBase::keyPressEvent(QKeyEvent *event)
{
    // The fields leave function keys to the dialog.
    if (event->modifiers() == Qt::NoModifier) {
        // Only unmodified keys are handled here, so Ctrl+F5, for example, goes to the base
        // handler. F6 does nothing while the card field is disabled.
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
