#include "TfrmMemRePwd.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "framework/widgets/PasswordDialogs.h"
#include "members/CardStatus.h"
#include "members/widgets/MemberFrame.h"
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

TfrmMemRePwd::TfrmMemRePwd(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemRePwd"));
    setWindowTitle(QStringLiteral("修改会员密码"));
    m_frame = new MemberFrame(dm, kCardMemberPickCondition, this, MemberFrame::defaultPanel(),
                              QStringLiteral("会员(卡)编号【F2】:"), QStringLiteral("读卡【F3】"));
    m_frame->installKeys(this, QKeySequence(Qt::Key_F3));

    auto *box = new QGroupBox(QStringLiteral("密码"), this);
    auto *grid = new QGridLayout(box);
    auto field = [&](const QString &caption, const QString &name, int row) {
        auto *label = new QLabel(caption, box);
        QLineEdit *edit = ui::maskedEdit(box, name, ui::MaskChar::Platform);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_old = field(QStringLiteral("原 密 码:"), QStringLiteral("oldPassword"), 0);
    m_new = field(QStringLiteral("新 密 码:"), QStringLiteral("newPassword"), 1);
    m_confirm = field(QStringLiteral("确认密码:"), QStringLiteral("confirmPassword"), 2);
    grid->setColumnStretch(2, 1);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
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
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemRePwd::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgMemberNotFound); });
    connect(m_old, &QLineEdit::returnPressed, this, [this] { m_new->setFocus(); });
    connect(m_new, &QLineEdit::returnPressed, this, [this] { m_confirm->setFocus(); });
    connect(m_confirm, &QLineEdit::returnPressed, this, [this] {
        if (m_ok->isEnabled())
            m_ok->setFocus();
    });
    connect(m_ok, &QPushButton::clicked, this, &TfrmMemRePwd::change);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    setEditable(false);
    m_ok->setEnabled(false);
    resize(760, 440);
    m_frame->focusMemberField();
}

void TfrmMemRePwd::setEditable(bool editable)
{
    for (QLineEdit *e : {m_old, m_new, m_confirm}) {
        if (!editable)
            e->clear();
        e->setReadOnly(!editable);
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void TfrmMemRePwd::refuse(const QString &message)
{
    ui::showError(this, message);
    release();
}

void TfrmMemRePwd::release()
{
    m_frame->clearMember();
    m_ok->setEnabled(false);
    setEditable(false);
    m_frame->focusMemberField();
}

void TfrmMemRePwd::memberFound(const MemberRow &row)
{
    const OpResult check = CheckPasswordChange(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    m_frame->showMember(row);
    m_frame->memberEdit()->clear();
    setEditable(true);
    m_ok->setEnabled(true);
    m_old->setFocus();
}

void TfrmMemRePwd::change()
{
    if (!m_frame->hasMember())
        return;
    if (m_new->text().trimmed().isEmpty() && !ui::askYesNo(this, kMsgPasswordEmptyAsk)) {
        m_new->setFocus();
        return;
    }
    PasswordChange c;
    c.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    c.oldPassword = m_old->text();
    c.newPassword = m_new->text();
    c.confirmation = m_confirm->text();
    const OpResult r = ChangeMemberPassword(m_dm, c);
    if (!r) {
        ui::showError(this, r.message);
        QLineEdit *focus = r.field == kCardFieldOldPassword ? m_old : r.field == kCardFieldNewPassword ? m_new : nullptr;
        if (focus) {
            focus->setFocus();
            focus->selectAll();
        } else {
            release();
        }
        return;
    }
    release();
    ui::showInfo(this, kMsgPasswordDone);
}

void TfrmMemRePwd::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
