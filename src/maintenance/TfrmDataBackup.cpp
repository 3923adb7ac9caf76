/*
 * Runs the backup and restore commands of the main menu. Each picks a file through the real file
 * dialog, or through the chooser set by a test, then wraps the right-checked BackupData or
 * RestoreData in a progress window and reports the result in message boxes. Backup proposes a
 * time-stamped name in BackupPath, or in the data folder's backup directory when that is empty. It
 * adds the suffix and asks before overwriting. Restore also reports what it left out of the file.
 */
#include "TfrmDataBackup.h"
#include "Maintenance.h"
#include "TfrmProgress.h"
#include "app/TDM.h"
#include "framework/widgets/Messages.h"
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace vt::maint {

namespace {

BackupFileChooser &chooserHook()
{
    // Empty until setBackupFileChooser is called; while empty, choose() shows the real dialog.
    static BackupFileChooser hook;
    return hook;
}

const QString kFilter = QStringLiteral("数据备份文件 (*.vtbak)");

QString choose(QWidget *parent, bool save, const QString &proposed)
{
    if (chooserHook())
        return chooserHook()(parent, save, proposed);
    QFileDialog dlg(parent, save ? QStringLiteral("数据备份") : QStringLiteral("数据还原"), proposed, kFilter);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("vtbak"));
    // The overwrite question is ours, with the program's own wording.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (save)
        dlg.selectFile(proposed);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().constFirst();
}

} // namespace

void setBackupFileChooser(BackupFileChooser chooser)
{
    chooserHook() = std::move(chooser);
}

bool RunDataBackup(TDM &dm, QWidget *parent)
{
    const QString folder = dm.BackupPath.isEmpty() ? dm.folder().backupDir() : dm.BackupPath;
    // Created up front so the dialog opens in a folder that exists.
    QDir().mkpath(folder);
    QString file = choose(parent, true, backupFileName(folder, dm.BackupTitle, QDateTime::currentDateTime()));
    if (file.isEmpty())
        return false;
    // The suffix is added only when there is none: "shop" becomes "shop.vtbak", while "shop.bak"
    // is kept as typed.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".vtbak");
    TfrmProgress progress(QStringLiteral("正在进行数据备份操作,请稍候......"), parent);
    // Declining returns false with nothing written.
    if (QFileInfo::exists(file) && !ui::askYesNo(parent, QStringLiteral("该备份文件已经存在，您是否要覆盖该文件?(Y/N)")))
        return false;
    // The old file is replaced only once the new copy is complete.
    const BackupResult r = BackupData(dm, file);
    progress.finish();
    progress.close();
    if (!r.ok) {
        ui::showError(parent, r.message);
        return false;
    }
    ui::showInfo(parent, QStringLiteral("数据备份完成：%1").arg(r.file));
    return true;
}

bool RunDataRestore(TDM &dm, QWidget *parent)
{
    const QString folder = dm.BackupPath.isEmpty() ? dm.folder().backupDir() : dm.BackupPath;
    // Restore proposes only the folder; the user picks an existing file.
    const QString file = choose(parent, false, folder);
    if (file.isEmpty())
        return false;
    TfrmProgress progress(QStringLiteral("正在进行数据还原操作,请稍候......"), parent);
    const RestoreResult r = RestoreData(dm, file);
    progress.finish();
    progress.close();
    if (!r.ok) {
        ui::showError(parent, r.message);
        return false;
    }
    // What the file held beyond the program's own objects was left out: the shop must know.
    if (const QString note = removedObjectsNote(r); !note.isEmpty())
        ui::showInfo(parent, note);
    ui::showInfo(parent, kMsgRestoreDone);
    return true;
}

} // namespace vt::maint
