#include "TfrmMemYa.h"
#include "accounts/Deposits.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "devices/Receipt.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/CardStatus.h"
#include "members/widgets/MemberFrame.h"
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

using namespace vt;

TfrmMemYa::TfrmMemYa(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemYa"));
    setWindowTitle(QStringLiteral("会员办卡押金管理"));
    m_frame = new MemberFrame(dm, kCardMemberPickCondition, this);
    m_frame->installKeys(this);

    auto *box = new QGroupBox(QStringLiteral("押金信息"), this);
    box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    auto label = [&](const QString &caption, int row, int col) {
        auto *l = new QLabel(caption, box);
        grid->addWidget(l, row, col, Qt::AlignRight);
        return l;
    };
    m_date = new QLineEdit(dateText(QDate::currentDate()), box);
    m_date->setObjectName(QStringLiteral("date"));
    m_operator = new QLineEdit(dm.CurrentOperatorName.trimmed(), box);
    m_operator->setObjectName(QStringLiteral("operator"));
    for (QLineEdit *e : {m_date, m_operator}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    label(QStringLiteral("处理日期:"), 0, 0)->setBuddy(m_date);
    grid->addWidget(m_date, 0, 1);
    label(QStringLiteral("操 作 员:"), 0, 2)->setBuddy(m_operator);
    grid->addWidget(m_operator, 0, 3);

    m_return = new QRadioButton(kDepositReturn, box);
    m_return->setObjectName(QStringLiteral("giveBack"));
    m_pay = new QRadioButton(kDepositPay, box);
    m_pay->setObjectName(QStringLiteral("pay"));
    m_pay->setChecked(true);
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_return);
    kinds->addButton(m_pay);
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(m_return);
    kindRow->addWidget(m_pay);
    kindRow->addStretch();
    label(QStringLiteral("押金处理:"), 1, 0);
    grid->addLayout(kindRow, 1, 1);

    m_amount = new QLineEdit(QStringLiteral("0"), box);
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this));
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(m_amount, 1);
    amountRow->addWidget(new QLabel(QStringLiteral("元"), box));
    label(QStringLiteral("金　　额:"), 1, 2)->setBuddy(m_amount);
    grid->addLayout(amountRow, 1, 3);
    m_remark = new QLineEdit(box);
    m_remark->setObjectName(QStringLiteral("remark"));
    label(QStringLiteral("备　　注:"), 2, 0)->setBuddy(m_remark);
    grid->addWidget(m_remark, 2, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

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
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemYa::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgMemberNotFound); });
    connect(m_return, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            fillReturn();
    });
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { m_remark->setFocus(); });
    connect(m_remark, &QLineEdit::returnPressed, this, [this] {
        if (m_ok->isEnabled())
            m_ok->setFocus();
    });
    connect(m_ok, &QPushButton::clicked, this, &TfrmMemYa::post);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    setEditable(false);
    m_ok->setEnabled(false);
    resize(760, 460);
    m_frame->focusMemberField();
}

void TfrmMemYa::setEditable(bool editable)
{
    for (QLineEdit *e : {m_amount, m_remark}) {
        e->setReadOnly(!editable);
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
}

void TfrmMemYa::fillReturn()
{
    if (!m_frame->hasMember())
        return;
    const Money held = Money::fromVariant(m_frame->member().value(QStringLiteral("办卡押金")));
    if (!held.isZero())
        m_amount->setText(held.toString());
}

void TfrmMemYa::refuse(const QString &message)
{
    ui::showError(this, message);
    release();
}

void TfrmMemYa::release()
{
    m_frame->clearMember();
    m_ok->setEnabled(false);
    setEditable(false);
    m_frame->focusMemberField();
}

void TfrmMemYa::memberFound(const MemberRow &row)
{
    if (!m_frame->askPassword(row)) {
        release();
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    m_frame->showMember(row);
    setEditable(true);
    m_ok->setEnabled(true);
    m_amount->setText(QStringLiteral("0"));
    const bool held = Money::fromVariant(row.value(QStringLiteral("办卡押金"))) > Money();
    if (held && m_return->isChecked())
        fillReturn();
    (held ? m_return : m_pay)->setChecked(true);
    m_amount->setFocus();
    m_amount->selectAll();
}

void TfrmMemYa::post()
{
    if (!m_frame->hasMember())
        return;
    DepositRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.giveBack = m_return->isChecked();
    req.amount = m_amount->text();
    req.remark = m_remark->text();
    const DepositResult r = MoveDeposit(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        if (r.status.field == kDepositFieldAmount) {
            m_amount->setFocus();
            m_amount->selectAll();
        } else if (r.status.field == kDepositFieldMember) {
            release();
        }
        return;
    }
    // What was stored, in shortest form with its sign.
    m_amount->setText(QString::number(r.record.amount.toDouble(), 'g', 15));
    const DeviceSettings devices = DeviceSettings::from(m_dm);
    if (devices.是否有小票机) {
        const OpResult printed = PrintReceipt(devices, DepositReceiptBody(r.record));
        if (!printed && !printed.message.isEmpty())
            ui::showError(this, printed.message);
    }
    ui::showInfo(this, QStringLiteral("操作完成"));
    release();
    m_amount->setText(QStringLiteral("0"));
    m_remark->clear();
    m_frame->memberEdit()->clear();
}

void TfrmMemYa::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
