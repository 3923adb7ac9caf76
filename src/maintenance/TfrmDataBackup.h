#pragma once
#include <QString>
#include <functional>

class QWidget;
namespace vt { class TDM; }

// The backup and restore commands of the main menu: file dialog, progress window, messages.
namespace vt::maint {

// Asks for the backup file: a save dialog (save) or an open dialog; empty when cancelled.
using BackupFileChooser = std::function<QString(QWidget *parent, bool save, const QString &proposed)>;
// Window tests answer the file dialogs; an empty chooser restores the real dialogs.
void setBackupFileChooser(BackupFileChooser chooser);

// "数据备份". True when a backup was written.
bool RunDataBackup(TDM &dm, QWidget *parent);
// "数据还原" after the password confirmation. True when the database was replaced; the
// caller then restarts the program.
bool RunDataRestore(TDM &dm, QWidget *parent);

} // namespace vt::maint
