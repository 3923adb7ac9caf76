/*
 * Runs the ledger check on open and again on demand. It shows a one-line verdict and the full
 * report text. The rebuild button appears only when the report has day-total findings. After a
 * successful rebuild the check runs again, so the verdict, report and button reflect the rebuilt
 * totals.
 */
#include "TfrmLedgerCheck.h"
#include "app/TDM.h"
#include "maintenance/Ledger.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The rebuild button, summary and report are created in the initializer list with this dialog as
// parent, so the dialog's children own them.
TfrmLedgerCheck::TfrmLedgerCheck(vt::TDM &dm, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_rebuild(new QPushButton(QStringLiteral("重建资金日汇总"), this)), m_summary(new QLabel(this)),
      m_report(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TfrmLedgerCheck"));
    setWindowTitle(QStringLiteral("账目核对"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *again = new QPushButton(QStringLiteral("重新核对"), this);
    again->setObjectName(QStringLiteral("again"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    connect(again, &QPushButton::clicked, this, &TfrmLedgerCheck::runCheck);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_rebuild->setObjectName(QStringLiteral("rebuild"));
    // Starts hidden; runCheck decides whether to show it.
    m_rebuild->hide();
    connect(m_rebuild, &QPushButton::clicked, this, &TfrmLedgerCheck::rebuildDayTotals);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_rebuild);
    buttons->addStretch();
    buttons->addWidget(again);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_report, 1);
    layout->addLayout(buttons);
    resize(760, 480);
    // The check runs during construction, so the dialog opens with a report already filled.
    runCheck();
}

void TfrmLedgerCheck::runCheck()
{
    // A wait cursor covers the blocking check and is restored before any text changes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const vt::LedgerReport r = vt::CheckLedger(m_dm.db());
    QApplication::restoreOverrideCursor();
    // There are three verdicts: balanced; not balanced with no error text, which shows the
    // findings count; or a non-empty error, meaning the check could not finish.
    m_summary->setText(r.balanced() ? QStringLiteral("全部账目相符。")
                       : r.error.isEmpty() ? QStringLiteral("发现%1处账目不符，请核查。").arg(r.findings.size())
                                           : QStringLiteral("账目检查无法完成。"));
    m_report->setPlainText(r.text());
    m_rebuild->setVisible(vt::hasDayTotalFindings(r));
}

void TfrmLedgerCheck::rebuildDayTotals()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty string means success; any other text is shown as the reason for failure.
    const QString e = vt::RebuildDayTotals(m_dm);
    QApplication::restoreOverrideCursor();
    if (!e.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("资金日汇总重建失败：") + e);
        return;
    }
    // Rechecking after a rebuild refreshes the report and hides the button once no day-total
    // finding remains.
    runCheck();
}

QString TfrmLedgerCheck::reportText() const { return m_report->toPlainText(); }
