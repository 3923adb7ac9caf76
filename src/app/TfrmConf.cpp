/*
 * Builds the password re-entry dialog that guards data-losing operations, and the helper that runs
 * it modally. confirm() checks the typed text with VerifyCurrentOperatorPassword. Only on success
 * does it set m_result to "OK" and accept, and ConfirmLoginPassword compares that text after
 * exec() returns. A wrong password keeps the dialog open, with the text selected for retyping.
 */
#include "TfrmConf.h"
#include "app/Operators.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

TfrmConf::TfrmConf(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("确认密码"));
    setModal(true);

    auto *text = new QLabel(QStringLiteral(
        "　　此操作对系统的数据的影响比较大，如果操作失误可能会导致数据丢失！您是否确定要进行此操作，"
        "如果[否]请单击<取消>，如果[是]请输入<确认密码>，即系统的<登录密码>，再单击<确定>。"), this);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFixedWidth(340);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    // Draws each hidden character as an asterisk (character code 42) in place of the platform's
    // default mask.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("确认密码："), m_password);

    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *again = new QPushButton(QStringLiteral("改更(&R)"), this);
    again->setObjectName(QStringLiteral("retype"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(again);
    buttons->addWidget(cancel);

    auto *top = new QVBoxLayout(this);
    top->addWidget(text);
    top->addLayout(form);
    top->addLayout(buttons);
    // Fixed at the size the finished layout asks for, so the wrapped 340-pixel text decides the
    // height.
    setFixedSize(sizeHint());

    connect(ok, &QPushButton::clicked, this, &TfrmConf::confirm);
    connect(again, &QPushButton::clicked, this, &TfrmConf::retype);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_password->setFocus();
    ui::PrepareForm(this);
}

void TfrmConf::confirm()
{
    if (!VerifyCurrentOperatorPassword(m_dm, m_password->text())) {
        ui::showError(this, QStringLiteral("您所输入的确认密码有误，请您重新输入"));
        m_password->setFocus();
        m_password->selectAll();
        return;
    }
    m_result = QStringLiteral("OK");
    accept();
}

void TfrmConf::retype()
{
    // Clears the field but keeps the dialog open; m_result is not touched.
    m_password->clear();
    m_password->setFocus();
}

namespace vt {

bool ConfirmLoginPassword(TDM &dm, QWidget *parent)
{
    TfrmConf dlg(dm, parent);
    dlg.exec();
    // Cancel, Esc or closing the window leave the text empty, so each of them returns false.
    return dlg.resultText() == QLatin1String("OK");
}

} // namespace vt
