#include "TfrmHyUp.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/CardStatus.h"
#include "members/widgets/MemberFrame.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

TfrmHyUp::TfrmHyUp(TDM &dm, Mode mode, QWidget *parent) : QWidget(parent), m_dm(dm), m_mode(mode)
{
    setObjectName(QStringLiteral("TfrmHyUp"));
    m_frame = new MemberFrame(dm, kLossPickCondition, this, MemberFrame::defaultPanel(),
                              QStringLiteral("会员(卡)编号【F2】:"), QStringLiteral("读卡【F3】"));
    m_frame->installKeys(this, QKeySequence(Qt::Key_F3));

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
    lay->addStretch();
    lay->addLayout(buttons);

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmHyUp::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgLossNotFound); });
    connect(m_action, &QPushButton::clicked, this, &TfrmHyUp::act);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    setMode(mode);
    m_action->setEnabled(false);
    resize(760, 360);
    m_frame->focusMemberField();
}

void TfrmHyUp::setMode(Mode mode)
{
    m_mode = mode;
    const bool lift = mode == Mode::Lift;
    setWindowTitle(lift ? QStringLiteral("会员挂失恢复") : QStringLiteral("会员挂失"));
    m_action->setText(lift ? QStringLiteral("恢复(&B)") : QStringLiteral("挂失(&U)"));
    m_frame->setFixedCondition(lift ? kLiftPickCondition : kLossPickCondition);
}

void TfrmHyUp::refuse(const QString &message)
{
    ui::showError(this, message);
    release();
}

void TfrmHyUp::release()
{
    m_frame->clearMember();
    m_action->setEnabled(false);
    m_action->setDefault(false);
    m_frame->focusMemberField();
}

void TfrmHyUp::memberFound(const MemberRow &row)
{
    const OpResult check = m_mode == Mode::Lift ? CheckLiftLoss(row) : CheckLoss(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    m_frame->showMember(row);
    m_action->setEnabled(true);
    m_action->setDefault(true);
    m_action->setFocus();
}

void TfrmHyUp::act()
{
    if (!m_frame->hasMember())
        return;
    const bool lift = m_mode == Mode::Lift;
    const OpResult r = ReportLoss(m_dm, m_frame->member().value(QStringLiteral("编号")).toString(), lift);
    if (!r) {
        refuse(r.message);
        return;
    }
    const QString what = lift ? QStringLiteral("挂失恢复") : QStringLiteral("挂失");
    if (ui::askYesNo(this, QStringLiteral("%1操作完毕，您是否进行下一个%1操作(Y/N)").arg(what))) {
        release();
        m_frame->memberEdit()->clear();
    } else {
        close();
    }
}

void TfrmHyUp::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
