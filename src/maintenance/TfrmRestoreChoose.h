#pragma once
#include "BackupFacts.h"
#include <QDialog>

class QLabel;
class QTableWidget;

// Picks the backup to restore: the backups of the folder with their time, size and
// database kind in full, the chosen one spelt out below; "其他文件" browses elsewhere.
class TfrmRestoreChoose : public QDialog {
    Q_OBJECT
public:
    TfrmRestoreChoose(const QString &folder, QWidget *parent = nullptr);
    QString chosenFile() const { return m_chosen; }
    QTableWidget *table() const { return m_table; }
    QLabel *detail() const { return m_detail; }

private:
    void fill(const QList<vt::maint::BackupFacts> &files);
    void showCurrent();
    void browse();

    QString m_folder;
    QList<vt::maint::BackupFacts> m_files;
    QTableWidget *m_table = nullptr;
    QLabel *m_detail = nullptr;
    QString m_chosen;
};
