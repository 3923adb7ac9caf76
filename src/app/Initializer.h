#pragma once
#include "DataFolder.h"
#include "framework/Database.h"
#include <QString>

namespace vt {

struct InitOptions {
    ConnectionSettings connection;   // kind Sqlite: the file is Database/<name> of the folder
    bool force = false;              // replace an existing database
    // PostgreSQL: a database another till has already set up is used as it is (the next
    // till of a shop); without it such a database is refused.
    bool join = false;
};

// Creates a complete data folder: settings store, Param/param.ini and a database with every
// table and the seed rows. Refuses to touch an existing database unless forced; forced, it
// first backs the old database up into the folder's Backup/ (its file in `replacedBackup`)
// and changes nothing when that backup fails.
bool initializeDataFolder(const DataFolder &folder, const InitOptions &options, QString *error,
                          QString *replacedBackup = nullptr);

// The default workstation settings written to a new param.ini.
bool writeDefaultParamIni(const QString &path, QString *error);

} // namespace vt
