#pragma once
#include <QDateEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vt::ui {

// A date field that may stay empty: the empty state shows as blank text. Delete or
// Backspace over the whole text empties it; typing a digit or stepping starts from today.
class NullableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    bool isNull() const;
    void setNull();
    // An invalid date empties the field.
    void setNullableDate(const QDate &d);
    // The date, or an invalid QDate when empty.
    QDate nullableDate() const;

signals:
    // Emitted on every change, also when the field becomes empty.
    void valueChanged();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void stepBy(int steps) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QDate nullDate();
};

// How one column is bound.
struct BindOptions {
    bool alwaysReadOnly = false;   // shown only, never edited
    bool collect = true;           // part of collect()
};

// Binds the columns of one record to the editor controls of a form: loads a row into
// them, collects their values back and switches them between editable and read-only.
//
// Values: line edits and plain-text edits give their text, combo boxes their current text,
// check boxes a bool, date fields a QDate or a NULL variant when empty. Money columns
// (bindMoney) show "0.00" and give their text as typed.
class RecordBinder {
public:
    using Options = BindOptions;

    void bind(const QString &column, QLineEdit *edit, Options o = {});
    void bindMoney(const QString &column, QLineEdit *edit, Options o = {});
    void bind(const QString &column, QComboBox *box, Options o = {});
    void bind(const QString &column, NullableDateEdit *date, Options o = {});
    void bind(const QString &column, QCheckBox *check, Options o = {});
    void bind(const QString &column, QPlainTextEdit *text, Options o = {});

    QStringList columns() const;
    bool contains(const QString &column) const;
    QWidget *widget(const QString &column) const;

    // Loads the bound columns present in the row (case-insensitive); columns missing from
    // the row are cleared.
    void load(const QVariantMap &row);
    // The values of every collected column.
    QVariantMap collect() const;

    QVariant value(const QString &column) const;
    void setValue(const QString &column, const QVariant &v);
    void clear();

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // Focuses the column's control and selects its text.
    void focus(const QString &column) const;

private:
    enum class Kind { Line, Money, Combo, Date, Check, Text };
    struct Binding {
        QString column;
        Kind kind;
        QPointer<QWidget> widget;
        Options options;
    };
    const Binding *find(const QString &column) const;
    void add(const QString &column, Kind kind, QWidget *w, Options o);
    static void applyReadOnly(const Binding &b, bool readOnly);
    static void put(const Binding &b, const QVariant &v);
    static QVariant get(const Binding &b);

    QList<Binding> m_bindings;
    bool m_readOnly = false;
};

} // namespace vt::ui
