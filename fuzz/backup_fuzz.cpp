// Any bytes as a SQLite backup file handed to the restore check.
#include "FuzzFile.h"
#include "app/Backup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzz::writeInput(".db", data, size);
    (void)vt::checkBackupFile(vt::DbKind::Sqlite, file);
    return 0;
}
