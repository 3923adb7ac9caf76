/*
 * Decides how table cells look. cellLook() picks the text and alignment from the kind
 * ExcelKindFor() gives for a table and column, and falls back to the value's type for numeric
 * values in a column of Text kind. GridFormatDelegate applies that look while painting. gridCell()
 * returns the same look, so code that reads cells gets the text the grid shows. formatGrid()
 * installs the delegate and refits columns after each model reset, with each width capped at
 * kMaxColumnWidth.
 */
#include "GridFormat.h"
#include "framework/ExcelSource.h"
#include "framework/Money.h"
#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vt::ui {

namespace {

// Wide enough for a long address, narrow enough that one column never fills the screen.
constexpr int kMaxColumnWidth = 260;

// Only integer and floating-point types count; Bool is tested separately by truthOf().
bool isNumberType(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool looksLikeMoney(const QString &name)
{
    return name.contains(QChar(0x91D1)) || name.contains(QChar(0x989D)) || name.contains(QChar(0x4EF7)); // 金 额 价
}

// Doubles get 4 decimals, then trailing zeros and a bare dot are removed: 12.5 gives "12.5000" and
// then "12.5", and 3.0 gives "3". -0.00001 gives "-0.0000", then "-0", which becomes "0". Digits
// past the fourth decimal are rounded away.
QString numberText(const QVariant &v)
{
    const int t = v.metaType().id();
    if (t == QMetaType::Double || t == QMetaType::Float) {
        QString s = QString::number(v.toDouble(), 'f', 4);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    return v.toString();
}

// Bool and numeric values are true when non-zero. Text is compared after trimming and
// lower-casing, so " TRUE " counts as true. Unrecognised text sets *known to false, and the caller
// then shows it as it is.
bool truthOf(const QVariant &v, bool *known)
{
    *known = true;
    if (v.metaType().id() == QMetaType::Bool || isNumberType(v.metaType().id()))
        return v.toBool();
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t") || s == QStringLiteral("是"))
        return true;
    if (s == QLatin1String("0") || s == QLatin1String("false") || s == QLatin1String("f") || s == QStringLiteral("否"))
        return false;
    *known = false;
    return false;
}

class GridFormatDelegate : public QStyledItemDelegate {
public:
    GridFormatDelegate(const QString &table, QObject *parent) : QStyledItemDelegate(parent), m_table(table) {}

    // The column is identified by its header display text, so the lookup depends on the header
    // holding the schema column name.
    CellLook look(const QModelIndex &index) const
    {
        const QString column = index.model()->headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString();
        return cellLook(m_table, column, index.data(Qt::DisplayRole));
    }

protected:
    // Only the text and alignment change; all other style settings come from the base delegate.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const CellLook l = look(index);
        option->text = l.text;
        // An alignment of 0 keeps the base delegate's alignment.
        if (l.alignment)
            option->displayAlignment = Qt::Alignment(l.alignment);
    }

private:
    QString m_table;
};

} // namespace

// The kind decides the alignment and the number formatting. Date and date-time values are
// formatted before the kind is checked, so they always show as yyyy-MM-dd or yyyy-MM-dd hh:mm:ss.
CellLook cellLook(const QString &table, const QString &column, const QVariant &value)
{
    CellLook look;
    const int type = value.metaType().id();
    ExcelKind kind = ExcelKindFor(table, column);
    // A computed column the schema does not know: its values decide.
    if (kind == ExcelKind::Text && isNumberType(type))
        kind = looksLikeMoney(column) ? ExcelKind::Money : ExcelKind::Number;
    switch (kind) {
    case ExcelKind::Money:
    case ExcelKind::Integer:
    case ExcelKind::Number:
        look.alignment = int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case ExcelKind::Boolean:
        look.alignment = int(Qt::AlignCenter);
        break;
    default:
        look.alignment = int(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
    // A null or invalid value gets empty text but still its column's alignment.
    if (value.isNull() || !value.isValid())
        return look;
    if (type == QMetaType::QDate)
        look.text = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else if (type == QMetaType::QDateTime)
        look.text = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    else if (kind == ExcelKind::Money)
        look.text = Money::fromVariant(value).toString();
    else if (kind == ExcelKind::Boolean) {
        bool known = false;
        const bool on = truthOf(value, &known);
        // Text that truthOf() does not recognise is shown unchanged rather than as 否.
        look.text = known ? (on ? QStringLiteral("是") : QStringLiteral("否")) : value.toString();
    } else if (kind == ExcelKind::Number || kind == ExcelKind::Integer)
        look.text = isNumberType(type) ? numberText(value) : value.toString().trimmed();
    else
        look.text = value.toString();
    return look;
}

// With the grid delegate, returns the same look it paints; otherwise returns the model's display
// text and TextAlignmentRole.
CellLook gridCell(const QTableView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    if (auto *d = dynamic_cast<const GridFormatDelegate *>(view->itemDelegate()))
        return d->look(index);
    return {index.data().toString(), index.data(Qt::TextAlignmentRole).toInt()};
}

// Sizes each column to its contents, then narrows any column wider than kMaxColumnWidth.
void fitGridColumns(QTableView *view)
{
    if (!view || !view->model())
        return;
    view->resizeColumnsToContents();
    QHeaderView *h = view->horizontalHeader();
    for (int c = 0; c < h->count(); ++c)
        if (h->sectionSize(c) > kMaxColumnWidth)
            h->resizeSection(c, kMaxColumnWidth);
}

void formatGrid(QTableView *view, const QString &table)
{
    // The view is the delegate's parent and deletes it.
    view->setItemDelegate(new GridFormatDelegate(table, view));
    view->setWordWrap(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Only a model set before this call is connected; a model set later gets no refit on reset.
    if (QAbstractItemModel *m = view->model()) {
        // Queued: a model reset also comes while the view is being torn down.
        QObject::connect(m, &QAbstractItemModel::modelReset, view, [view] {
            // Refits after the reset has been handled, once the new rows are in the view.
            QMetaObject::invokeMethod(view, [view] { fitGridColumns(view); }, Qt::QueuedConnection);
        });
    }
    fitGridColumns(view);
}

} // namespace vt::ui
