/*
 * Implements the member password dialog. confirm accepts only when CheckMemberPassword matches the
 * text exactly as typed, so a correct plain stored password may be rehashed on the way. A wrong
 * entry keeps the dialog open with the text selected. ask runs the dialog modally and turns the
 * outcome into "OK" or "<NONE>".
 */
#include "TfrmInput.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "framework/widgets/PasswordDialogs.h"
#include "members/Members.h"
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace vt;

TfrmInput::TfrmInput(Database *db, const QString &memberNumber, const QVariant &stored, QWidget *parent)
    : QDialog(parent), m_db(db), m_number(memberNumber), m_stored(stored)
{
    setObjectName(QStringLiteral("TfrmInput"));
    setWindowTitle(QStringLiteral("输入密码："));
    setModal(true);
    // Typed characters are hidden behind the platform mask character.
    m_password = ui::maskedEdit(this, QStringLiteral("password"), ui::MaskChar::Platform);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("会员密码："), m_password);

    const ui::OkCancelRow row = ui::layOutWithOkCancel(this, form);
    connect(row.ok, &QPushButton::clicked, this, &TfrmInput::confirm);
    m_password->setFocus();
    ui::PrepareForm(this);
}

void TfrmInput::confirm()
{
    // Compared exactly as typed: no trimming.
    if (!CheckMemberPassword(m_db, m_number, m_stored, m_password->text())) {
        // The dialog stays open after a wrong password, so the operator can retry until it matches
        // or cancel.
        ui::showError(this, QStringLiteral("您所输入的密码有误,请您重新输入"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    accept();
}

QString TfrmInput::ask(Database *db, const QString &memberNumber, const QVariant &stored, QWidget *parent)
{
    TfrmInput dlg(db, memberNumber, stored, parent);
    dlg.exec();
    // A dialog closed by Cancel or the window button was never accepted, so the result is
    // "<NONE>".
    return dlg.result();
}
