#pragma once
#include "framework/Database.h"
#include <QDialog>

class QLineEdit;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace vt {

// "可选条件": the values a query row can take for a field, from the field-lookup table's
// dictionary or from the distinct values of the column. Typing in "过　滤：" narrows the
// list; a double click or "选择(&S)" picks the current row's value.
class TfrmItemSel : public QDialog {
    Q_OBJECT
public:
    // source: the queried table, or a statement when isStatement.
    TfrmItemSel(const Database &db, const QString &field, const QString &source, bool isStatement,
                QWidget *parent = nullptr);
    // The picked value; valid after the dialog was accepted.
    QString selectedValue() const { return m_value; }

    // Reads the list again with the current filter (also run shortly after typing).
    void reload();

private:
    void pick();

    const Database &m_db;
    QString m_field;
    QString m_source;
    bool m_isStatement;
    int m_returnColumn = 0;
    QString m_value;

    QLineEdit *m_filter;
    QTableView *m_grid;
    QStandardItemModel *m_model;
    QTimer *m_delay;
};

} // namespace vt
