#pragma once
// The fuzz inputs reach the readers as files, the way the program meets them.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace fuzz {

// Qt's plugins (the SQLite driver) are found through the application object.
inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "vtfuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

inline QString writeInput(const char *suffix, const uint8_t *data, size_t size)
{
    ensureApp();
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/vtfuzz-%1").arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    const QString file = dir + QLatin1String("/input") + QLatin1String(suffix);
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    return file;
}

} // namespace fuzz
