#pragma once
#include "DataFolder.h"
#include <QString>

namespace vt {

// Writes the help page into the data folder when it is missing and returns its path
// (empty when it cannot be written).
QString ensureHelpPage(const DataFolder &folder);

// The program's own help page (HTML), for when the file cannot be written or read.
QString builtInHelpPage();

} // namespace vt
