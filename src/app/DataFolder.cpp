/*
 * Finds the data folder and derives the paths of its subfolders from one root that always ends in
 * '/', so each path is a plain concatenation; ensureFolders creates the folders and limits each to
 * its owner.
 */
#include "DataFolder.h"
#include "PrivateFiles.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace vt {

QString DataFolder::resolve(const QString &commandLineDir)
{
    // Each source is trimmed and made absolute, a relative one against the current directory.
    if (!commandLineDir.trimmed().isEmpty())
        return QDir(commandLineDir.trimmed()).absolutePath();
    const QString env = qEnvironmentVariable("VT_HOME").trimmed();
    if (!env.isEmpty())
        return QDir(env).absolutePath();
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME").trimmed();
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(xdg).absoluteFilePath(QStringLiteral("vtmember"));
}

QString DataFolder::fromArguments(const QStringList &args)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // A bare --data-dir as the last argument is skipped; 11 is the length of "--data-dir=".
        if (a == QLatin1String("--data-dir") && i + 1 < args.size())
            return args.at(i + 1);
        if (a.startsWith(QLatin1String("--data-dir=")))
            return a.mid(11);
    }
    return {};
}

DataFolder::DataFolder(QString root) : m_root(std::move(root))
{
    if (!m_root.endsWith(QLatin1Char('/')))
        m_root += QLatin1Char('/');
}

QString DataFolder::paramDir() const
{
    // "param/" is used only when it exists and "Param" does not.
    if (!QFileInfo::exists(m_root + QStringLiteral("Param")) && QFileInfo::exists(m_root + QStringLiteral("param")))
        return m_root + QStringLiteral("param/");
    return m_root + QStringLiteral("Param/");
}

bool DataFolder::ensureFolders(QString *error) const
{
    restrictNewFiles();
    QDir d;
    for (const QString &p : {m_root, paramDir(), databaseDir(), imagesDir(), backupDir()}) {
        if (!d.mkpath(p)) {
            if (error)
                *error = QStringLiteral("无法创建文件夹：%1").arg(p);
            return false;
        }
        ::chmod(QFile::encodeName(p).constData(), 0700);
    }
    return true;
}

} // namespace vt
