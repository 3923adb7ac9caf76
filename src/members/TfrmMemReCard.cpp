#include "TfrmMemReCard.h"
#include "app/TDM.h"
#include "framework/Dialect.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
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
#include <QStyle>
#include <QVBoxLayout>

using namespace vt;

TfrmMemReCard::TfrmMemReCard(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemReCard"));
    setWindowTitle(QStringLiteral("会员换卡"));
    m_frame = new MemberFrame(dm, kCardMemberPickCondition, this, MemberFrame::defaultPanel(),
                              QStringLiteral("会员(卡)编号【F2】:"), QStringLiteral("读卡【F3】"));
    m_frame->installKeys(this, QKeySequence(Qt::Key_F3));

    auto *box = new QGroupBox(QStringLiteral("换卡信息"), this);
    box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    auto field = [&](const QString &caption, const QString &name, int row, int col, int span = 1) {
        auto *label = new QLabel(caption, box);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1, 1, span);
        return edit;
    };
    m_date = field(QStringLiteral("换卡日期:"), QStringLiteral("date"), 0, 0);
    m_operator = field(QStringLiteral("操 作 员:"), QStringLiteral("operator"), 0, 1);
    m_newCard = field(QStringLiteral("新 卡 号:"), QStringLiteral("newCard"), 1, 0);
    m_remark = field(QStringLiteral("备　　注:"), QStringLiteral("remark"), 2, 0, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    m_date->setText(dateText(QDate::currentDate()));
    m_date->setInputMask(QStringLiteral("9999-99-99;_"));
    m_operator->setText(dm.CurrentOperatorName.trimmed());
    m_operator->setReadOnly(true);
    m_operator->setFocusPolicy(Qt::NoFocus);

    m_action = new QPushButton(QStringLiteral("换卡(&O)"), this);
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
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemReCard::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgMemberNotFound); });
    // A scanned or swiped card ends with Enter: it moves on to the remark.
    connect(m_newCard, &QLineEdit::returnPressed, this, [this] { m_remark->setFocus(); });
    connect(m_remark, &QLineEdit::returnPressed, this, [this] {
        if (m_action->isEnabled())
            m_action->setFocus();
    });
    connect(m_action, &QPushButton::clicked, this, &TfrmMemReCard::act);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    setEditable(false);
    m_action->setEnabled(false);
    resize(760, 440);
    m_frame->focusMemberField();
}

void TfrmMemReCard::setEditable(bool editable)
{
    for (QLineEdit *e : {m_newCard, m_remark}) {
        e->setReadOnly(!editable);
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
}

void TfrmMemReCard::refuse(const QString &message)
{
    ui::showError(this, message);
    release();
}

void TfrmMemReCard::release()
{
    m_frame->clearMember();
    m_action->setEnabled(false);
    setEditable(false);
    m_frame->focusMemberField();
}

void TfrmMemReCard::memberFound(const MemberRow &row)
{
    const OpResult check = CheckReplaceCard(row);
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
    setEditable(true);
    m_newCard->setFocus();
    m_newCard->selectAll();
}

void TfrmMemReCard::act()
{
    if (!m_frame->hasMember())
        return;
    ReplaceCardRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.newCard = m_newCard->text();
    req.remark = m_remark->text();
    req.date = QDate::fromString(m_date->text(), QStringLiteral("yyyy-MM-dd"));
    const OpResult r = ReplaceCard(m_dm, req);
    if (!r) {
        ui::showError(this, r.message);
        if (r.field == kCardFieldNewCard) {
            m_newCard->setFocus();
            m_newCard->selectAll();
        } else if (r.field == kCardFieldDate) {
            m_date->setFocus();
        } else if (r.field == kCardFieldMember) {
            release();
        }
        return;
    }
    ui::showInfo(this, QStringLiteral("操作完成"));
    m_newCard->clear();
    m_remark->clear();
    release();
}

void TfrmMemReCard::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
