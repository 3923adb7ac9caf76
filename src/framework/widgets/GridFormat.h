#pragma once
#include <QString>
#include <QVariant>

class QTableView;

namespace vt::ui {

// Shows a grid's cells by the type of their column, the column found by its header name in
// `table` (or, for a joined or computed column, as the one column of that name in the
// schema): money as "0.00" right-aligned, counts and other numbers right-aligned, yes/no as
// "是"/"否" centred, dates as "yyyy-MM-dd". The model keeps its values; only the view
// changes. The columns are fitted to their contents whenever the model is reset.
void formatGrid(QTableView *view, const QString &table = {});

// Fits every column to its header and contents, none wider than a readable maximum.
void fitGridColumns(QTableView *view);

// The text and alignment a cell of `column` shows for `value` (what formatGrid draws).
struct CellLook {
    QString text;
    int alignment = 0;   // Qt::Alignment flags
};
CellLook cellLook(const QString &table, const QString &column, const QVariant &value);
// What a grid shows in one cell: its formatting when formatGrid() set it up, else the
// model's display text.
CellLook gridCell(const QTableView *view, int row, int column);

} // namespace vt::ui
