#pragma once
#include <QDialog>
#include <QVariant>

class QLineEdit;
namespace vt { class Database; }

// "输入密码：": asks a member's password before a card operation. result() is "OK" when the
// typed text matches the stored password, "<NONE>" when the operator gave up.
class TfrmInput : public QDialog {
    Q_OBJECT
public:
    // `stored` is the member's 密码 as read (a hash, or plain text from older data; a plain
    // value is replaced by its hash on the first match when db is given).
    TfrmInput(vt::Database *db, const QString &memberNumber, const QVariant &stored, QWidget *parent = nullptr);
    QString result() const { return QDialog::result() == Accepted ? QStringLiteral("OK") : QStringLiteral("<NONE>"); }

    static QString ask(vt::Database *db, const QString &memberNumber, const QVariant &stored, QWidget *parent);

private:
    void confirm();
    vt::Database *m_db;
    QString m_number;
    QVariant m_stored;
    QLineEdit *m_password;
};
