/*
 * Ranks goods, goods classes, members or member classes by amount or quantity over a date range.
 * The results appear as a numbered table and as bar and pie charts of the first ten. Four
 * subclasses share this widget; each passes only a RankKind and sets an object name. The kind
 * picks the title, the column captions and what computeRanking ranks. setMode sets the tab
 * captions and the period, and refresh reloads m_rows and redraws the table and charts. print and
 * exportExcel reuse m_rows as they were last loaded, so they reflect the last successful refresh.
 */
#include "TfrmSortBase.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/TfrmExcelItem.h"
#include "framework/report/TfrmReportPreview.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

using namespace vt;

namespace {

QString titleOf(RankKind kind)
{
    // MemberClass breaks out to the final return, which also covers any value outside the enum.
    switch (kind) {
    case RankKind::Goods: return QStringLiteral("销售统计排行信息");
    case RankKind::GoodsClass: return QStringLiteral("商品分类销售统计排行信息");
    case RankKind::Member: return QStringLiteral("会员购买统计排行信息");
    case RankKind::MemberClass: break;
    }
    return QStringLiteral("会员分类购买统计排行信息");
}

// The ranking's rows as a worksheet.
class RankSource : public ExcelRowSource {
public:
    // Captions and rows are held in value members, so this source keeps its own lists.
    RankSource(const RankCaptions &c, const QList<RankRow> &rows) : m_c(c), m_rows(rows) {}
    QList<ExcelColumn> columns() override
    {
        return {{QStringLiteral("名次"), {}, ExcelKind::Integer}, {m_c.group, {}, ExcelKind::Text},
                {m_c.quantity, {}, ExcelKind::Number}, {m_c.amount, {}, ExcelKind::Money}};
    }
    // start rewinds to before the first row, so next() must be called before value(), and each
    // export starts again from row 0.
    bool start(QString *) override { m_at = -1; return true; }
    bool next() override { return ++m_at < m_rows.size(); }
    QVariant value(int column) const override
    {
        const RankRow &r = m_rows[m_at];
        switch (column) {
        // The rank is the 1-based position, matching the table's 名次 column.
        case 0: return m_at + 1;
        case 1: return r.group;
        case 2: return r.quantity;
        // Column 3, and any higher index, returns the amount as a double for the Money column.
        default: return r.amount.toDouble();
        }
    }
    qint64 sizeHint() override { return m_rows.size(); }
private:
    RankCaptions m_c;
    QList<RankRow> m_rows;
    int m_at = -1;
};

} // namespace

TfrmSortBase::TfrmSortBase(TDM &dm, RankKind kind, QWidget *parent) : QWidget(parent), m_dm(dm), m_kind(kind)
{
    m_title = titleOf(kind);
    setWindowTitle(m_title);
    const RankCaptions caps = rankCaptions(kind);
    // The sales kinds label the radio buttons with 销售 and the member kinds with 购买.
    const bool sales = kind == RankKind::Goods || kind == RankKind::GoodsClass;
    auto *top = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    const QString today = dateText(QDate::currentDate());
    m_d1 = new QLineEdit(today, this);
    m_d1->setObjectName(QStringLiteral("d1"));
    m_d2 = new QLineEdit(today, this);
    m_d2->setObjectName(QStringLiteral("d2"));
    for (QLineEdit *e : {m_d1, m_d2}) {
        e->setInputMask(QStringLiteral("9999-99-99;_"));
        e->setMaximumWidth(110);
    }
    head->addWidget(new QLabel(QStringLiteral("时 间 段："), this));
    head->addWidget(m_d1);
    head->addWidget(new QLabel(QStringLiteral("-"), this));
    head->addWidget(m_d2);
    head->addSpacing(16);
    head->addWidget(new QLabel(QStringLiteral("排列依据："), this));
    m_byAmount = new QRadioButton(sales ? QStringLiteral("销售金额【F2】") : QStringLiteral("购买金额【F2】"), this);
    m_byQuantity = new QRadioButton(sales ? QStringLiteral("销售数量【F3】") : QStringLiteral("购买数量【F3】"), this);
    m_byAmount->setChecked(true);
    head->addWidget(m_byAmount);
    head->addWidget(m_byQuantity);
    head->addStretch();
    auto *refresh = new QPushButton(QStringLiteral("刷新【F4】"), this);
    auto *print = new QPushButton(QStringLiteral(" 打  印 【F5】"), this);
    auto *excel = new QPushButton(QStringLiteral("导出EXCEL【F6】"), this);
    auto *quit = new QPushButton(QStringLiteral(" 退  出【Esc】"), this);
    for (QPushButton *b : {refresh, print, excel, quit})
        head->addWidget(b);
    top->addLayout(head);
    connect(refresh, &QPushButton::clicked, this, [this] { this->refresh(); });
    connect(print, &QPushButton::clicked, this, &TfrmSortBase::print);
    connect(excel, &QPushButton::clicked, this, [this] { exportExcel(); });
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    // Only m_byAmount's toggled is connected. Both buttons share a parent and are auto-exclusive,
    // so checking either one toggles m_byAmount and triggers a single refresh.
    connect(m_byAmount, &QRadioButton::toggled, this, [this](bool) {
        // The refresh is skipped while either date field holds nothing but dashes and spaces.
        if (!m_d1->text().remove(QLatin1Char('-')).trimmed().isEmpty() &&
            !m_d2->text().remove(QLatin1Char('-')).trimmed().isEmpty())
            this->refresh();
    });
    // Each key gets a WidgetWithChildrenShortcut context, so it works while focus is anywhere
    // inside this form.
    const struct { QKeySequence key; std::function<void()> run; } keys[] = {
        {QKeySequence(Qt::Key_F2), [this] { m_byAmount->setChecked(true); }},
        {QKeySequence(Qt::Key_F3), [this] { m_byQuantity->setChecked(true); }},
        {QKeySequence(Qt::Key_F4), [this] { this->refresh(); }},
        {QKeySequence(Qt::Key_F5), [this] { this->print(); }},
        {QKeySequence(Qt::Key_F6), [this] { exportExcel(); }},
        {QKeySequence(Qt::Key_Escape), [this] { close(); }},
    };
    for (const auto &k : keys) {
        auto *s = new QShortcut(k.key, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, k.run);
    }

    m_tabs = new QTabWidget(this);
    // Tab 0 is the table and tab 1 the charts. setMode sets their captions by these indexes, so
    // the captions stay empty until setMode runs.
    m_table = new QTableWidget(0, 4, m_tabs);
    m_table->setHorizontalHeaderLabels({QStringLiteral("名次"), caps.group, caps.quantity, caps.amount});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_tabs->addTab(m_table, QString());

    // The splitter holds the bar view and the pie view side by side.
    auto *charts = new QSplitter(m_tabs);
    m_bars = new QBarSeries;
    auto *barChart = new QChart;
    barChart->addSeries(m_bars);
    barChart->legend()->hide();
    m_barView = new QChartView(barChart, charts);
    m_barView->setRenderHint(QPainter::Antialiasing);
    m_pie = new QPieSeries;
    auto *pieChart = new QChart;
    pieChart->addSeries(m_pie);
    pieChart->legend()->setAlignment(Qt::AlignRight);
    m_pieView = new QChartView(pieChart, charts);
    m_pieView->setRenderHint(QPainter::Antialiasing);
    m_tabs->addTab(charts, QString());
    top->addWidget(m_tabs);
    resize(1100, 600);
    ui::PrepareForm(this);
}

void TfrmSortBase::setMode(const QString &mode, const QDate &today)
{
    const QString m = mode.trimmed().toUpper();
    const QString word = m == QStringLiteral("WEEK")    ? QStringLiteral("本周")
                         : m == QStringLiteral("MONTH") ? QStringLiteral("本月")
                         : m == QStringLiteral("LISU")  ? QStringLiteral("历史")
                                                        : QStringLiteral("今日");
    setWindowTitle(word + m_title);
    m_tabs->setTabText(0, QStringLiteral("|>>%1[明细表]<<|").arg(windowTitle()));
    m_tabs->setTabText(1, QStringLiteral("|>>%1[前10名图示]<<|").arg(windowTitle()));
    Period p = periodForMode(m, today);
    // For LISU the start moves back to firstSaleDay; if that query fails, the start falls back to
    // today.
    if (m == QStringLiteral("LISU")) {
        try {
            p.first = firstSaleDay(m_dm.db(), today);
        } catch (const DbError &) {
            p.first = today;
        }
    }
    m_d1->setText(dateText(p.first));
    m_d2->setText(dateText(p.last));
    const bool editable = m == QStringLiteral("LISU");
    m_d1->setReadOnly(!editable);
    m_d2->setReadOnly(!editable);
    refresh();
}

// Checking a button refreshes through the toggled connection, provided both dates are filled.
// Checking a button that is already checked emits nothing, so no refresh follows.
void TfrmSortBase::setByAmount(bool byAmount) { (byAmount ? m_byAmount : m_byQuantity)->setChecked(true); }

bool TfrmSortBase::refresh()
{
    const QDate d1 = QDate::fromString(m_d1->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    const QDate d2 = QDate::fromString(m_d2->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!d1.isValid() || !d2.isValid()) {
        ui::showError(this, QStringLiteral("时间段选择有误，请您重新输入"));
        (d1.isValid() ? m_d2 : m_d1)->setFocus();
        return false;
    }
    const bool byAmount = m_byAmount->isChecked();
    try {
        // m_rows is replaced only on success. After an error the previous rows, table and charts
        // stay as they were.
        m_rows = computeRanking(m_dm.db(), m_kind, {d1, d2}, byAmount);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return false;
    }
    m_table->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        const RankRow &r = m_rows[i];
        const QStringList cells{QString::number(i + 1), r.group, countText(r.quantity), r.amount.toString()};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Only the group column stays left-aligned; rank, quantity and amount are
            // right-aligned.
            if (c != 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(i, c, item);
        }
    }
    // The charts: the first ten by the chosen ranking.
    QChart *chart = m_barView->chart();
    // The old set and axes are cleared before rebuilding. Removed axes no longer belong to the
    // chart, so they are deleted here; otherwise each refresh would add another pair.
    m_bars->clear();
    for (QAbstractAxis *a : chart->axes())
        chart->removeAxis(a), delete a;
    m_pie->clear();
    const RankCaptions caps = rankCaptions(m_kind);
    auto *set = new QBarSet(byAmount ? caps.amount : caps.quantity);
    QStringList labels;
    // With fewer than ten rows all of them are charted. With none, the bar set stays empty and the
    // y range falls back to 0..1.
    const int n = qMin<int>(10, int(m_rows.size()));
    double top = 0;
    for (int i = 0; i < n; ++i) {
        const double v = byAmount ? m_rows[i].amount.toDouble() : m_rows[i].quantity;
        *set << v;
        top = qMax(top, v);
        labels << (m_rows[i].group.isEmpty() ? QStringLiteral("(无)") : m_rows[i].group);
        // Rows whose value is zero or negative get a bar but no pie slice.
        if (v > 0)
            m_pie->append(labels.last(), v);
    }
    m_bars->append(set);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    auto *y = new QValueAxis;
    // The y axis leaves ten percent headroom above the highest bar: a top of 200 gives a range of
    // 0 to 220.
    y->setRange(0, top > 0 ? top * 1.1 : 1);
    // Amount axes show two decimals; quantity axes show none.
    y->setLabelFormat(byAmount ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    m_bars->attachAxis(x);
    m_bars->attachAxis(y);
    chart->setTitle(windowTitle());
    m_pieView->chart()->setTitle(byAmount ? caps.amount : caps.quantity);
    return true;
}

void TfrmSortBase::print()
{
    const RankCaptions c = rankCaptions(m_kind);
    ReportLayout l;
    l.name = m_title;
    l.title = windowTitle();
    l.header = QStringLiteral("时间段：%1 - %2　打印日期：[DATE]").arg(m_d1->text(), m_d2->text());
    // The first string of each column is a field name that must match an entry of fields below, in
    // the same order as each row's values.
    l.columns = {{QStringLiteral("名次"), QStringLiteral("名次"), 6, Qt::AlignRight, ReportColumn::Format::Number},
                 {QStringLiteral("分组"), c.group, 24},
                 {QStringLiteral("数量"), c.quantity, 12, Qt::AlignRight, ReportColumn::Format::Number, true, true},
                 {QStringLiteral("金额"), c.amount, 14, Qt::AlignRight, ReportColumn::Format::Money, true, true}};
    QList<QVariantList> rows;
    for (int i = 0; i < m_rows.size(); ++i)
        rows.append({i + 1, m_rows[i].group, m_rows[i].quantity, m_rows[i].amount.toDouble()});
    const QStringList fields{QStringLiteral("名次"), QStringLiteral("分组"), QStringLiteral("数量"), QStringLiteral("金额")};
    // The lambda captures fields and rows by value, so it can build the row source after this
    // method has returned.
    PrintList(this, m_dm.folder().paramDir(), l, [fields, rows] { return ReportRowSource::fromRows(fields, rows); });
}

bool TfrmSortBase::exportExcel()
{
    // The export uses the rows of the last successful refresh, which may differ from the dates now
    // shown.
    RankSource source(rankCaptions(m_kind), m_rows);
    TfrmExcelItem::ExportRequest req;
    req.title = windowTitle();
    return TfrmExcelItem::runExport(this, source, req);
}

// Each subclass only fixes the ranking kind and its object name.
TfrmSaleSort::TfrmSaleSort(TDM &dm, QWidget *parent) : TfrmSortBase(dm, RankKind::Goods, parent)
{
    setObjectName(QStringLiteral("TfrmSaleSort"));
}
TfrmSaleClassSort::TfrmSaleClassSort(TDM &dm, QWidget *parent) : TfrmSortBase(dm, RankKind::GoodsClass, parent)
{
    setObjectName(QStringLiteral("TfrmSaleClassSort"));
}
TfrmMemSaleSort::TfrmMemSaleSort(TDM &dm, QWidget *parent) : TfrmSortBase(dm, RankKind::Member, parent)
{
    setObjectName(QStringLiteral("TfrmMemSaleSort"));
}
TfrmMemClassSaleSort::TfrmMemClassSaleSort(TDM &dm, QWidget *parent) : TfrmSortBase(dm, RankKind::MemberClass, parent)
{
    setObjectName(QStringLiteral("TfrmMemClassSaleSort"));
}
