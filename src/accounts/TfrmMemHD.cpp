#include "TfrmMemHD.h"
#include "accounts/CountTopUp.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "devices/Receipt.h"
#include "framework/Dialect.h"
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
#include <QStyle>
#include <QVBoxLayout>

using namespace vt;

namespace {
const QString kZero = QStringLiteral("0");
}

TfrmMemHD::TfrmMemHD(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemHD"));
    setWindowTitle(QStringLiteral("会员充次"));
    m_frame = new MemberFrame(dm, kCountTopUpPickCondition, this);
    m_frame->installKeys(this);

    auto *box = new QGroupBox(QStringLiteral("充次信息"), this);
    box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    auto field = [&](const QString &caption, const QString &name, int row, int col) {
        auto *label = new QLabel(caption, box);
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1);
        return edit;
    };
    m_left = field(QStringLiteral("卡内余次:"), QStringLiteral("left"), 0, 0);
    m_counts = field(QStringLiteral("充次次数:"), QStringLiteral("counts"), 0, 1);
    m_gift = field(QStringLiteral("赠送次数:"), QStringLiteral("gift"), 1, 0);
    m_credited = field(QStringLiteral("实充次数:"), QStringLiteral("credited"), 1, 1);
    m_amount = field(QStringLiteral("充次金额:"), QStringLiteral("amount"), 2, 0);
    m_date = field(QStringLiteral("充次日期:"), QStringLiteral("date"), 2, 1);
    m_operator = field(QStringLiteral("操 作 员:"), QStringLiteral("operator"), 3, 0);
    auto *remarkLabel = new QLabel(QStringLiteral("备　　注:"), box);
    m_remark = new QLineEdit(box);
    m_remark->setObjectName(QStringLiteral("remark"));
    remarkLabel->setBuddy(m_remark);
    grid->addWidget(remarkLabel, 4, 0, Qt::AlignRight);
    grid->addWidget(m_remark, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    for (QLineEdit *e : {m_left, m_counts, m_gift, m_credited, m_amount}) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(kZero);
    }
    m_amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this));
    m_date->setText(dateText(QDate::currentDate()));
    m_operator->setText(dm.CurrentOperatorName.trimmed());
    for (QLineEdit *e : {m_left, m_date, m_operator})
        e->setFocusPolicy(Qt::NoFocus);

    m_ok = new QPushButton(QStringLiteral("充次(&O)"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    m_cancel->setAutoDefault(false);
    m_posted = new QLabel(this);
    m_posted->setObjectName(QStringLiteral("posted"));
    m_posted->setStyleSheet(QStringLiteral("color: #1f6f3a;"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_posted, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(8);
    lay->addWidget(m_frame);
    lay->addWidget(box);
    lay->addStretch();
    lay->addLayout(buttons);

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemHD::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] { refuse(kMsgMemberNotFound); });
    for (QLineEdit *e : {m_counts, m_gift}) {
        connect(e, &QLineEdit::textEdited, this, &TfrmMemHD::updateTotal);
        connect(e, &QLineEdit::editingFinished, this, &TfrmMemHD::updateTotal);
    }
    // Enter walks 充次次数 → 赠送次数 → 实充次数 → 充次金额 → 备注 → 充次(&O).
    connect(m_counts, &QLineEdit::returnPressed, this, [this] { (m_gift->isReadOnly() ? m_credited : m_gift)->setFocus(); });
    connect(m_gift, &QLineEdit::returnPressed, this, [this] { m_credited->setFocus(); });
    connect(m_credited, &QLineEdit::returnPressed, this, [this] { m_amount->setFocus(); });
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { m_remark->setFocus(); });
    connect(m_remark, &QLineEdit::returnPressed, this, [this] {
        if (m_ok->isEnabled())
            m_ok->setFocus();
    });
    connect(m_ok, &QPushButton::clicked, this, &TfrmMemHD::post);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    ui::PrepareForm(this);
    setEditable(false);
    m_ok->setEnabled(false);
    resize(760, 460);
    m_frame->focusMemberField();
}

void TfrmMemHD::setEditable(bool editable)
{
    for (QLineEdit *e : {m_counts, m_credited, m_amount})
        e->setReadOnly(!editable);
    m_gift->setReadOnly(!(editable && m_dm.params.计次卡会员是否享受冲次增次优惠));
    for (QLineEdit *e : {m_counts, m_gift, m_credited, m_amount}) {
        e->setFocusPolicy(e->isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
        e->style()->unpolish(e);
        e->style()->polish(e);
    }
}

void TfrmMemHD::updateTotal()
{
    const QString total = CountTotalText(m_counts->text(), m_gift->text());
    if (!total.isEmpty())
        m_credited->setText(total);
}

void TfrmMemHD::refuse(const QString &message)
{
    m_posted->clear();
    ui::showError(this, message);
    m_frame->clearMember();
    m_ok->setEnabled(false);
    setEditable(false);
    m_frame->focusMemberField();
}

void TfrmMemHD::memberFound(const MemberRow &row)
{
    m_posted->clear();
    const OpResult check = CheckCountTopUpMember(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    m_frame->showMember(row);
    m_left->setText(ShortNumber(row.value(QStringLiteral("卡内次数")).toDouble()));
    setEditable(true);
    m_ok->setEnabled(true);
    m_frame->memberEdit()->clear();
    m_counts->setFocus();
    m_counts->selectAll();
}

void TfrmMemHD::post()
{
    if (!m_frame->hasMember())
        return;
    CountTopUpRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.counts = m_counts->text();
    req.gift = m_gift->text();
    req.credited = m_credited->text();
    req.amount = m_amount->text();
    req.remark = m_remark->text();
    const CountTopUpResult r = CountTopUp(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        QLineEdit *focus = r.status.field == kCountFieldCounts     ? m_counts
                           : r.status.field == kCountFieldGift     ? m_gift
                           : r.status.field == kCountFieldCredited ? m_credited
                           : r.status.field == kCountFieldAmount   ? m_amount
                                                                   : nullptr;
        if (focus) {
            focus->setFocus();
            focus->selectAll();
        } else if (r.status.field == kCountFieldMember) {
            reset();
        }
        return;
    }
    const DeviceSettings devices = DeviceSettings::from(m_dm);
    if (devices.是否有小票机 && m_dm.params.会员充值时打印小票) {
        const OpResult printed = PrintReceipt(devices, CountTopUpReceiptBody(r.record));
        if (!printed && !printed.message.isEmpty())
            ui::showError(this, printed.message);
    }
    // The uses are stored whatever the drawer does: the window lets the member go either
    // way, so the same top-up cannot be posted twice.
    const OpResult drawer = OpenCashDrawer(devices);
    if (!drawer)
        ui::showError(this, drawer.message.isEmpty() ? kCashDrawerMissing : drawer.message);
    reset();
    const CountTopUpRecord &p = r.record;
    m_posted->setText(QStringLiteral("已充次：%1 %2　实充次数 %3　充次金额 %4　现有总次 %5")
                          .arg(p.number, p.name, QString::number(p.credited), p.amount.toString(), ShortNumber(p.after())));
}

void TfrmMemHD::reset()
{
    m_frame->clearMember();
    m_frame->memberEdit()->clear();
    m_remark->clear();
    for (QLineEdit *e : {m_left, m_counts, m_gift, m_credited, m_amount})
        e->setText(kZero);
    setEditable(false);
    m_ok->setEnabled(false);
    m_frame->focusMemberField();
}

void TfrmMemHD::closeEvent(QCloseEvent *event)
{
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
