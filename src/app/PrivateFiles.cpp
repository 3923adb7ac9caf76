/*
 * Limits the program's files to the user running it. restrictNewFiles sets the process umask for
 * everything created later. makeFolderPrivate walks an existing folder tree and sets folders to
 * 0700 and files to 0600.
 */
#include "PrivateFiles.h"
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {

void restrictNewFiles()
{
    ::umask(077);
}

void makeFolderPrivate(const QString &root)
{
    if (!QFileInfo(root).isDir())
        return;
    const uid_t me = ::geteuid();
    auto tighten = [me](const QString &path, mode_t mode) {
        struct stat st {};
        const QByteArray p = QFile::encodeName(path);
        // lstat examines a link itself rather than its target. chmod runs only when the permission
        // bits differ, so 0644 becomes 0600 but 0600 is left untouched.
        if (::lstat(p.constData(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != me)
            return;
        if ((st.st_mode & 07777) != mode)
            ::chmod(p.constData(), mode);
    };
    tighten(root, 0700);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink())
            tighten(path, it.fileInfo().isDir() ? 0700 : 0600);
    }
}

} // namespace vt
