/*
 * Edits category discount rates, with one grid per attribute tab. makeGrid builds each grid,
 * stores its attribute as a property and appends it to m_grids; reload and fill load rows from
 * ListCategoryDiscounts. An edit to a rate cell reaches rateEdited through cellChanged and is
 * saved at once with SaveCategoryDiscount. m_filling is set around every programmatic write so the
 * cellChanged signals those writes raise are ignored. Each item keeps its last stored text under
 * Qt::UserRole so a refused rate can be put back.
 */
#include "TfrmSaleClassAbateParam.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/Goods.h"
#include "stock/GoodsClasses.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt;

namespace {
// Must match the header labels in makeGrid and the cell order in fill.
enum Column { ColId, ColAttribute, ColName, ColRate };

QString rateText(double r)
{
    // Uses up to 15 significant digits with no trailing zeros, so 0.85 shows as "0.85" and 1.0 as
    // "1".
    return QString::number(r, 'g', 15);
}
} // namespace

TfrmSaleClassAbateParam::TfrmSaleClassAbateParam(TDM &dm, QWidget *parent) : QWidget(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmSaleClassAbateParam"));
    setWindowTitle(QStringLiteral("销售分类打折信息"));
    m_tabs = new QTabWidget(this);
    // Tabs are added in the same order makeGrid appends to m_grids, so grid(0) is 普通商品 and grid(1)
    // is 服务类.
    m_tabs->addTab(makeGrid(kAttrGoods), QStringLiteral("||>>类型所属：普通商品<<||"));
    m_tabs->addTab(makeGrid(kAttrService), QStringLiteral("||>>类型所属：服务类<<||"));
    auto *exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    exit->setObjectName(QStringLiteral("exit"));
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(exit);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_tabs, 1);
    lay->addLayout(buttons);
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    resize(520, 460);
    reload();
    ui::PrepareForm(this);
}

QTableWidget *TfrmSaleClassAbateParam::makeGrid(const QString &attribute)
{
    auto *g = new QTableWidget(0, 4, this);
    g->setObjectName(QStringLiteral("grid") + attribute);
    g->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("类型属性"), QStringLiteral("类型名称"), QStringLiteral("打折率")});
    g->setColumnHidden(ColId, true);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setColumnWidth(ColName, 200);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing. fill strips the editable flag from every column except the
    // rate, so only the rate can actually be edited.
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(g, &QTableWidget::cellChanged, this, [this, g](int row, int column) { rateEdited(g, row, column); });
    m_grids << g;
    g->setProperty("attribute", attribute);
    return g;
}

QTableWidget *TfrmSaleClassAbateParam::grid(int tab) const
{
    // QList::value returns nullptr for a tab index out of range.
    return m_grids.value(tab);
}

void TfrmSaleClassAbateParam::reload()
{
    for (QTableWidget *g : m_grids)
        fill(g, g->property("attribute").toString());
}

void TfrmSaleClassAbateParam::fill(QTableWidget *g, const QString &attribute)
{
    QList<CategoryDiscount> rows;
    // On a database error the message is shown and rows stays empty, so the grid is cleared to
    // zero rows.
    try {
        rows = ListCategoryDiscounts(m_dm.db(), attribute);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    // setItem raises cellChanged for each cell; the flag stops those signals from being saved as
    // edits.
    m_filling = true;
    g->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const CategoryDiscount &d = rows[i];
        const QStringList cells{QString::number(d.id), d.attribute, d.name, rateText(d.rate)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c != ColRate)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            else
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            item->setData(Qt::UserRole, cells[c]);   // the stored value, to go back to
            g->setItem(i, c, item);
        }
    }
    m_filling = false;
}

void TfrmSaleClassAbateParam::rateEdited(QTableWidget *g, int row, int column)
{
    if (m_filling || column != ColRate)
        return;
    QTableWidgetItem *item = g->item(row, ColRate);
    // The ID comes from the hidden first column.
    const qint64 id = g->item(row, ColId)->text().toLongLong();
    double stored = 0;
    // stored receives the value actually saved; on success the cell shows that value and it
    // becomes the new fallback.
    const OpResult r = SaveCategoryDiscount(m_dm, id, item->text(), &stored);
    // Rewriting the cell raises cellChanged again; the flag stops that from triggering another
    // save.
    m_filling = true;
    if (r) {
        item->setText(rateText(stored));
        item->setData(Qt::UserRole, item->text());
    } else {
        item->setText(item->data(Qt::UserRole).toString());
    }
    m_filling = false;
    // The error is shown only after the cell is restored and the flag is cleared, so the message
    // box's event loop runs with the grid in a normal state.
    if (!r)
        ui::showError(this, r.message);
}

void TfrmSaleClassAbateParam::closeEvent(QCloseEvent *event)
{
    // A rate still being typed is stored before the window goes.
    for (QTableWidget *g : m_grids) {
        // Leaving the cell commits an open editor.
        if (g->currentIndex().isValid())
            g->setCurrentIndex(QModelIndex());
    }
    QWidget::closeEvent(event);
}
