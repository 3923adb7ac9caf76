/*
 * Runs the lost-card window in either mode. setMode switches the caption, the action button and
 * the fixed pick condition, so only members fit for the current mode can be picked. A picked
 * member must pass CheckLoss or CheckLiftLoss and then the password before it is taken. act hands
 * that member's 编号 to ReportLoss with the mode as the lift flag.
 */
#include "TfrmHyUp.h"
#include "app/TDM.h"
#include "framework/widgets/Messages.h"
#include "members/CardStatus.h"
#include <QLineEdit>
#include <QPushButton>

using namespace vt;

TfrmHyUp::TfrmHyUp(TDM &dm, Mode mode, QWidget *parent)
    : MemberActionWindow(dm, QStringLiteral("TfrmHyUp"), QString(), parent), m_mode(mode)
{
    // The loss window's own not-found message replaces the base window's, and it is set before the
    // frame is built.
    m_notFound = kMsgLossNotFound;
    buildFrame(kLossPickCondition, MemberFrame::defaultPanel(), QStringLiteral("会员(卡)编号【F2】:"),
               QStringLiteral("读卡【F3】"), QKeySequence(Qt::Key_F3));
    finish(QString(), QStringLiteral("action"), false, QSize(760, 360), {});
    setMode(mode);
}

void TfrmHyUp::setMode(Mode mode)
{
    m_mode = mode;
    const bool lift = mode == Mode::Lift;
    setWindowTitle(lift ? QStringLiteral("会员挂失恢复") : QStringLiteral("会员挂失"));
    m_action->setText(lift ? QStringLiteral("恢复(&B)") : QStringLiteral("挂失(&U)"));
    // Switching the mode also switches which members the frame lets the operator pick.
    m_frame->setFixedCondition(lift ? kLiftPickCondition : kLossPickCondition);
}

void TfrmHyUp::setEditable(bool editable)
{
    m_action->setDefault(editable);
}

void TfrmHyUp::memberFound(const MemberRow &row)
{
    const OpResult check = m_mode == Mode::Lift ? CheckLiftLoss(row) : CheckLoss(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    // A refused or cancelled password releases the member, so the frame is free for the next
    // lookup.
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    take(row, nullptr);
    m_action->setFocus();
}

void TfrmHyUp::act()
{
    // With no member taken the button does nothing.
    if (!m_frame->hasMember())
        return;
    const bool lift = m_mode == Mode::Lift;
    const OpResult r = ReportLoss(m_dm, m_frame->member().value(QStringLiteral("编号")).toString(), lift);
    if (!r) {
        refuse(r.message);
        return;
    }
    const QString what = lift ? QStringLiteral("挂失恢复") : QStringLiteral("挂失");
    // Yes releases the member and empties the lookup field for the next card; No closes the
    // window.
    if (ui::askYesNo(this, QStringLiteral("%1操作完毕，您是否进行下一个%1操作(Y/N)").arg(what))) {
        release();
        m_frame->memberEdit()->clear();
    } else {
        close();
    }
}
