/*
 * A dialog that edits a report layout: the top form holds the title, header, footer, orientation
 * and font size, and a table holds one row per report column. fillTable() rebuilds the table from
 * m_layout, and layout() reads every widget back into a copy of m_layout, so layout fields this
 * dialog does not show are kept. moveRow() first copies the current edits into m_layout, then
 * swaps two columns and refills the table, so edits survive a move. The caller reads layout()
 * after exec() returns Accepted.
 */
#include "TfrmReportDesign.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using vt::ReportColumn;

namespace {
// Indexes of the table's columns, with CCount as their number. The order must match the header
// labels and the item and cell-widget positions used in fillTable() and layout().
enum Col { CVisible, CField, CTitle, CWidth, CAlign, CFormat, CTotal, CCount };
// The combo index is the alignment code that alignIndex() and alignAt() convert: 0 left, 1 centre,
// 2 right.
const QStringList kAligns{QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐")};
// The combo index is cast directly to and from ReportColumn::Format, so this list must follow that
// enum's numeric order.
const QStringList kFormats{QStringLiteral("文本"), QStringLiteral("数字"), QStringLiteral("金额"),
                           QStringLiteral("日期"), QStringLiteral("日期时间"), QStringLiteral("是否")};

// Right wins over centre, and anything else counts as left. For example, AlignRight|AlignVCenter
// gives 2, and an alignment with no horizontal flag gives 0. Vertical flags are dropped, so a
// round trip through alignAt() keeps only the horizontal part.
int alignIndex(Qt::Alignment a) { return (a & Qt::AlignRight) ? 2 : (a & Qt::AlignHCenter) ? 1 : 0; }
Qt::Alignment alignAt(int i) { return i == 2 ? Qt::AlignRight : i == 1 ? Qt::AlignHCenter : Qt::AlignLeft; }
} // namespace

TfrmReportDesign::TfrmReportDesign(const vt::ReportLayout &layout, QWidget *parent) : QDialog(parent), m_layout(layout)
{
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(layout.title));
    setObjectName(QStringLiteral("TfrmReportDesign"));
    m_title = new QLineEdit(layout.title, this);
    m_header = new QLineEdit(layout.header, this);
    m_footer = new QLineEdit(layout.footer, this);
    m_landscape = new QCheckBox(QStringLiteral("横向打印"), this);
    m_landscape->setChecked(layout.landscape);
    m_fontSize = new QSpinBox(this);
    // A stored font size outside 6..24 is clamped by the spin box, so saving writes back the
    // clamped size.
    m_fontSize->setRange(6, 24);
    m_fontSize->setValue(layout.fontSize);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("报表标题："), m_title);
    form->addRow(QStringLiteral("页眉：（[DATE] 为打印日期）"), m_header);
    form->addRow(QStringLiteral("页脚：（[PAGE#] 为页码）"), m_footer);
    auto *row = new QHBoxLayout;
    row->addWidget(m_landscape);
    row->addWidget(new QLabel(QStringLiteral("字号："), this));
    row->addWidget(m_fontSize);
    row->addStretch();
    form->addRow(row);

    // The table starts with no rows; fillTable() adds one row per layout column.
    m_columns = new QTableWidget(0, CCount, this);
    m_columns->setHorizontalHeaderLabels({QStringLiteral("显示"), QStringLiteral("字段"), QStringLiteral("标题"),
                                          QStringLiteral("宽度"), QStringLiteral("对齐"), QStringLiteral("格式"),
                                          QStringLiteral("合计")});
    m_columns->horizontalHeader()->setSectionResizeMode(CTitle, QHeaderView::Stretch);
    m_columns->verticalHeader()->hide();
    m_columns->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_columns->setSelectionMode(QAbstractItemView::SingleSelection);
    fillTable();

    auto *up = new QPushButton(QStringLiteral("上移(&U)"), this);
    auto *down = new QPushButton(QStringLiteral("下移(&D)"), this);
    connect(up, &QPushButton::clicked, this, [this] { moveRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { moveRow(1); });
    auto *moves = new QHBoxLayout;
    moves->addWidget(up);
    moves->addWidget(down);
    moves->addStretch();

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("保存(&S)"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnSave"));
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(m_columns);
    lay->addLayout(moves);
    lay->addWidget(buttons);
    resize(720, 520);
}

// Rebuilds all rows in m_layout.columns order. Setting the row count to 0 deletes the old items
// and cell widgets. Every row must get the width spin box and both combos, because layout() casts
// those cell widgets back without checking.
void TfrmReportDesign::fillTable()
{
    m_columns->setRowCount(0);
    for (const auto &c : m_layout.columns) {
        const int r = m_columns->rowCount();
        m_columns->insertRow(r);
        auto *vis = new QTableWidgetItem;
        vis->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
        m_columns->setItem(r, CVisible, vis);
        auto *field = new QTableWidgetItem(c.field);
        // The field name stays read-only because the renderer finds the data column by matching
        // this name against the source's field names.
        field->setFlags(field->flags() & ~Qt::ItemIsEditable);
        m_columns->setItem(r, CField, field);
        m_columns->setItem(r, CTitle, new QTableWidgetItem(c.title));
        auto *w = new QSpinBox;
        // Widths are relative weights. The renderer gives each column width/total of the page, so
        // 1 and 3 split the page 25% and 75%.
        w->setRange(1, 200);
        w->setValue(c.width);
        m_columns->setCellWidget(r, CWidth, w);
        auto *a = new QComboBox;
        a->addItems(kAligns);
        a->setCurrentIndex(alignIndex(c.align));
        m_columns->setCellWidget(r, CAlign, a);
        auto *f = new QComboBox;
        f->addItems(kFormats);
        f->setCurrentIndex(int(c.format));
        m_columns->setCellWidget(r, CFormat, f);
        auto *t = new QTableWidgetItem;
        t->setCheckState(c.total ? Qt::Checked : Qt::Unchecked);
        m_columns->setItem(r, CTotal, t);
    }
}

// delta is -1 for up and +1 for down. Nothing happens when no row is current (r = -1) or when the
// target would fall outside the list, for example moving row 0 up gives to = -1.
void TfrmReportDesign::moveRow(int delta)
{
    // Captures the unsaved edits first. Without this, fillTable() would redraw the values from the
    // last fill and lose them.
    m_layout = layout();
    const int r = m_columns->currentRow();
    const int to = r + delta;
    if (r < 0 || to < 0 || to >= m_layout.columns.size())
        return;
    m_layout.columns.swapItemsAt(r, to);
    fillTable();
    // Keeps the moved row current, so repeated clicks keep moving the same column.
    m_columns->selectRow(to);
}

vt::ReportLayout TfrmReportDesign::layout() const
{
    // Starting from m_layout keeps the layout fields that have no widget here.
    vt::ReportLayout l = m_layout;
    l.title = m_title->text().trimmed();
    // The header and footer are not trimmed; their [DATE] and [PAGE#] placeholders are expanded at
    // render time.
    l.header = m_header->text();
    l.footer = m_footer->text();
    l.landscape = m_landscape->isChecked();
    l.fontSize = m_fontSize->value();
    l.columns.clear();
    for (int r = 0; r < m_columns->rowCount(); ++r) {
        ReportColumn c;
        c.visible = m_columns->item(r, CVisible)->checkState() == Qt::Checked;
        c.field = m_columns->item(r, CField)->text();
        c.title = m_columns->item(r, CTitle)->text();
        c.width = static_cast<QSpinBox *>(m_columns->cellWidget(r, CWidth))->value();
        // Only horizontal alignment is stored; the renderer adds AlignVCenter when it draws.
        c.align = alignAt(static_cast<QComboBox *>(m_columns->cellWidget(r, CAlign))->currentIndex());
        c.format = ReportColumn::Format(static_cast<QComboBox *>(m_columns->cellWidget(r, CFormat))->currentIndex());
        c.total = m_columns->item(r, CTotal)->checkState() == Qt::Checked;
        l.columns << c;
    }
    return l;
}
