#pragma once
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace vt { class TDM; }

// Runs the ledger check and shows its report; 重新核对 runs it again. When the stored day
// totals of the funds disagree with the documents, 重建资金日汇总 sums them again.
class TfrmLedgerCheck : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLedgerCheck(vt::TDM &dm, QWidget *parent = nullptr);
    QString reportText() const;
    void runCheck();
    void rebuildDayTotals();

private:
    vt::TDM &m_dm;
    QPushButton *m_rebuild;
    QLabel *m_summary;
    QPlainTextEdit *m_report;
};
