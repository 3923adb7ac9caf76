#pragma once
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace vt::test {

// Saves what the cashier would see when VT_SCREENSHOT_DIR names a folder (for looking at
// the windows after a change; the tests never depend on it).
inline void screenshot(QWidget *w, QString name)
{
    const QString dir = qEnvironmentVariable("VT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace vt::test
