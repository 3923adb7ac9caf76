#pragma once
#include <QString>
#include <QStringList>

namespace vt {

// The one folder that holds vtsystem.vt, Param/, Database/, Images/ and backups.
class DataFolder {
public:
    // --data-dir wins, then $VT_HOME, then $XDG_DATA_HOME/vtmember (~/.local/share/vtmember).
    static QString resolve(const QString &commandLineDir = QString());
    // Picks "--data-dir DIR" or "--data-dir=DIR" out of an argument list.
    static QString fromArguments(const QStringList &args);

    explicit DataFolder(QString root);
    QString root() const { return m_root; }           // with a trailing '/'
    QString settingsStore() const { return m_root + QStringLiteral("vtsystem.vt"); }
    // "Param" and "param" are one folder: whichever exists is used.
    QString paramDir() const;
    QString paramIni() const { return paramDir() + QStringLiteral("param.ini"); }
    QString databaseDir() const { return m_root + QStringLiteral("Database/"); }
    QString imagesDir() const { return m_root + QStringLiteral("Images/"); }
    QString backupDir() const { return m_root + QStringLiteral("Backup/"); }
    QString defaultDatabaseName() const { return QStringLiteral("vtmember.db"); }

    bool ensureFolders(QString *error = nullptr) const;

private:
    QString m_root;
};

} // namespace vt
