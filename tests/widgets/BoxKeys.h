#pragma once
#include "OnModal.h"
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace vt::test {

// Types `keys` into the message box as soon as it is up, one key at a time into its focused
// button, as a person or a scanner would ("\n" is Enter, "\x1b" Esc); stops once the box
// has closed. *wasUp (when given) tells whether a box came.
inline void keysOnBox(const QString &keys, bool *wasUp = nullptr)
{
    if (wasUp)
        *wasUp = false;
    onModal<QMessageBox>([keys, wasUp](QMessageBox *box) {
        if (wasUp)
            *wasUp = true;
        QPointer<QMessageBox> alive(box);
        for (const QChar c : keys) {
            if (!alive || !alive->isVisible())
                return;
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            if (c == QLatin1Char('\n'))
                QTest::keyClick(to, Qt::Key_Return);
            else if (c == QLatin1Char('\x1b'))
                QTest::keyClick(to, Qt::Key_Escape);
            else
                QTest::keyClicks(to, QString(c));
        }
    });
}

} // namespace vt::test
