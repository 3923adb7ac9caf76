/*
 * Funds summary window. The funds kind has a shop choice; the shift kind has the current operator.
 * build lays out the date range, the buttons and one group box per totals group, keeping each
 * value label in m_values by its column name. refresh turns the inputs into a FundsRequest, runs
 * computeFunds into m_totals and writes each item's text into its label. Printing, receipt
 * printing and Excel export take their numbers from m_totals, the last successful refresh, while
 * their headings read the current fields.
 */
#include "TfrmMoney.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "devices/Receipt.h"
#include "framework/Database.h"
#include "framework/ExcelExport.h"
#include "framework/TfrmExcelItem.h"
#include "framework/report/TfrmReportPreview.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "funds/FundsReport.h"
#include "funds/Statistics.h"
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

namespace {

const QString kMsgPeriodEmpty = QStringLiteral("统计期段不能为空，请您重新输入");
const QString kMsgShiftEmpty = QStringLiteral("当班期段不能为空，请您重新输入");

// Only a complete yyyy-MM-dd parses. A partly filled mask gives an invalid date, which refresh
// reports as an empty period.
QDate parseDay(const QLineEdit *e) { return QDate::fromString(e->text().trimmed(), QStringLiteral("yyyy-MM-dd")); }

} // namespace

// Delegates to the kind constructor with the funds kind and sets its own object name.
TfrmMoney::TfrmMoney(TDM &dm, QWidget *parent) : TfrmMoney(dm, Kind::Funds, parent)
{
    setObjectName(QStringLiteral("TfrmMoney"));
}

TfrmMoney::TfrmMoney(TDM &dm, Kind kind, QWidget *parent) : QWidget(parent), m_dm(dm), m_kind(kind)
{
    setWindowTitle(kind == Kind::Shift ? QStringLiteral("交班信息") : QStringLiteral("资金信息汇总"));
    // build reads m_kind, so the kind has to be set first, as the initializer list does.
    build();
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
}

void TfrmMoney::build()
{
    auto *top = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *period = new QGroupBox(m_kind == Kind::Shift ? QStringLiteral("当班期段：") : QStringLiteral("统计期段："), this);
    auto *pl = new QHBoxLayout(period);
    const QString today = dateText(QDate::currentDate());
    m_d1 = new QLineEdit(today, period);
    m_d1->setObjectName(QStringLiteral("d1"));
    m_d2 = new QLineEdit(today, period);
    m_d2->setObjectName(QStringLiteral("d2"));
    for (QLineEdit *e : {m_d1, m_d2}) {
        // The mask takes digits only and shows blanks as '_', so an unfilled field's text never
        // parses as a date.
        e->setInputMask(QStringLiteral("9999-99-99;_"));
        e->setMaximumWidth(110);
    }
    pl->addWidget(new QLabel(QStringLiteral("开始日期："), period));
    pl->addWidget(m_d1);
    pl->addWidget(new QLabel(QStringLiteral("结束日期："), period));
    pl->addWidget(m_d2);
    if (m_kind == Kind::Shift) {
        m_operator = new QLineEdit(m_dm.CurrentOperatorName.trimmed(), period);
        m_operator->setObjectName(QStringLiteral("operator"));
        m_operator->setReadOnly(true);
        m_operator->setFocusPolicy(Qt::NoFocus);
        pl->addWidget(new QLabel(QStringLiteral("操 作 员："), period));
        pl->addWidget(m_operator);
    } else {
        m_shop = new QComboBox(period);
        m_shop->setObjectName(QStringLiteral("shop"));
        try {
            // If the shop list fails to load, only the all-shops choice is offered.
            m_shop->addItems(shopChoices(m_dm.db()));
        } catch (const DbError &) {
            m_shop->addItem(kAllShops);
        }
        m_shop->setMinimumWidth(160);
        pl->addWidget(new QLabel(QStringLiteral("统计店面："), period));
        pl->addWidget(m_shop);
    }
    head->addWidget(period);
    head->addStretch();
    auto *refresh = new QPushButton(QStringLiteral("刷新(&R)"), this);
    refresh->setObjectName(QStringLiteral("refresh"));
    auto *print = new QPushButton(QStringLiteral("打印信息(&P)"), this);
    auto *menu = new QMenu(print);
    menu->addAction(QStringLiteral("普通打印"), this, &TfrmMoney::printReport);
    menu->addAction(QStringLiteral("小票打印"), this, &TfrmMoney::printReceipt);
    print->setMenu(menu);
    auto *excel = new QPushButton(QStringLiteral("导出EXCEL(&O)"), this);
    auto *quit = new QPushButton(QStringLiteral("退出统计(&E)"), this);
    for (QPushButton *b : {refresh, print, excel, quit})
        head->addWidget(b);
    // The lambda calls this->refresh because the local button pointer named refresh hides the
    // member function here.
    connect(refresh, &QPushButton::clicked, this, [this] { this->refresh(); });
    connect(excel, &QPushButton::clicked, this, [this] { exportExcel(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    top->addLayout(head);

    // One group box per group of totals, three columns of boxes.
    struct Box { QString title; QString group; QStringList extra; };
    // Each box title doubles as the item group it shows. The last box has an empty group, so it
    // collects the items whose group is empty.
    const QList<Box> boxes{
        {QStringLiteral("销售信息"), QStringLiteral("销售信息"), {}},
        {QStringLiteral("销售退货"), QStringLiteral("销售退货"), {}},
        {QStringLiteral("销售汇总"), QStringLiteral("销售汇总"), {}},
        {QStringLiteral("进货信息"), QStringLiteral("进货信息"), {}},
        {QStringLiteral("盘点信息"), QStringLiteral("盘点信息"), {}},
        {QStringLiteral("报损信息"), QStringLiteral("报损信息"), {}},
        {QStringLiteral("会员信息"), QStringLiteral("会员信息"), {}},
        {QStringLiteral("日常收支"), QStringLiteral("日常收支"), {}},
        {QStringLiteral("信息总汇"), QString(), {}},
    };
    auto *grid = new QGridLayout;
    // A default FundsTotals is used only to get the item list and the initial label texts.
    const QList<FundsItem> items = fundsItems(FundsTotals{});
    for (int b = 0; b < boxes.size(); ++b) {
        auto *box = new QGroupBox(boxes[b].title, this);
        auto *form = new QGridLayout(box);
        form->setVerticalSpacing(2);
        int row = 0;
        for (const FundsItem &i : items) {
            if (i.group != boxes[b].group)
                continue;
            auto *value = new QLabel(i.text, box);
            value->setObjectName(i.column());
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setMinimumWidth(90);
            value->setFrameShape(QFrame::Panel);
            value->setFrameShadow(QFrame::Sunken);
            form->addWidget(new QLabel(i.name + QStringLiteral("："), box), row, 0);
            form->addWidget(value, row, 1);
            m_values.insert(i.column(), value);
            ++row;
        }
        form->setRowStretch(row, 1);
        // Nine boxes fill a 3×3 grid: box b goes to row b/3, column b%3, so box 7 lands in row 2,
        // column 1.
        grid->addWidget(box, b / 3, b % 3);
    }
    top->addLayout(grid);
    top->addStretch();
    ui::PrepareForm(this);
}

void TfrmMoney::setMode(const QString &mode, const QDate &today)
{
    const QString m = mode.trimmed().toUpper();
    // Case and surrounding spaces are ignored; any unknown or empty mode uses the today wording.
    const QString word = m == QStringLiteral("WEEK")    ? QStringLiteral("本周")
                         : m == QStringLiteral("MONTH") ? QStringLiteral("本月")
                         : m == QStringLiteral("LISU")  ? QStringLiteral("历史")
                                                        : QStringLiteral("今日");
    if (m_kind == Kind::Funds)
        setWindowTitle(word + QStringLiteral("资金信息汇总"));
    const Period p = periodForMode(m, today);
    m_d1->setText(dateText(p.first));
    m_d2->setText(dateText(p.last));
    // Only the history mode lets the dates be edited; every other mode locks them to the computed
    // period.
    const bool editable = m == QStringLiteral("LISU");
    m_d1->setReadOnly(!editable);
    m_d2->setReadOnly(!editable);
    refresh();
}

FundsRequest TfrmMoney::request() const
{
    FundsRequest r;
    r.period = {parseDay(m_d1), parseDay(m_d2)};
    if (m_kind == Kind::Shift) {
        r.operatorName = m_operator->text().trimmed();
        // Shift totals are limited to the operator and turn depositCorrections off. Funds totals
        // filter by the shop number, which is empty for all shops.
        r.depositCorrections = false;
    } else {
        r.shop = shopNumberOf(m_shop->currentText());
    }
    return r;
}

bool TfrmMoney::refresh()
{
    const FundsRequest r = request();
    if (!r.period.first.isValid() || !r.period.last.isValid()) {
        ui::showError(this, m_kind == Kind::Shift ? kMsgShiftEmpty : kMsgPeriodEmpty);
        (r.period.first.isValid() ? m_d2 : m_d1)->setFocus();
        return false;
    }
    QProgressDialog progress(m_kind == Kind::Shift ? QStringLiteral("正在进行当班统计操作,请稍候......")
                                                    : QStringLiteral("正在进行资金汇总操作,请稍候......"),
                             QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    // The busy dialog has no range and is meant to appear only if the computation runs longer than
    // 300 ms.
    progress.setMinimumDuration(300);
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // On error, m_totals keeps its previous value and the labels are left as they were.
        m_totals = computeFunds(m_dm.db(), r);
    } catch (const DbError &e) {
        // The override cursor is restored on both paths before any message box opens.
        QApplication::restoreOverrideCursor();
        ui::showError(this, e.message());
        return false;
    }
    QApplication::restoreOverrideCursor();
    for (const FundsItem &i : fundsItems(m_totals))
        if (QLabel *l = m_values.value(i.column()))
            l->setText(i.text);
    return true;
}

QString TfrmMoney::valueText(const QString &column) const
{
    const QLabel *l = m_values.value(column);
    // An unknown column gives an empty string.
    return l ? l->text() : QString();
}

QString TfrmMoney::periodText() const
{
    return QStringLiteral("(%1：%2 至 %3)")
        .arg(m_kind == Kind::Shift ? QStringLiteral("当班期段") : QStringLiteral("统计期段"), m_d1->text(), m_d2->text());
}

void TfrmMoney::printReport()
{
    const QString sub = periodText() + (m_kind == Kind::Shift ? QStringLiteral("　操作员：") + m_operator->text()
                                                               : QStringLiteral("　") + m_shop->currentText());
    const QList<QVariantList> rows = fundsRows(m_totals);
    // rows is captured by value, so the report keeps the totals as they were when printing began.
    PrintList(this, m_dm.folder().paramDir(), fundsReportLayout(windowTitle(), sub),
              [rows] { return ReportRowSource::fromRows(fundsRowFields(), rows); });
}

void TfrmMoney::printReceipt()
{
    FundsHeading h;
    h.caption = windowTitle();
    h.periodTitle = m_kind == Kind::Shift ? QStringLiteral(">>当班期段:") : QStringLiteral(">>统计期段:");
    h.lines = {{QStringLiteral("开始日期:"), m_d1->text()}, {QStringLiteral("结束日期:"), m_d2->text()}};
    if (m_kind == Kind::Shift)
        h.lines.append({QStringLiteral("操 作 员:"), m_operator->text()});
    else
        h.lines.append({QStringLiteral("统计店面:"), m_shop->currentText()});
    const DeviceSettings devices = DeviceSettings::from(m_dm);
    const OpResult printed = PrintReceipt(devices, fundsReceiptBody(h, m_totals, devices.receiptColumns()));
    // A failure with an empty message is passed over without a message box.
    if (!printed && !printed.message.isEmpty())
        ui::showError(this, printed.message);
}

bool TfrmMoney::exportExcel(const QString &fileName)
{
    FundsRowSource source(m_totals);
    const QString title = windowTitle() + periodText() +
                          (m_kind == Kind::Shift ? QStringLiteral("操作员：") + m_operator->text()
                                                 : QStringLiteral("统计店面：") + m_shop->currentText());
    // With a file name, the export runs directly under the plain window title. Without one, the
    // export dialog gets the longer title with period and shop or operator.
    if (!fileName.isEmpty()) {
        ExcelExportOptions o;
        o.fileName = fileName;
        o.title = windowTitle();
        // Only the ok flag of the export result is returned.
        return ExportToExcel(source, o).ok;
    }
    TfrmExcelItem::ExportRequest req;
    req.title = title;
    return TfrmExcelItem::runExport(this, source, req);
}
