#pragma once
#include <QDialog>
#include <QString>

class QFormLayout;
class QLineEdit;
class QPushButton;

namespace vt::ui {

// How a masked field hides what is typed: the style's own bullet, or '*'.
enum class MaskChar { Platform, Asterisk };

// A password field named `name`. minWidth 0 leaves the width to the layout.
QLineEdit *maskedEdit(QWidget *parent, const QString &name, MaskChar mask = MaskChar::Asterisk,
                      int minWidth = 180);

// The "password" / "confirmPassword" fields, labelled passwordLabel and "确认密码：".
struct PasswordPair {
    QLineEdit *password;
    QLineEdit *confirm;
    QFormLayout *form;
};
PasswordPair passwordPairForm(QWidget *parent, const QString &passwordLabel, MaskChar mask);

struct OkCancelRow {
    QPushButton *ok;       // the default button; its click is the caller's to connect
    QPushButton *cancel;   // "cancel", tied to the dialog's reject() (an override included)
};
// Lays the dialog out as `form` over a right-aligned OK/"取消(&C)" row and fixes its size to
// fit, so anything that changes the size hint must be set before this call.
OkCancelRow layOutWithOkCancel(QDialog *dlg, QFormLayout *form,
                               const QString &okText = QStringLiteral("确定(&O)"),
                               const QString &okName = QStringLiteral("ok"));

// A new password typed twice. OK refuses a mismatch and, for an empty password, asks first;
// otherwise the dialog is accepted and password() holds the text as typed.
class NewPasswordDialog : public QDialog {
    Q_OBJECT
public:
    QString password() const;

protected:
    struct Texts {
        QString title;
        QString passwordLabel;
        QString mismatch;               // error shown when the two entries differ
        QString askEmpty;               // yes/no question before accepting an empty password
        bool mismatchFocusesConfirm;    // after a mismatch: the second field, else the first
        MaskChar mask;
    };
    NewPasswordDialog(const Texts &texts, QWidget *parent);

private:
    void confirm();

    Texts m_texts;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
};

} // namespace vt::ui
