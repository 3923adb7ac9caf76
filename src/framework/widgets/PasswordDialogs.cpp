/*
 * Builds password dialogs from small pieces. maskedEdit makes one masked field, passwordPairForm
 * puts two of them in a form layout, and layOutWithOkCancel places a form above an OK/cancel row
 * and fixes the dialog's size. NewPasswordDialog assembles these pieces and connects OK to
 * confirm(), which checks both fields before accepting; cancel goes to reject(). Error and
 * question boxes go through Messages.h, so window tests can answer them through its hook.
 */
#include "PasswordDialogs.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vt::ui {

QLineEdit *maskedEdit(QWidget *parent, const QString &name, MaskChar mask, int minWidth)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    // With MaskChar::Platform no style sheet is set and the style's own mask character stays.
    if (mask == MaskChar::Asterisk)
        e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    if (minWidth > 0)
        e->setMinimumWidth(minWidth);
    return e;
}

PasswordPair passwordPairForm(QWidget *parent, const QString &passwordLabel, MaskChar mask)
{
    PasswordPair p;
    p.password = maskedEdit(parent, QStringLiteral("password"), mask);
    p.confirm = maskedEdit(parent, QStringLiteral("confirmPassword"), mask);
    // The layout has no parent here; it is adopted only when layOutWithOkCancel adds it to the
    // dialog's top layout.
    p.form = new QFormLayout;
    p.form->addRow(passwordLabel, p.password);
    p.form->addRow(QStringLiteral("确认密码："), p.confirm);
    return p;
}

OkCancelRow layOutWithOkCancel(QDialog *dlg, QFormLayout *form, const QString &okText, const QString &okName)
{
    OkCancelRow row;
    row.ok = new QPushButton(okText, dlg);
    row.ok->setObjectName(okName);
    row.ok->setDefault(true);
    row.cancel = new QPushButton(QStringLiteral("取消(&C)"), dlg);
    row.cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(row.ok);
    buttons->addWidget(row.cancel);

    auto *top = new QVBoxLayout(dlg);
    top->addLayout(form);
    top->addLayout(buttons);
    // The size hint is read only after the top layout is installed, so the fixed size covers the
    // form and the buttons.
    dlg->setFixedSize(dlg->sizeHint());
    // Through the virtual slot, so a dialog that refuses to close keeps refusing.
    QObject::connect(row.cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    return row;
}

NewPasswordDialog::NewPasswordDialog(const Texts &texts, QWidget *parent) : QDialog(parent), m_texts(texts)
{
    setWindowTitle(texts.title);
    setModal(true);
    const PasswordPair pair = passwordPairForm(this, texts.passwordLabel, texts.mask);
    m_password = pair.password;
    m_confirm = pair.confirm;
    // The two fields must already be in the form when this call fixes the dialog's size.
    const OkCancelRow row = layOutWithOkCancel(this, pair.form);
    connect(row.ok, &QPushButton::clicked, this, &NewPasswordDialog::confirm);
    m_password->setFocus();
    PrepareForm(this);
}

QString NewPasswordDialog::password() const
{
    return m_password->text();
}

void NewPasswordDialog::confirm()
{
    // Compared exactly, without trimming: "abc" and "abc " count as a mismatch.
    if (m_password->text() != m_confirm->text()) {
        showError(this, m_texts.mismatch);
        QLineEdit *f = m_texts.mismatchFocusesConfirm ? m_confirm : m_password;
        f->setFocus();
        // Selecting the text lets the next keystrokes replace the wrong entry.
        f->selectAll();
        return;
    }
    // A password of only spaces counts as empty for the question, yet if the answer is Yes,
    // password() still returns the spaces; answering No leaves the dialog open.
    if (m_password->text().trimmed().isEmpty() && !askYesNo(this, m_texts.askEmpty)) {
        m_password->setFocus();
        return;
    }
    accept();
}

} // namespace vt::ui
