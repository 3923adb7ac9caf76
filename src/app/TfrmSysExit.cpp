/*
 * Builds the exit dialog, which offers backup and exit, exit, cancel, or a change of user. Each
 * button records a Choice before accepting or rejecting, and the main window reads that choice
 * after exec(). Backup runs synchronously behind a window-modal progress dialog; only a successful
 * backup records its file, writes the operation log and ends as Close.
 */
#include "TfrmSysExit.h"
#include "Backup.h"
#include "TDM.h"
#include "framework/widgets/Messages.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSysExit::TfrmSysExit(vt::TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("退出提示"));
    setObjectName(QStringLiteral("TfrmSysExit"));
    auto *text = new QLabel(QStringLiteral("您是要退出本系统，还是要切换用户？\n退出之前可以先备份数据。"), this);
    auto *backup = new QPushButton(QStringLiteral("备份并退出(&U)"), this);
    auto *exit = new QPushButton(QStringLiteral("直接退出(&E)"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消并返回(&B)"), this);
    auto *relogin = new QPushButton(QStringLiteral("切换用户(&H)"), this);
    backup->setObjectName(QStringLiteral("btnBackup"));
    exit->setObjectName(QStringLiteral("btnExit"));
    cancel->setObjectName(QStringLiteral("btnCancel"));
    relogin->setObjectName(QStringLiteral("btnRelogin"));
    // Cancel is the default, so Enter returns to the program.
    cancel->setDefault(true);
    auto *buttons = new QHBoxLayout;
    for (auto *b : {backup, exit, cancel, relogin})
        buttons->addWidget(b);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(text);
    lay->addLayout(buttons);

    connect(backup, &QPushButton::clicked, this, &TfrmSysExit::backupAndExit);
    connect(exit, &QPushButton::clicked, this, [this] { m_choice = Choice::Close; accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { m_choice = Choice::Cancel; reject(); });
    // "切换用户" accepts with Remember, which the main window turns into a restart.
    connect(relogin, &QPushButton::clicked, this, [this] { m_choice = Choice::Remember; accept(); });
}

void TfrmSysExit::backupAndExit()
{
    QProgressDialog progress(QStringLiteral("正在进行数据备份操作,请稍候......"), QString(), 0, 1000, this);
    progress.setWindowTitle(QStringLiteral("进程......"));
    progress.setWindowModality(Qt::WindowModal);
    // Shown at once rather than after the usual delay, because the backup below blocks the event
    // loop.
    progress.setMinimumDuration(0);
    progress.setValue(0);
    // Lets the progress dialog paint before the blocking backup starts.
    QApplication::processEvents();
    const vt::BackupResult r = vt::backupDatabase(m_dm.db(), m_dm.BackupPath, m_dm.BackupTitle);
    if (!r.ok) {
        progress.close();
        vt::ui::showError(this, r.message);
        // On failure m_choice and m_backupFile stay unchanged and nothing is logged.
        return; // the exit window stays
    }
    progress.setValue(1000);
    m_backupFile = r.file;
    m_dm.WriteOperationLog(QStringLiteral("进行[数据备份],备份文件：") + r.file);
    m_choice = Choice::Close;
    accept();
}
