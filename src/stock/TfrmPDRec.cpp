/*
 * Shows a paged list of stock counts, with two helper dialogs. TfrmPDRec sets up TfrmListBase on
 * the 商品盘点 table, with its sum items and report columns. Its actions enter counts through TfrmPD,
 * correct the counted quantity of the current row through CorrectCount, and list goods not counted
 * in a period. TDM's PostFlag tells addCounts whether to reload. TfrmPDTimes collects a period
 * checked by CheckCountPeriod, and TfrmNoPDDBCInfo shows the goods list filtered to that period in
 * report mode.
 */
#include "TfrmPDRec.h"
#include "TfrmPD.h"
#include "app/TDM.h"
#include "framework/PageShow.h"
#include "framework/ReportLayout.h"
#include "framework/widgets/Messages.h"
#include "stock/StockDocuments.h"
#include <QAction>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

using namespace vt;

ListConfig TfrmPDRec::listConfig()
{
    ListConfig c;
    c.table = QStringLiteral("商品盘点");
    c.fields = QStringLiteral("ID,店号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,电脑记录库存数量,实际盘点库存数量,"
                              "进货价,零售价,盘盈数量,盘盈金额,盘亏数量,盘亏金额,盘点日期,操作员");
    // Newest dates come first, and ID breaks ties between counts on the same day.
    c.order = QStringLiteral("盘点日期 desc, ID desc");
    c.todayColumn = QStringLiteral("盘点日期");
    // sumItems and sumLabels pair up by position, four each, so they must stay in the same order.
    c.sumItems = {QStringLiteral("盘盈数量"), QStringLiteral("盘盈金额"), QStringLiteral("盘亏数量"), QStringLiteral("盘亏金额")};
    c.sumLabels = {QStringLiteral("盘盈总数:"), QStringLiteral("盘盈总额:"), QStringLiteral("盘亏总数:"), QStringLiteral("盘亏总额:")};
    c.title = QStringLiteral("商品库存盘点信息");
    c.reportFields = {QStringLiteral("商品编号"), QStringLiteral("商品名称"), QStringLiteral("电脑记录库存数量"),
                      QStringLiteral("实际盘点库存数量"), QStringLiteral("盘盈数量"), QStringLiteral("盘盈金额"),
                      QStringLiteral("盘亏数量"), QStringLiteral("盘亏金额"), QStringLiteral("盘点日期")};
    // A report column is totalled only when its field starts with 盘盈 or 盘亏, which covers the four
    // gain and loss quantity and amount columns. Every other column is set to false explicitly.
    c.adjustReport = [](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            col.total = col.field.startsWith(QStringLiteral("盘盈")) || col.field.startsWith(QStringLiteral("盘亏"));
    };
    return c;
}

TfrmPDRec::TfrmPDRec(TDM &dm, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmPDRec"));
    setWindowTitle(QStringLiteral("商品库存盘点"));
    setPageSize(dm.params.Pagesize);
    m_add = addAction(QStringLiteral(" 盘点 "), [this] { addCounts(); });
    m_modify = addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); });
    addAction(QStringLiteral("未盘点商品列表"), [this] { showNotCounted(); }, false);
    // Escape closes the window only while focus is inside this widget or one of its children.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    // afterLoad returns early while m_modify is still null, so any earlier call does nothing; this
    // call applies the action states now that the actions exist.
    afterLoad();
}

void TfrmPDRec::afterLoad()
{
    if (!m_modify)
        return;
    const bool rows = pages().model()->rowCount() > 0;
    // Adding needs the write right; modifying also needs at least one row.
    const bool canWrite = m_dm.HasRight(kCountWriteRight);
    m_add->setEnabled(canWrite);
    m_modify->setEnabled(rows && canWrite);
    // The export and print actions are looked up by object name and enabled only when there are
    // rows. A name that is not found is skipped.
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}

void TfrmPDRec::addCounts()
{
    // The same guard as the action, so a shortcut or direct call cannot bypass a hidden or
    // disabled action.
    if (!m_add->isVisible() || !m_add->isEnabled())
        return;
    TfrmPD dlg(m_dm, this);
    dlg.exec();
    // The list reloads only when the dialog left PostFlag at "P", and the flag is put back to "C"
    // first.
    if (m_dm.PostFlag == QStringLiteral("P")) {
        m_dm.PostFlag = QStringLiteral("C");
        reload();
    }
}

void TfrmPDRec::openRow(int row)
{
    // Opening a valid row goes to the modify path; a negative row is ignored.
    if (row >= 0)
        modifyCurrent();
}

void TfrmPDRec::modifyCurrent()
{
    if (!m_modify->isVisible() || !m_modify->isEnabled() || currentRow() < 0)
        return;
    // The current counted quantity is rounded to a whole number and used both in the prompt and as
    // the prefilled answer.
    const QString old = QString::number(qRound64(currentValue(QStringLiteral("实际盘点库存数量")).toDouble()));
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("修改[实际盘点库存数量]"),
                                                 QStringLiteral("原来的[实际盘点库存数量]为") + old +
                                                     QStringLiteral("\n请输入你的修改后的[实际盘点库存数量]"),
                                                 QLineEdit::Normal, old, &ok);
    // ok is false when the operator cancels the input box, and then nothing is changed.
    if (ok)
        correctCurrent(answer);
}

void TfrmPDRec::correctCurrent(const QString &answer)
{
    if (answer.trimmed().isEmpty() || currentRow() < 0)
        return;
    // The row is identified by its ID column; CorrectCount checks and applies the new quantity.
    const OpResult r = CorrectCount(m_dm, currentValue(QStringLiteral("ID")).toLongLong(), answer);
    if (!r.ok) {
        ui::showWarning(this, r.message);
        return;
    }
    // Marks the post flag as "C" and reloads so the corrected row and the sums show the new
    // values.
    m_dm.PostFlag = QStringLiteral("C");
    reload();
}

void TfrmPDRec::showNotCounted()
{
    TfrmPDTimes period(this);
    // Cancelling the period dialog ends here, without building the list.
    if (period.exec() != QDialog::Accepted)
        return;
    QDialog box(this);
    box.setObjectName(QStringLiteral("dlgNotCounted"));
    box.setWindowTitle(QStringLiteral("未盘点商品信息"));
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new TfrmNoPDDBCInfo(m_dm, &box);
    layout->addWidget(list);
    // The list deletes itself on close, and its destroyed signal rejects the box, so closing the
    // list also ends the box's modal loop.
    connect(list, &QObject::destroyed, &box, &QDialog::reject);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->setPeriod(period.start(), period.end());
    const QSize room = window()->size();
    // Fits the box to the main window: width is window width − 20, kept within 800–1300; height is
    // window height − 40, kept within 500–680. A 1024×768 window gives 1004×680.
    box.resize(qMin(1300, qMax(800, room.width() - 20)), qMin(680, qMax(500, room.height() - 40)));
    box.exec();
}

// ---- period ----

TfrmPDTimes::TfrmPDTimes(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmPDTimes"));
    setWindowTitle(QStringLiteral("盘点期段"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // Both dates start at today, so the default period is a single day.
    m_start = new QDateEdit(QDate::currentDate(), this);
    m_end = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *e : {m_start, m_end}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
    }
    m_start->setObjectName(QStringLiteral("edtStart"));
    m_end->setObjectName(QStringLiteral("edtEnd"));
    form->addRow(QStringLiteral("开始日期:"), m_start);
    form->addRow(QStringLiteral("结束日期:"), m_end);
    outer->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    connect(ok, &QPushButton::clicked, this, [this] { confirm(); });
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
}

QDate TfrmPDTimes::start() const { return m_start->date(); }
QDate TfrmPDTimes::end() const { return m_end->date(); }

void TfrmPDTimes::confirm()
{
    // The dialog accepts only when CheckCountPeriod approves. A failure tagged "end" focuses the
    // end date, and any other tag focuses the start date.
    const OpResult r = CheckCountPeriod(start(), end());
    if (!r.ok) {
        ui::showWarning(this, r.message);
        (r.field == QStringLiteral("end") ? m_end : m_start)->setFocus();
        return;
    }
    accept();
}

// ---- goods not counted ----

TfrmNoPDDBCInfo::TfrmNoPDDBCInfo(TDM &dm, QWidget *parent) : TfrmSpRec(dm, Variant::All, parent), m_dm2(dm)
{
    setObjectName(QStringLiteral("TfrmNoPDDBCInfo"));
    setWindowTitle(QStringLiteral("未盘点商品信息"));
    setTitle(QStringLiteral("未盘点商品信息"));
}

void TfrmNoPDDBCInfo::setPeriod(const QDate &start, const QDate &end)
{
    // The filter is built for the database's SQL dialect and replaces the base filter, then the
    // list switches to report mode.
    setBaseFilter(NotCountedCondition(m_dm2.dialect(), start, end));
    applyMode(ListMode::Report);
}
