#include "TfrmMemHZ.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "devices/Receipt.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include <QCloseEvent>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

using namespace vt;

namespace {
const QString kZero = QStringLiteral("0.00");
}

TfrmMemHZ::TfrmMemHZ(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemHZ"));
    setWindowTitle(QStringLiteral("会员充值"));

    m_frame = new MemberFrame(dm, kTopUpPickCondition, this);
    m_frame->installKeys(this);

    auto *box = new QGroupBox(QStringLiteral("充值信息"), this);
    // Read-only fields look like the member panel, so what can be typed stands out.
    box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto field = [&](const QString &caption, const QString &name, int row, int col, bool readOnly) {
        auto *label = new QLabel(caption, box);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setReadOnly(readOnly);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1);
        return edit;
    };
    m_balance = field(QStringLiteral("卡内余额:"), QStringLiteral("balance"), 0, 0, true);
    m_amount = field(QStringLiteral("充值金额:"), QStringLiteral("amount"), 0, 1, true);
    m_gift = field(QStringLiteral("赠送金额:"), QStringLiteral("gift"), 1, 0, true);
    m_total = field(QStringLiteral("实充总额:"), QStringLiteral("total"), 1, 1, true);
    m_date = field(QStringLiteral("充值日期:"), QStringLiteral("date"), 2, 0, true);
    m_operator = field(QStringLiteral("操 作 员:"), QStringLiteral("operator"), 2, 1, true);
    auto *remarkLabel = new QLabel(QStringLiteral("备　　注:"), box);
    m_remark = new QLineEdit(box);
    m_remark->setObjectName(QStringLiteral("remark"));
    remarkLabel->setBuddy(m_remark);
    grid->addWidget(remarkLabel, 3, 0, Qt::AlignRight);
    grid->addWidget(m_remark, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Keys limited to digits, "-" and "."; what they make is checked when topping up.
    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    for (QLineEdit *e : {m_balance, m_amount, m_gift, m_total}) {
        e->setValidator(amountKeys);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(kZero);
    }
    QFont big = m_amount->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    m_amount->setFont(big);
    m_total->setFont(big);
    m_date->setText(dateText(QDate::currentDate()));
    m_operator->setText(dm.CurrentOperatorName.trimmed());

    m_topUp = new QPushButton(QStringLiteral("充值(&O)"), this);
    m_topUp->setObjectName(QStringLiteral("topUp"));
    m_topUp->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    m_posted = new QLabel(this);
    m_posted->setObjectName(QStringLiteral("posted"));
    m_posted->setStyleSheet(QStringLiteral("color: #1f6f3a;"));
    m_posted->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_posted, 1);
    buttons->addWidget(m_topUp);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(8);
    lay->addWidget(m_frame);
    lay->addWidget(box);
    lay->addStretch();
    lay->addLayout(buttons);

    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemHZ::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgMemberNotFound); });
    connect(m_amount, &QLineEdit::textChanged, this, &TfrmMemHZ::updateTotal);
    connect(m_gift, &QLineEdit::textChanged, this, &TfrmMemHZ::updateTotal);
    // Enter walks amount → gift → remark → 充值(&O).
    connect(m_amount, &QLineEdit::returnPressed, this, [this] {
        (m_gift->isReadOnly() ? m_remark : m_gift)->setFocus();
    });
    connect(m_gift, &QLineEdit::returnPressed, this, [this] { m_remark->setFocus(); });
    connect(m_remark, &QLineEdit::returnPressed, this, [this] {
        if (m_topUp->isEnabled())
            m_topUp->setFocus();
    });
    connect(m_topUp, &QPushButton::clicked, this, &TfrmMemHZ::topUp);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(m_frame->memberEdit(), m_amount);
    setTabOrder(m_amount, m_gift);
    setTabOrder(m_gift, m_remark);
    setTabOrder(m_remark, m_topUp);
    setTabOrder(m_topUp, m_cancel);
    ui::PrepareForm(this);
    setAmountsEditable(false);
    m_topUp->setEnabled(false);
    resize(760, 440);
    m_frame->focusMemberField();
}

void TfrmMemHZ::setAmountsEditable(bool editable)
{
    m_amount->setReadOnly(!editable);
    m_gift->setReadOnly(!(editable && m_dm.params.储值卡会员是否享受冲值增值优惠));
    for (QLineEdit *e : {m_amount, m_gift}) {
        e->setFocusPolicy(e->isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
        e->style()->unpolish(e);   // the read-only look follows the property
        e->style()->polish(e);
    }
}

void TfrmMemHZ::refuse(const QString &message)
{
    m_posted->clear();
    ui::showError(this, message);
    m_frame->clearMember();
    m_topUp->setEnabled(false);
    setAmountsEditable(false);
    m_frame->focusMemberField();
}

void TfrmMemHZ::memberFound(const MemberRow &row)
{
    m_posted->clear();
    const OpResult check = CheckTopUpMember(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    m_frame->showMember(row);
    m_balance->setText(Money::fromVariant(row.value(QStringLiteral("卡内金额"))).toString());
    setAmountsEditable(true);
    m_topUp->setEnabled(true);
    m_frame->memberEdit()->clear();
    m_amount->setFocus();
    m_amount->selectAll();
}

void TfrmMemHZ::updateTotal()
{
    if (m_amount->text().trimmed().isEmpty() || m_gift->text().trimmed().isEmpty())
        return;
    const auto amount = Money::parse(m_amount->text());
    const auto gift = Money::parse(m_gift->text());
    if (amount && gift)
        m_total->setText((*amount + *gift).toString());
}

void TfrmMemHZ::topUp()
{
    if (!m_frame->hasMember())
        return;
    TopUpRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.amount = m_amount->text();
    req.gift = m_gift->text();
    req.remark = m_remark->text();
    const TopUpResult r = TopUp(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        if (r.status.field == kTopUpFieldAmount) {
            m_amount->setFocus();
            m_amount->selectAll();
        } else if (r.status.field == kTopUpFieldGift) {
            m_gift->setFocus();
            m_gift->selectAll();
        } else if (r.status.field == kTopUpFieldMember) {
            // The member changed since it was accepted (another till cancelled the card…).
            m_frame->clearMember();
            m_topUp->setEnabled(false);
            setAmountsEditable(false);
            m_frame->focusMemberField();
        }
        return;
    }
    // The top-up is stored; receipt and drawer failures are reported and change nothing.
    const DeviceSettings devices = DeviceSettings::from(m_dm);
    if (devices.是否有小票机 && m_dm.params.会员充值时打印小票) {
        const OpResult printed = PrintReceipt(devices, TopUpReceiptBody(r.record));
        if (!printed && !printed.message.isEmpty())
            ui::showError(this, printed.message);
    }
    const OpResult drawer = OpenCashDrawer(devices);
    if (!drawer)
        ui::showError(this, drawer.message.isEmpty() ? kCashDrawerMissing : drawer.message);
    reset();
    // The panel is empty again; the cashier still sees what was posted.
    const TopUpRecord &p = r.record;
    m_posted->setText(QStringLiteral("已充值：%1 %2　充值金额 %3　赠送金额 %4　卡内余额 %5")
                          .arg(p.number.trimmed(), p.name.trimmed(), p.amount.toString(), p.gift.toString(),
                               p.balanceAfter().toString()));
}

void TfrmMemHZ::reset()
{
    m_frame->clearMember();
    m_frame->memberEdit()->clear();
    m_remark->clear();
    m_balance->setText(kZero);
    m_amount->setText(kZero);
    m_gift->setText(kZero);
    m_total->setText(kZero);
    setAmountsEditable(false);
    m_topUp->setEnabled(false);
    m_frame->focusMemberField();
}

void TfrmMemHZ::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
