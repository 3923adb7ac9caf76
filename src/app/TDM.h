#pragma once
#include "Connection.h"
#include "DataFolder.h"
#include "Parameters.h"
#include "Rights.h"
#include "SettingsStore.h"
#include "framework/Database.h"
#include "framework/IniFile.h"
#include <QMap>
#include <QString>
#include <memory>

namespace vt {

// Result of the start-up's database steps, for the window to report.
struct OpenResult {
    bool ok = false;
    QStringList notices;         // shown one by one, start-up goes on
    QString fatalMessage;        // shown, then the program ends
    bool startDatabaseTool = false;
    bool busy = false;           // another till holds the database: worth trying again
};

// The data module: one per process, owning the connection, the settings store, the
// workstation settings file and the logged-in operator's values.
class TDM {
public:
    explicit TDM(const QString &dataDir);
    ~TDM();

    const DataFolder &folder() const { return m_folder; }
    Database &db() { return m_db; }
    const Database &db() const { return m_db; }
    const Dialect &dialect() const { return m_db.dialect(); }
    SettingsStore &settings() { return m_settings; }
    IniSettings &ini() { return m_ini; }
    const IniSettings &ini() const { return m_ini; }

    // Start-up: param.ini, the settings store, the connection and the schema.
    OpenResult openDatabase();
    // Tests and tools: open a given database directly (schema created or upgraded).
    // `busy` is set when another connection held the lock the schema upgrade needed.
    bool openWith(const ConnectionSettings &settings, QString *error = nullptr, bool *busy = nullptr);

    // Never throws and never reports: logging must not interrupt the caller.
    void WriteOperationLog(const QString &event) noexcept;
    // Card statuses by expiry date and ended monthly packages; lost or cancelled cards untouched.
    void RefreshMemberExpiry(const QDate &today = QDate::currentDate());

    // Run-time values
    QString AccessDatabasePath;
    QString AccessDatabaseName;
    QString DatabaseName;
    QString BackupPath;
    QString BackupTitle;
    QString CurrentOperatorNo;
    QString CurrentOperatorName;
    QString CurrentRightsType;
    QString TillNo;
    Parameters params;
    OperatorRights CurrentRights;
    bool HasRight(const QString &column) const { return CurrentRights.has(column); }
    QString PostFlag = QStringLiteral("C");
    // How long start-up and every statement wait for another till's lock.
    int busyTimeoutMs = 10000;

private:
    DataFolder m_folder;
    SettingsStore m_settings;
    Database m_db;
    IniSettings m_ini;
};

} // namespace vt
