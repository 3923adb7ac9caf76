#pragma once
#include <QDialog>

class QPushButton;
namespace vt { class TDM; }

// The exit window: backup-and-exit, exit, cancel, change of operator.
class TfrmSysExit : public QDialog {
    Q_OBJECT
public:
    enum class Choice { Close, Cancel, Remember };
    TfrmSysExit(vt::TDM &dm, QWidget *parent = nullptr);
    Choice choice() const { return m_choice; }
    // The backup file written by "备份并退出", if any.
    QString backupFile() const { return m_backupFile; }

private:
    void backupAndExit();
    vt::TDM &m_dm;
    Choice m_choice = Choice::Cancel;
    QString m_backupFile;
};
