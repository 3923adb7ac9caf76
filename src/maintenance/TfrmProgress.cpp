/*
 * A modal progress window scaled 0 to 10000, with no cancel button, shown at once. It stays open
 * at its maximum until the caller closes it.
 */
#include "TfrmProgress.h"
#include <QApplication>

TfrmProgress::TfrmProgress(const QString &text, QWidget *parent) : QProgressDialog(text, QString(), 0, 10000, parent)
{
    setObjectName(QStringLiteral("TfrmProgress"));
    setWindowTitle(QStringLiteral("进程......"));
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
    setValue(0);
    // Lets the dialog paint before the caller's blocking work begins.
    QApplication::processEvents();
}

void TfrmProgress::step(int value)
{
    setValue(value);
    QApplication::processEvents();
}
