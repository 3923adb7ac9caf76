/*
 * Cancels a member, returning the card deposit and balance, or undoes a cancellation, collecting
 * them again. One window does both; setMode switches between them by relabelling the window and
 * changing which members can be picked. memberFound checks the member against the mode, asks for
 * the password and prefills both amounts from the member's record. act passes the typed values and
 * date to CancelMember or RecoverMember and, on a refusal, focuses the field it names or drops the
 * member.
 */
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
// Shown in both amount fields at start and after every completed action.
const QString kZero = QStringLiteral("0.00");
}

TfrmZMem::TfrmZMem(TDM &dm, Mode mode, QWidget *parent)
    : MemberActionWindow(dm, QStringLiteral("TfrmZMem"), QString(), parent), m_mode(mode)
{
    m_notFound = kMsgCancelNotFound;
    buildFrame(kCancelPickCondition, MemberFrame::defaultPanel(), QStringLiteral("会员(卡)编号【F2】:"),
               QStringLiteral("读卡【F3】"), QKeySequence(Qt::Key_F3));
    buildBox(QString());
    addDateAndOperator(QString(), 0, 0, 0, 1);
    // Relies on addDateAndOperator putting its label at grid cell (0,0); setMode needs this
    // pointer to rename that label.
    m_dateLabel = qobject_cast<QLabel *>(m_grid->itemAtPosition(0, 0)->widget());
    // The date of the cancellation can be typed.
    m_date->setReadOnly(false);
    m_date->setFocusPolicy(Qt::StrongFocus);
    // Only digits fit the mask. act reads the text as yyyy-MM-dd, and text that is not a real day
    // yields an invalid QDate in the request.
    m_date->setInputMask(QStringLiteral("9999-99-99;_"));
    m_first = addField(QString(), QStringLiteral("first"), 1, 0, false, 1, &m_firstLabel);
    m_second = addField(QString(), QStringLiteral("second"), 1, 1, false, 1, &m_secondLabel);
    // Unlike the deposit window, no minus sign can be typed here.
    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    for (QLineEdit *e : {m_first, m_second}) {
        e->setValidator(amountKeys);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(kZero);
    }
    finish(QString(), QStringLiteral("action"), false, QSize(760, 420), {m_first, m_second});
    // Comes last because it relabels widgets that only exist once the fields and the button are
    // built.
    setMode(mode);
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

void TfrmZMem::setEditable(bool editable)
{
    m_action->setDefault(editable);
}

void TfrmZMem::memberFound(const MemberRow &row)
{
    // The status check comes before the password, so a member in the wrong state is refused
    // without being asked for it.
    const OpResult check = m_mode == Mode::Recover ? CheckRecover(row) : CheckCancel(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    // Prefilled with the member's full deposit and balance; the operator can change them before
    // acting.
    m_first->setText(Money::fromVariant(row.value(QStringLiteral("办卡押金"))).toString());
    m_second->setText(Money::fromVariant(row.value(QStringLiteral("卡内金额"))).toString());
    take(row, m_first);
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
        // A refusal naming the date, first or second field moves focus to that edit; a member
        // refusal releases the member; any other refusal leaves the form as it is.
        QLineEdit *focus = r.field == kCancelFieldDate     ? m_date
                           : r.field == kCancelFieldFirst  ? m_first
                           : r.field == kCancelFieldSecond ? m_second
                                                           : nullptr;
        if (focus)
            focusEdit(focus);
        else if (r.field == kCancelFieldMember)
            release();   // another till changed the card meanwhile
        return;
    }
    ui::showInfo(this, kMsgCancelDone);
    release();
    m_first->setText(kZero);
    m_second->setText(kZero);
}
