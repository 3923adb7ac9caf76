/*
 * Declares the read-only dialog that shows one operation log entry, looked up by its ID.
 */
#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
namespace vt { class Database; }

// One operation log entry, read-only.
class TfrmLogInfo : public QDialog {
    Q_OBJECT
public:
    TfrmLogInfo(const vt::Database &db, qint64 id, QWidget *parent = nullptr);
    QString eventText() const;

private:
    QLineEdit *m_time, *m_operator, *m_till;
    QPlainTextEdit *m_event;
};
