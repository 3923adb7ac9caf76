#pragma once
#include "DataFolder.h"
#include "framework/Database.h"
#include <QString>

namespace vt {

struct InitOptions {
    ConnectionSettings connection;   // kind Sqlite: the file is Database/<name> of the folder
    bool force = false;              // replace an existing database
};

// Creates a complete data folder: settings store, Param/param.ini and a database with every
// table and the seed rows. Refuses to touch an existing database unless forced.
bool initializeDataFolder(const DataFolder &folder, const InitOptions &options, QString *error);

// The default workstation settings written to a new param.ini.
bool writeDefaultParamIni(const QString &path, QString *error);

} // namespace vt
