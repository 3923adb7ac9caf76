#pragma once
#include "framework/Database.h"
#include "framework/QueryCondition.h"
#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace vt {

class TOptionalDateEdit;

// "多项查询": condition rows (field, operator, value) joined by an expression of row
// references, brackets and the connectors "<并且>" / "<或者>".
class TfrmFind_Multi : public QDialog {
    Q_OBJECT
public:
    TfrmFind_Multi(const Database &db, const QueryDialogOptions &options, const QList<QueryField> &fields,
                   QWidget *parent = nullptr);
    // Valid after the dialog was accepted.
    QueryDialogResult queryResult() const { return m_result; }
    const QList<ConditionRow> &rows() const { return m_rows; }

    // Appends a row for the field (as a double click in the field list does).
    void addField(const QString &field);
    // Deletes a row (0-based); the rows below move up.
    void deleteRow(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildGrid();
    void showEditorFor(int row);
    void setRowValue(int row, const QString &value);
    void editorChanged();
    void setDateFormat(const QString &format);
    void pickValue();
    void insertIntoExpression(const QString &text);
    void onOk();

    const Database &m_db;
    QueryDialogOptions m_options;
    QList<QueryField> m_fields;
    QList<ConditionRow> m_rows;
    QList<QDate> m_dates;   // the picked day of each date row (null: no value)
    QueryDialogResult m_result;
    bool m_loading = false;

    QListWidget *m_fieldList;
    QTableWidget *m_grid;
    QStackedWidget *m_editors;
    QLineEdit *m_value;
    QComboBox *m_bool;
    TOptionalDateEdit *m_date;
    QToolButton *m_format;
    QToolButton *m_pick;
    QLineEdit *m_expression;
    QCheckBox *m_further;
};

} // namespace vt
