/*
 * Sells a monthly package to a member, or renews one that has not yet ended. Finding a member runs
 * the checks, looks for an open package and calls startPackage, which unlocks the entry fields;
 * release clears everything and locks them again. Two flags steer the signal handlers: m_entering
 * allows recalculation only while a package is being entered, and m_syncing keeps ticks and radio
 * buttons set by code from rewriting the range text. post validates the entry, runs the payment
 * dialog when the total is not zero, calls SellPackage, prints a receipt, opens the drawer and
 * always releases the member afterwards.
 */
#include "TfrmMemBiaoMonth.h"
#include "TfrmMemBiaoMonthJZ.h"
#include "accounts/MonthlyPackages.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "devices/Receipt.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "members/widgets/MemberFrame.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

TfrmMemBiaoMonth::TfrmMemBiaoMonth(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmMemBiaoMonth"));
    setWindowTitle(QStringLiteral("会员包月"));
    // The member picker is limited by kPackagePickCondition and takes over the form's member keys.
    m_frame = new MemberFrame(dm, kPackagePickCondition, this);
    m_frame->installKeys(this);

    auto *oldRow = new QHBoxLayout;
    m_open = new QCheckBox(QStringLiteral("包月会员：上次包月是否结束"), this);
    m_open->setObjectName(QStringLiteral("open"));
    // The tick only shows whether an open package exists; it takes neither clicks nor focus.
    m_open->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_open->setFocusPolicy(Qt::NoFocus);
    m_oldStart = new QLineEdit(this);
    m_oldEnd = new QLineEdit(this);
    oldRow->addWidget(m_open);
    // Both old-package dates are display-only fields filled from the open package.
    for (auto [caption, edit] : {std::pair{QStringLiteral("开始日期:"), m_oldStart}, std::pair{QStringLiteral("结束日期:"), m_oldEnd}}) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setMaximumWidth(120);
        oldRow->addWidget(new QLabel(caption, this));
        oldRow->addWidget(edit);
    }
    oldRow->addStretch();

    auto *box = new QGroupBox(QStringLiteral("包月信息"), this);
    // Read-only line edits in the box get the window background so they look disabled.
    box->setStyleSheet(QStringLiteral("QLineEdit[readOnly=\"true\"] { background: palette(window); }"));
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(8);
    m_range = new QPlainTextEdit(box);
    m_range->setObjectName(QStringLiteral("range"));
    m_range->setReadOnly(true);
    m_range->setMaximumHeight(48);
    grid->addWidget(new QLabel(QStringLiteral("有效范围："), box), 0, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_range, 0, 1, 1, 3);
    m_all = new QRadioButton(kPackageAllServices, box);
    m_all->setObjectName(QStringLiteral("all"));
    m_some = new QRadioButton(QStringLiteral("指定有效类型"), box);
    m_some->setObjectName(QStringLiteral("some"));
    // The group makes the two radio buttons exclusive.
    auto *kinds = new QButtonGroup(this);
    kinds->addButton(m_all);
    kinds->addButton(m_some);
    m_all->setChecked(true);
    m_tickAll = new QPushButton(QStringLiteral("全部选择"), box);
    m_untickAll = new QPushButton(QStringLiteral("全部反选"), box);
    auto *radioRow = new QHBoxLayout;
    radioRow->addWidget(m_all);
    radioRow->addWidget(m_some);
    radioRow->addStretch();
    radioRow->addWidget(m_tickAll);
    radioRow->addWidget(m_untickAll);
    grid->addLayout(radioRow, 1, 1, 1, 3);
    m_list = new QListWidget(box);
    m_list->setObjectName(QStringLiteral("categories"));
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setMaximumHeight(80);
    grid->addWidget(m_list, 2, 1, 1, 3);

    auto field = [&](const QString &caption, const QString &name, int row, int col) {
        auto *edit = new QLineEdit(box);
        edit->setObjectName(name);
        auto *label = new QLabel(caption, box);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1);
        return edit;
    };
    m_months = field(QStringLiteral("包月月数："), QStringLiteral("months"), 3, 0);
    // The validators only restrict the keys: months take digits, amounts take digits and dots, so
    // "1.2.3" can still be typed and is judged later.
    m_months->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_monthly = field(QStringLiteral("单月费用："), QStringLiteral("monthlyFee"), 3, 1);
    m_total = field(QStringLiteral("总 费 用："), QStringLiteral("totalFee"), 4, 0);
    auto *amountKeys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);
    for (QLineEdit *e : {m_months, m_monthly, m_total}) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (e != m_months)
            e->setValidator(amountKeys);
    }
    auto dateField = [&](const QString &caption, const QString &name, int row, int col) {
        auto *edit = new QDateEdit(box);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setDate(QDate::currentDate());
        auto *label = new QLabel(caption, box);
        label->setBuddy(edit);
        grid->addWidget(label, row, col * 2, Qt::AlignRight);
        grid->addWidget(edit, row, col * 2 + 1);
        return edit;
    };
    m_start = dateField(QStringLiteral("开始日期："), QStringLiteral("start"), 4, 1);
    m_end = dateField(QStringLiteral("结束日期："), QStringLiteral("end"), 5, 0);
    m_date = field(QStringLiteral("登记日期："), QStringLiteral("date"), 5, 1);
    m_operator = field(QStringLiteral("操 作 员："), QStringLiteral("operator"), 6, 0);
    for (QLineEdit *e : {m_date, m_operator}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setMinimumWidth(100);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setMinimumWidth(100);
    // Without auto-default, Enter on the form does not fall through to Cancel.
    m_cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(6);
    lay->addWidget(m_frame);
    lay->addLayout(oldRow);
    lay->addWidget(box);
    lay->addStretch();
    lay->addLayout(buttons);

    try {
        // On a database error the list stays empty and the window still opens.
        m_categories = ServiceCategories(dm.db());
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    for (const QString &name : m_categories) {
        auto *item = new QListWidgetItem(name, m_list);
        // Categories are checkable and start ticked, matching the all-services default.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    connect(m_frame, &MemberFrame::memberFound, this, &TfrmMemBiaoMonth::memberFound);
    connect(m_frame, &MemberFrame::memberNotFound, this, [this] {
        ui::showError(this, kMsgMemberNotFound);
        release();
    });
    // Ticks made by the user rebuild the range text; ticks set by code or while no package is
    // entered are ignored.
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        if (!m_syncing && m_entering)
            rangeFromTicks();
    });
    // Choosing the all-services radio ticks every category; choosing the other radio changes
    // nothing by itself.
    connect(m_all, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_syncing && m_entering)
            tickAll(true);
    });
    connect(m_tickAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(m_untickAll, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(m_months, &QLineEdit::textChanged, this, &TfrmMemBiaoMonth::monthsChanged);
    // Changing months or start date both recompute the end date and then the total.
    connect(m_start, &QDateEdit::dateChanged, this, &TfrmMemBiaoMonth::monthsChanged);
    connect(m_monthly, &QLineEdit::textChanged, this, &TfrmMemBiaoMonth::feeChanged);
    connect(m_months, &QLineEdit::returnPressed, this, [this] { m_monthly->setFocus(); m_monthly->selectAll(); });
    connect(m_monthly, &QLineEdit::returnPressed, this, [this] { m_total->setFocus(); m_total->selectAll(); });
    connect(m_total, &QLineEdit::returnPressed, this, [this] {
        if (m_ok->isEnabled())
            m_ok->setFocus();
    });
    connect(m_ok, &QPushButton::clicked, this, &TfrmMemBiaoMonth::post);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);

    // post calls runPayment instead of exec directly, so assigning another function changes how
    // the payment dialog is run and judged.
    runPayment = [](TfrmMemBiaoMonthJZ &d) { return d.exec() == QDialog::Accepted; };
    ui::PrepareForm(this);
    // Starts the window locked with no member, waiting in the member field.
    release();
    resize(780, 640);
}

void TfrmMemBiaoMonth::setEditable(bool editable)
{
    for (QLineEdit *e : {m_months, m_monthly, m_total}) {
        e->setReadOnly(!editable);
        // Read-only fields keep click focus so their text can still be selected.
        e->setFocusPolicy(editable ? Qt::StrongFocus : Qt::ClickFocus);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_list, m_all, m_some, m_tickAll, m_untickAll, m_start, m_end})
        w->setEnabled(editable);
}

void TfrmMemBiaoMonth::showRange(const QString &range)
{
    // m_syncing stays set until the end, so the itemChanged and toggled handlers ignore every
    // change made here.
    m_syncing = true;
    const QStringList ticked = RangeCategories(range, m_categories);
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(ticked.contains(m_list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
    (range.trimmed() == kPackageAllServices ? m_all : m_some)->setChecked(true);
    m_range->setPlainText(range);
    m_syncing = false;
}

void TfrmMemBiaoMonth::rangeFromTicks()
{
    QStringList ticked;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            ticked << m_list->item(i)->text();
    // PackageRange builds the range text from the ticked names against the full category list.
    const QString range = PackageRange(m_categories, ticked);
    m_syncing = true;
    (range == kPackageAllServices ? m_all : m_some)->setChecked(true);
    m_range->setPlainText(range);
    m_syncing = false;
}

void TfrmMemBiaoMonth::tickAll(bool on)
{
    // Does nothing while no package is being entered, so the buttons cannot change a locked form.
    if (!m_entering)
        return;
    m_syncing = true;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    m_syncing = false;
    if (on) {
        // Ticking everything routes through showRange so the radio and the range text match the
        // all-services range.
        showRange(kPackageAllServices);
    } else {
        // Unticking everything leaves the specified-types radio on and an empty range text.
        m_syncing = true;
        m_some->setChecked(true);
        m_range->clear();
        m_syncing = false;
    }
}

void TfrmMemBiaoMonth::monthsChanged()
{
    // Empty or non-numeric months leave the end date and the total as they were.
    if (!m_entering || m_months->text().trimmed().isEmpty())
        return;
    bool ok = false;
    const qint64 months = m_months->text().trimmed().toLongLong(&ok);
    if (!ok)
        return;
    // Checked before the int cast, so a huge typed number cannot overflow into a small month
    // count.
    if (months > kPackageMaxMonths) {
        ui::showError(this, kMsgPackageMonthsTooMany);
        m_months->setFocus();
        m_months->selectAll();
        return;
    }
    // The end date comes from PackageEndDate with the start date and the month count, then the
    // total follows.
    m_end->setDate(PackageEndDate(m_start->date(), int(months)));
    feeChanged();
}

void TfrmMemBiaoMonth::feeChanged()
{
    if (!m_entering)
        return;
    bool ok = false;
    const qint64 months = m_months->text().trimmed().toLongLong(&ok);
    // An empty or unreadable monthly fee leaves the total untouched.
    const auto fee = m_monthly->text().trimmed().isEmpty() ? std::nullopt : PackageAmount(m_monthly->text());
    if (ok && fee)
        m_total->setText(fee->times(double(months)).toString());
}

void TfrmMemBiaoMonth::release()
{
    // m_entering is cleared first so clearing the months and fee fields triggers no recalculation.
    m_entering = false;
    // Zero means the next sale is a new package rather than a renewal.
    m_renewOf = 0;
    m_frame->clearMember();
    m_frame->memberEdit()->clear();
    m_open->setChecked(false);
    m_oldStart->clear();
    m_oldEnd->clear();
    m_months->clear();
    m_monthly->clear();
    m_total->clear();
    m_date->setText(dateText(QDate::currentDate()));
    m_operator->setText(m_dm.CurrentOperatorName.trimmed());
    m_entering = true;   // lets the ticks follow
    // Resets the ticks and the range to all services while the handlers would otherwise be
    // blocked.
    showRange(kPackageAllServices);
    m_entering = false;
    setEditable(false);
    m_ok->setEnabled(false);
    m_frame->focusMemberField();
}

void TfrmMemBiaoMonth::startPackage(const QDate &start, const QString &range)
{
    // Must be set first so the following changes recompute the end date and the total.
    m_entering = true;
    m_start->setDate(start);
    showRange(range);
    // The fee is set before the months, so the recalculation from months 1 gives a total of 0.
    m_monthly->setText(QStringLiteral("0"));
    m_months->setText(QStringLiteral("1"));
    monthsChanged();
    setEditable(true);
    m_ok->setEnabled(true);
    m_months->setFocus();
    m_months->selectAll();
}

void TfrmMemBiaoMonth::memberFound(const MemberRow &row)
{
    // A member refused by CheckPackageMember is shown the reason and released.
    const OpResult check = CheckPackageMember(row);
    if (!check) {
        ui::showError(this, check.message);
        release();
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    // A debt notice is only informative; the sale goes on.
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    std::optional<OpenPackage> open;
    try {
        // Looks for a package still open today for this member number.
        open = FindOpenPackage(m_dm, row.value(QStringLiteral("编号")).toString(), QDate::currentDate());
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        release();
        return;
    }
    m_frame->showMember(row);
    // The member text box is cleared once the member is shown.
    m_frame->memberEdit()->clear();
    if (!open) {
        m_open->setChecked(false);
        m_oldStart->clear();
        m_oldEnd->clear();
        m_renewOf = 0;
        // No open package: a new one starts today covering all services.
        startPackage(QDate::currentDate(), kPackageAllServices);
        return;
    }
    m_open->setChecked(true);
    m_oldStart->setText(dateText(open->start));
    m_oldEnd->setText(dateText(open->end));
    // Declining the renewal lets the member go instead of starting a second, overlapping package.
    if (!ui::askYesNo(this, QStringLiteral("该会员上次包月到现在还没到期，到期时间应是:%1，你是否要进行继费继续包月")
                                .arg(dateText(open->end)))) {
        release();
        return;
    }
    // A renewal starts on the old package's end date and keeps its range, and remembers which
    // package it extends.
    m_renewOf = open->id;
    startPackage(open->end, open->range);
}

void TfrmMemBiaoMonth::post()
{
    // Ignored unless a member is shown and a package is being entered.
    if (!m_frame->hasMember() || !m_entering)
        return;
    PackageRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    req.range = m_range->toPlainText();
    req.months = m_months->text();
    req.monthlyFee = m_monthly->text();
    req.totalFee = m_total->text();
    req.start = m_start->date();
    req.end = m_end->date();
    req.renewOf = m_renewOf;
    // Maps an error's field to the widget to focus; an unknown field focuses nothing.
    auto focus = [this](const QString &field) {
        QWidget *w = field == kPackageFieldMonths ? m_months
                     : field == kPackageFieldFee   ? m_monthly
                     : field == kPackageFieldDates ? static_cast<QWidget *>(m_start)
                                                   : nullptr;
        if (w)
            w->setFocus();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
    };
    const OpResult entry = CheckPackageEntry(req);
    if (!entry) {
        ui::showError(this, entry.message);
        focus(entry.field);
        return;
    }
    const Money monthly = PackageAmount(req.monthlyFee).value_or(Money());
    const Money total = PackageAmount(req.totalFee).value_or(Money());
    // A zero monthly fee or zero total needs confirmation; answering no returns to the fee field.
    if ((monthly.isZero() || total.isZero()) && !ui::askYesNo(this, kMsgPackageZeroFeeAsk)) {
        m_monthly->setFocus();
        m_monthly->selectAll();
        return;
    }
    // The payment dialog runs only for a nonzero total, given the card balance and whether members
    // may owe.
    if (!total.isZero()) {
        TfrmMemBiaoMonthJZ pay(total, Money::fromVariant(m_frame->member().value(QStringLiteral("卡内金额"))),
                               m_dm.params.会员是否允许欠款, this);
        // A cancelled payment keeps the entry so it can be posted again.
        if (!runPayment(pay))
            return;
        req.cash = pay.cash();
        req.card = pay.card();
    }
    const PackageResult r = SellPackage(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        // A member-related failure lets the member go; any other failure focuses the field it
        // names.
        if (r.status.field == kPackageFieldMember)
            release();
        else
            focus(r.status.field);
        return;
    }
    const DeviceSettings devices = DeviceSettings::from(m_dm);
    if (devices.是否有小票机) {
        const OpResult printed = PrintReceipt(devices, PackageReceiptBody(r.record));
        // A print failure with no message is not shown.
        if (!printed && !printed.message.isEmpty())
            ui::showError(this, printed.message);
    }
    // The package is stored whatever the drawer does; the member is let go either way so
    // that the same package cannot be sold twice from this window.
    const OpResult drawer = OpenCashDrawer(devices);
    if (!drawer)
        ui::showError(this, drawer.message.isEmpty() ? kCashDrawerMissing : drawer.message);
    release();
}

void TfrmMemBiaoMonth::closeEvent(QCloseEvent *event)
{
    // Stops the member frame's reading before the window closes.
    m_frame->stopReading();
    QWidget::closeEvent(event);
}
