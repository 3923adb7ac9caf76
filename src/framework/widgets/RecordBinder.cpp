/*
 * NullableDateEdit represents "no date" by its minimum date, which it shows as blank special text.
 * It adjusts key handling, stepping, focus moves and the calendar popup so that an empty field
 * behaves like an empty field. RecordBinder keeps an ordered list of bindings, each a column, a
 * kind, a guarded widget and options. Every bind overload appends through add(), and load,
 * collect, value, setValue and clear all go through put() and get(), which switch on the kind and
 * cast the widget to match. Column lookups ignore case, and the stored read-only state is also
 * applied to bindings added later.
 */
#include "RecordBinder.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vt::ui {

// ---------------------------------------------------------------- NullableDateEdit

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // No earlier date can be entered, so the minimum is free to mean "empty".
    setMinimumDate(nullDate());
    // The minimum stands for "no date"; a blank special text shows it as empty.
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    calendarWidget()->installEventFilter(this);
    // A new field starts empty.
    setDate(nullDate());
    // dateChanged also fires when the field is set to the minimum, so valueChanged covers emptying
    // too.
    connect(this, &QDateEdit::dateChanged, this, [this] { emit valueChanged(); });
}

QDate NullableDateEdit::nullDate()
{
    return QDate(1900, 1, 1);
}

bool NullableDateEdit::isNull() const
{
    return date() <= nullDate();
}

void NullableDateEdit::setNull()
{
    setDate(nullDate());
}

void NullableDateEdit::setNullableDate(const QDate &d)
{
    // Both an invalid date and any date at or before the minimum empty the field.
    if (!d.isValid() || d <= nullDate())
        setNull();
    else
        setDate(d);
}

QDate NullableDateEdit::nullableDate() const
{
    return isNull() ? QDate() : date();
}

bool NullableDateEdit::focusNextPrevChild(bool next)
{
    // The date edit would step between its sections, which an empty field does not show.
    if (isNull())
        return QWidget::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Showing its empty text, the date edit swallows Tab: the field would trap the focus.
    if (isNull() && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Tab moves forward; Shift+Tab arrives as Key_Backtab and moves back; with Ctrl or Alt
        // held, the key goes to the normal handling.
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    // A read-only field skips the emptying and digit-start rules below and gets only the base
    // handling.
    if (isReadOnly()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        QLineEdit *e = lineEdit();
        // Example: with all ten characters of the shown date selected, Delete empties the field;
        // with only the two-digit day selected, it falls through to normal editing.
        if (isNull() || (e->hasSelectedText() && e->selectedText().size() >= e->text().size())) {
            setNull();
            return;
        }
    }
    if (isNull() && !event->text().isEmpty() && event->text().at(0).isDigit()) {
        // Today is set first and the year (the first four characters) selected, so the digit
        // passed on below replaces the year.
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::YearSection);
        lineEdit()->setSelection(0, 4);
    }
    QDateEdit::keyPressEvent(event);
}

void NullableDateEdit::stepBy(int steps)
{
    // Arrow keys, the wheel or the spin buttons on an empty field jump to today; the step count is
    // ignored.
    if (isNull()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}

bool NullableDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // An empty field opens its calendar on the current month, not on the placeholder year.
    if (event->type() == QEvent::Show && watched == calendarWidget() && isNull()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    // The base class still sees every event, so its own filtering of the calendar keeps working.
    return QDateEdit::eventFilter(watched, event);
}

// ---------------------------------------------------------------- RecordBinder

void RecordBinder::add(const QString &column, Kind kind, QWidget *w, Options o)
{
    m_bindings.append({column, kind, w, o});
    // Applied at once, so a column bound after setReadOnly(true) is read-only too.
    applyReadOnly(m_bindings.last(), m_readOnly || o.alwaysReadOnly);
}

void RecordBinder::bind(const QString &column, QLineEdit *edit, Options o) { add(column, Kind::Line, edit, o); }
void RecordBinder::bindMoney(const QString &column, QLineEdit *edit, Options o) { add(column, Kind::Money, edit, o); }
void RecordBinder::bind(const QString &column, QComboBox *box, Options o) { add(column, Kind::Combo, box, o); }
void RecordBinder::bind(const QString &column, NullableDateEdit *date, Options o) { add(column, Kind::Date, date, o); }
void RecordBinder::bind(const QString &column, QCheckBox *check, Options o) { add(column, Kind::Check, check, o); }
void RecordBinder::bind(const QString &column, QPlainTextEdit *text, Options o) { add(column, Kind::Text, text, o); }

QStringList RecordBinder::columns() const
{
    QStringList r;
    for (const Binding &b : m_bindings)
        r << b.column;
    return r;
}

const RecordBinder::Binding *RecordBinder::find(const QString &column) const
{
    for (const Binding &b : m_bindings) {
        // Because of the case-insensitive match, the first of two bindings whose names differ only
        // in case always wins.
        if (b.column.compare(column, Qt::CaseInsensitive) == 0)
            return &b;
    }
    return nullptr;
}

bool RecordBinder::contains(const QString &column) const
{
    return find(column) != nullptr;
}

QWidget *RecordBinder::widget(const QString &column) const
{
    const Binding *b = find(column);
    // The QPointer turns null when the widget is deleted, so a stale binding yields nullptr.
    return b ? b->widget.data() : nullptr;
}

void RecordBinder::put(const Binding &b, const QVariant &v)
{
    QWidget *w = b.widget.data();
    if (!w)
        return;
    // An invalid variant (a missing column) and a typed NULL are both shown as empty.
    const bool isNull = !v.isValid() || v.isNull();
    switch (b.kind) {
    case Kind::Line:
        static_cast<QLineEdit *>(w)->setText(isNull ? QString() : v.toString());
        // Moving the cursor to 0 makes a long value show from its start.
        static_cast<QLineEdit *>(w)->setCursorPosition(0);
        break;
    case Kind::Money:
        static_cast<QLineEdit *>(w)->setText(isNull ? QString() : Money::fromVariant(v).toString());
        break;
    case Kind::Combo: {
        auto *box = static_cast<QComboBox *>(w);
        const QString text = isNull ? QString() : v.toString();
        if (box->isEditable()) {
            box->setEditText(text);
        } else {
            // With an exact match absent and an empty text, the index stays -1, so the box shows
            // no selection.
            int i = box->findText(text);
            if (i < 0 && !text.isEmpty()) {
                // A stored value outside the offered ones is still shown as it is.
                box->addItem(text);
                // The appended item stays, so a later load of the same value finds it.
                i = box->count() - 1;
            }
            box->setCurrentIndex(i);
        }
        break;
    }
    case Kind::Date:
        static_cast<NullableDateEdit *>(w)->setNullableDate(isNull ? QDate() : variantToDate(v));
        break;
    case Kind::Check: {
        bool on = false;
        if (!isNull) {
            const QString s = v.toString().trimmed().toLower();
            // Example: "T " becomes "t" and is on, "0.0" parses to 0 and is off, "yes" fails to
            // parse as a number and is off; a real bool is read directly.
            on = v.typeId() == QMetaType::Bool ? v.toBool() : (s == QLatin1String("true") || s == QLatin1String("t") || s.toDouble() != 0);
        }
        static_cast<QCheckBox *>(w)->setChecked(on);
        break;
    }
    case Kind::Text:
        static_cast<QPlainTextEdit *>(w)->setPlainText(isNull ? QString() : v.toString());
        break;
    }
}

QVariant RecordBinder::get(const Binding &b)
{
    QWidget *w = b.widget.data();
    if (!w)
        return {};
    switch (b.kind) {
    case Kind::Line:
    case Kind::Money:
        // Money gives back its raw text; parsing is left to the caller.
        return static_cast<QLineEdit *>(w)->text();
    case Kind::Combo:
        return static_cast<QComboBox *>(w)->currentText();
    case Kind::Date: {
        const QDate d = static_cast<NullableDateEdit *>(w)->nullableDate();
        // An empty field becomes a NULL variant rather than an invalid QDate.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case Kind::Check:
        return static_cast<QCheckBox *>(w)->isChecked();
    case Kind::Text:
        return static_cast<QPlainTextEdit *>(w)->toPlainText();
    }
    return {};
}

void RecordBinder::load(const QVariantMap &row)
{
    QMap<QString, QVariant> folded;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        folded.insert(it.key().toLower(), it.value());
    for (const Binding &b : m_bindings)
        put(b, folded.value(b.column.toLower()));
}

QVariantMap RecordBinder::collect() const
{
    QVariantMap r;
    for (const Binding &b : m_bindings) {
        // Bindings with collect off are still loaded and cleared; the keys are the bound spelling,
        // not the row's.
        if (b.options.collect)
            r.insert(b.column, get(b));
    }
    return r;
}

QVariant RecordBinder::value(const QString &column) const
{
    const Binding *b = find(column);
    return b ? get(*b) : QVariant();
}

void RecordBinder::setValue(const QString &column, const QVariant &v)
{
    // An unknown column is ignored.
    if (const Binding *b = find(column))
        put(*b, v);
}

void RecordBinder::clear()
{
    // Also clears alwaysReadOnly controls.
    for (const Binding &b : m_bindings)
        put(b, QVariant());
}

void RecordBinder::applyReadOnly(const Binding &b, bool readOnly)
{
    QWidget *w = b.widget.data();
    if (!w)
        return;
    switch (b.kind) {
    case Kind::Line:
    case Kind::Money:
        static_cast<QLineEdit *>(w)->setReadOnly(readOnly);
        break;
    case Kind::Combo:
        // A combo box has no read-only state; a disabled one still shows its value.
        w->setEnabled(!readOnly);
        break;
    case Kind::Date:
        static_cast<NullableDateEdit *>(w)->setReadOnly(readOnly);
        // Removing the arrows makes a read-only date field no longer look steppable.
        static_cast<NullableDateEdit *>(w)->setButtonSymbols(readOnly ? QAbstractSpinBox::NoButtons
                                                                       : QAbstractSpinBox::UpDownArrows);
        break;
    case Kind::Check:
        w->setEnabled(!readOnly);
        break;
    case Kind::Text:
        static_cast<QPlainTextEdit *>(w)->setReadOnly(readOnly);
        break;
    }
}

void RecordBinder::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    for (const Binding &b : m_bindings)
        applyReadOnly(b, readOnly || b.options.alwaysReadOnly);
}

void RecordBinder::focus(const QString &column) const
{
    const Binding *b = find(column);
    if (!b || !b->widget)
        return;
    QWidget *w = b->widget.data();
    w->setFocus(Qt::OtherFocusReason);
    // A NullableDateEdit is a QDateEdit and takes the third branch; check boxes and plain-text
    // edits get only the focus.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    else if (auto *box = qobject_cast<QComboBox *>(w); box && box->lineEdit())
        box->lineEdit()->selectAll();
    else if (auto *d = qobject_cast<QDateEdit *>(w))
        d->selectAll();
}

} // namespace vt::ui
