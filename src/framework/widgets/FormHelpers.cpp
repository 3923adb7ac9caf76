#include "FormHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vt::ui {

namespace {

class EnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;   // Ctrl+Enter and the like keep their meaning
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            return false;
        // An open completer or combo popup takes Enter itself before it reaches here.
        FocusNextControl(w);
        return true;
    }
};

bool takesEnterToNext(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // The line edit inside a combo or spin box: its owner is filtered instead.
        QWidget *p = edit->parentWidget();
        return !(qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p));
    }
    return qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
}

void enableInputMethod(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // An input method could keep what is typed into a password field.
        if (edit->echoMode() != QLineEdit::Normal)
            return;
    }
    w->setAttribute(Qt::WA_InputMethodEnabled, true);
}

} // namespace

void PrepareForm(QWidget *form, bool enterToNext)
{
    if (!form)
        return;
    // findChildren() is recursive: controls in group boxes, tab pages and stacked pages
    // are children of the form too.
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractItemView *>(w)
            || qobject_cast<QDateEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w))
            enableInputMethod(w);
    }
    if (enterToNext)
        EnterToNextControl(form);
}

void EnterToNextControl(QWidget *form)
{
    if (!form)
        return;
    const QString name = QStringLiteral("vt_enter_to_next");
    QObject *filter = form->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new EnterFilter(form);
        filter->setObjectName(name);
    }
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (takesEnterToNext(w)) {
            w->removeEventFilter(filter);   // installing twice would move twice
            w->installEventFilter(filter);
        }
    }
}

void FocusNextControl(QWidget *from)
{
    if (!from)
        return;
    // Walk the tab order ourselves: a Tab sent to a date edit would only move between its
    // day, month and year sections.
    QWidget *window = from->window();
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w->window() != window || from->isAncestorOf(w))
            continue;   // other windows, or the inner line edit of the control we leave
        if (w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(window))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

void PopupAtButton(QAbstractButton *button, QMenu *menu)
{
    if (!button || !menu)
        return;
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace vt::ui
