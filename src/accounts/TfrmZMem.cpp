#include "TfrmZMem.h"
#include "accounts/Cancellation.h"
#include "app/TDM.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

namespace {
const QString kZero = QStringLiteral("0.00");
}

TfrmZMem::TfrmZMem(TDM &dm, Mode mode, QWidget *parent) : QWidget(parent), m_dm(dm), m_mode(mode)
{
    setObjectName(QStringLiteral("TfrmZMem"));
    m_frame = new MemberFrame(dm, kCancelPickCondition, this, MemberFrame::defaultPanel(),
                              QStringLiteral("会员(卡)编号【F2】:"), QStringLiteral("读卡【F3】"));
    m_frame->installKeys(this, QKeySequence(Qt::Key_F3));

    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    auto field = [&](QLabel *&label, const QString &name, int row, int col) {
        label = new QLabel(box);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1);
        return edit;
    };
    QLabel *operatorLabel = nullptr;
    m_date = field(m_dateLabel, QStringLiteral("date"), 0, 0);
    m_operator = field(operatorLabel, QStringLiteral("operator"), 0, 1);
    operatorLabel->setText(QStringLiteral("操 作 员:"));
    m_first = field(m_firstLabel, QStringLiteral("first"), 1, 0);
    m_second = field(m_secondLabel, QStringLiteral("second"), 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    m_date->setText(dateText(QDate::currentDate()));
    m_date->setInputMask(QStringLiteral("9999-99-99;_"));
    m_operator->setText(dm.CurrentOperatorName.trimmed());
    m_operator->setReadOnly(true);
    m_operator->setFocusPolicy(Qt::NoFocus);
    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    for (QLineEdit *e : {m_first, m_second}) {
        e->setValidator(amountKeys);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(kZero);
    }

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("action"));
    m_action->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->addWidget(m_frame);
    lay->addWidget(box);
    lay->addStretch();
    lay->addLayout(buttons);

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmZMem::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgCancelNotFound); });
    connect(m_first, &QLineEdit::returnPressed, this, [this] {
        m_second->setFocus();
        m_second->selectAll();
    });
    connect(m_second, &QLineEdit::returnPressed, this, [this] {
        if (m_action->isEnabled())
            m_action->setFocus();
    });
    connect(m_action, &QPushButton::clicked, this, &TfrmZMem::act);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    setMode(mode);
    m_action->setEnabled(false);
    resize(760, 420);
    m_frame->focusMemberField();
}

void TfrmZMem::setMode(Mode mode)
{
    m_mode = mode;
    const bool recover = mode == Mode::Recover;
    setWindowTitle(recover ? QStringLiteral("会员注销恢复") : QStringLiteral("会员注销"));
    m_action->setText(recover ? QStringLiteral("恢复(&O)") : QStringLiteral("注销(&O)"));
    m_dateLabel->setText(recover ? QStringLiteral("恢复日期:") : QStringLiteral("注销日期:"));
    m_firstLabel->setText(recover ? QStringLiteral("收取办卡押金:") : QStringLiteral("返还办卡押金:"));
    m_secondLabel->setText(recover ? QStringLiteral("收取充值金额:") : QStringLiteral("返还卡内余额:"));
    m_frame->setFixedCondition(recover ? kRecoverPickCondition : kCancelPickCondition);
}

void TfrmZMem::refuse(const QString &message)
{
    ui::showError(this, message);
    release();
}

void TfrmZMem::release()
{
    m_frame->clearMember();
    m_action->setEnabled(false);
    m_action->setDefault(false);
    m_frame->focusMemberField();
}

void TfrmZMem::memberFound(const MemberRow &row)
{
    const OpResult check = m_mode == Mode::Recover ? CheckRecover(row) : CheckCancel(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    m_frame->showMember(row);
    m_frame->memberEdit()->clear();
    m_action->setEnabled(true);
    m_action->setDefault(true);
    m_first->setText(Money::fromVariant(row.value(QStringLiteral("办卡押金"))).toString());
    m_second->setText(Money::fromVariant(row.value(QStringLiteral("卡内金额"))).toString());
    m_first->setFocus();
    m_first->selectAll();
}

void TfrmZMem::act()
{
    if (!m_frame->hasMember())
        return;
    CancelRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.deposit = m_first->text();
    req.balance = m_second->text();
    req.date = QDate::fromString(m_date->text(), QStringLiteral("yyyy-MM-dd"));
    const OpResult r = m_mode == Mode::Recover ? RecoverMember(m_dm, req) : CancelMember(m_dm, req);
    if (!r) {
        ui::showError(this, r.message);
        QLineEdit *focus = r.field == kCancelFieldDate     ? m_date
                           : r.field == kCancelFieldFirst  ? m_first
                           : r.field == kCancelFieldSecond ? m_second
                                                           : nullptr;
        if (focus) {
            focus->setFocus();
            focus->selectAll();
        } else if (r.field == kCancelFieldMember) {
            release();   // another till changed the card meanwhile
        }
        return;
    }
    ui::showInfo(this, kMsgCancelDone);
    release();
    m_first->setText(kZero);
    m_second->setText(kZero);
}

void TfrmZMem::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
