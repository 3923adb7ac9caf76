#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
namespace vt { class Database; }

// Runs the ledger check and shows its report; 重新核对 runs it again.
class TfrmLedgerCheck : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLedgerCheck(const vt::Database &db, QWidget *parent = nullptr);
    QString reportText() const;
    void runCheck();

private:
    const vt::Database &m_db;
    QLabel *m_summary;
    QPlainTextEdit *m_report;
};
