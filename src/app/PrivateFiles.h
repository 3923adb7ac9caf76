#pragma once
#include <QString>

namespace vt {

// Files and folders this process creates from now on are its user's alone (umask 077),
// whatever umask the program was started with: the database, its journal, backups, photos
// and settings hold members' data and the shop's passwords.
void restrictNewFiles();

// The folder and everything in it private to the user: folders 0700, files 0600 (an
// installation from before, a file copied in with its source's mode). Symbolic links and
// files of other users are left alone.
void makeFolderPrivate(const QString &root);

} // namespace vt
