#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;

// The configuration program's window: edits the items of the settings store and tests
// the connection they describe.
class TfrmDatabaseTool : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDatabaseTool(const QString &dataDir, QWidget *parent = nullptr);
    bool save();
    bool testConnection(QString *message);

private:
    void load();
    void updateKind();
    QString damagedStoreText() const;
    QString m_dataDir;
    QComboBox *m_kind = nullptr, *m_sslMode = nullptr;
    QLineEdit *m_file = nullptr, *m_server = nullptr, *m_user = nullptr, *m_password = nullptr,
              *m_database = nullptr, *m_backupPath = nullptr, *m_backupTitle = nullptr;
    QLabel *m_status = nullptr;
};
