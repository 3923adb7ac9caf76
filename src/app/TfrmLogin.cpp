/*
 * Builds the modal login dialog, with a fixed-size banner, a non-editable operator list and a
 * password field. The operator list is filled from the database when the dialog is built. logIn()
 * passes the chosen name and the typed password to Login() and keeps its failure kind, so the
 * caller can tell an end-of-program rejection from an ordinary one.
 */
#include "TfrmLogin.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

TfrmLogin::TfrmLogin(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("系统登录"));
    setModal(true);

    auto *banner = new QLabel(QStringLiteral("维拓会员管理系统"), this);
    banner->setObjectName(QStringLiteral("banner"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setMinimumHeight(72);
    banner->setStyleSheet(QStringLiteral(
        "QLabel#banner { color: white; font-size: 20pt; font-weight: bold;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1f4e8c, stop:1 #3f8fd2); }"));

    // Not editable: the name must be one of those that fillNames() loaded.
    m_name = new QComboBox(this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setEditable(false);
    m_name->setMinimumWidth(200);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用 户 名："), m_name);
    form->addRow(QStringLiteral("登录密码："), m_password);
    form->setContentsMargins(24, 16, 24, 8);

    m_ok = new QPushButton(QStringLiteral("登录(&O)"), this);
    m_ok->setObjectName(QStringLiteral("login"));
    m_ok->setDefault(true);
    m_exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    m_exit->setObjectName(QStringLiteral("exit"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);
    buttons->setContentsMargins(24, 0, 24, 16);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(banner);
    top->addLayout(form);
    top->addLayout(buttons);
    // Fixed at the layout's size hint once all rows are in place, so the dialog cannot be resized.
    setFixedSize(sizeHint());

    connect(m_name, &QComboBox::activated, this, &TfrmLogin::nameChosen);
    connect(m_ok, &QPushButton::clicked, this, &TfrmLogin::logIn);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    fillNames();
    ui::PrepareForm(this);
}

void TfrmLogin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Focus goes to the password on each show, as the operator name is usually already selected.
    m_password->setFocus();
}

void TfrmLogin::fillNames()
{
    // On a database error the list stays empty and the error is shown, while the dialog still
    // opens.
    m_name->clear();
    try {
        m_name->addItems(OperatorNames(m_dm.db()));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmLogin::nameChosen()
{
    m_password->setFocus();
    m_password->selectAll();
}

void TfrmLogin::logIn()
{
    const LoginResult r = Login(m_dm, m_name->currentText(), m_password->text());
    // Stored before branching so that rightsMissing() and lastFailure() report this attempt
    // whether it was accepted or rejected.
    m_failure = r.failure;
    if (r.ok) {
        accept();
        return;
    }
    ui::showError(this, r.message);
    // A missing rights type ends the dialog as rejected; every other failure keeps it open with
    // the password selected for another try.
    if (r.failure == LoginFailure::RightsMissing) {
        reject();
        return;
    }
    m_password->setFocus();
    m_password->selectAll();
}
