#pragma once
#include "framework/Database.h"
#include "framework/QueryCondition.h"
#include "framework/widgets/RecordBinder.h"
#include <QDateEdit>
#include <QDialog>
#include <QLabel>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vt {

// A label that acts as a link (" 多项查询 " / " 单项查询 ").
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(const QString &text, QWidget *parent = nullptr);
signals:
    void clicked();
protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

// A date box that may be left empty: it starts empty, Delete or Backspace empties it.
class TOptionalDateEdit : public vt::ui::NullableDateEdit {
    Q_OBJECT
public:
    using NullableDateEdit::NullableDateEdit;
    QDate value() const { return nullableDate(); }          // null when empty
    void setValue(const QDate &d) { setNullableDate(d); }   // null empties
};

// "单项查询": one field and, by its kind, one input.
class TfrmFind_Single : public QDialog {
    Q_OBJECT
public:
    TfrmFind_Single(const Database &db, const QueryDialogOptions &options, const QList<QueryField> &fields,
                    QWidget *parent = nullptr);
    // Valid after the dialog was accepted.
    QueryDialogResult queryResult() const { return m_result; }

private:
    void showInputFor(const QString &field);
    void onOk();

    const Database &m_db;
    QueryDialogOptions m_options;
    QList<QueryField> m_fields;
    QueryDialogResult m_result;

    QComboBox *m_field;
    QStackedWidget *m_inputs;
    QLineEdit *m_text;
    QCheckBox *m_fuzzy;
    QLineEdit *m_numFrom;
    QLineEdit *m_numTo;
    TOptionalDateEdit *m_dateFrom;
    TOptionalDateEdit *m_dateTo;
    QComboBox *m_bool;
    QCheckBox *m_further;
};

} // namespace vt
