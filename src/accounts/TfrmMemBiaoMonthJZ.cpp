/*
 * Builds and runs the settlement dialog for a monthly package. The due amount is shown read-only,
 * and ProposePayment(due, balance) seeds the cash and card edits. The change edit follows cash
 * plus card minus due. F5 and F6 jump to the cash and card edits, while F7, the OK button or Enter
 * in the card edit call confirm(), which checks the entry with CheckPackagePayment. A passing
 * check stores the checked cash, card and change texts in m_result and accepts; a failing one
 * shows the message and refocuses the field it names.
 */
#include "TfrmMemBiaoMonthJZ.h"
#include "accounts/MonthlyPackages.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

TfrmMemBiaoMonthJZ::TfrmMemBiaoMonthJZ(Money due, Money balance, bool debtsAllowed, QWidget *parent)
    : QDialog(parent), m_due(due), m_balance(balance), m_debtsAllowed(debtsAllowed)
{
    setObjectName(QStringLiteral("TfrmMemBiaoMonthJZ"));
    setWindowTitle(QStringLiteral("包月结算"));
    auto *grid = new QGridLayout;
    // The due edit is read-only and takes no focus, so Tab and the shortcuts only ever land on
    // cash or card.
    auto *dueEdit = new QLineEdit(due.toString(), this);
    dueEdit->setObjectName(QStringLiteral("due"));
    dueEdit->setReadOnly(true);
    dueEdit->setFocusPolicy(Qt::NoFocus);
    // The proposal's cash and card are strings put straight into the edits; how they split the due
    // amount against the card balance is decided by ProposePayment.
    const PaymentProposal proposal = ProposePayment(due, balance);
    m_cash = new QLineEdit(proposal.cash, this);
    m_cash->setObjectName(QStringLiteral("cash"));
    m_card = new QLineEdit(proposal.card, this);
    m_card->setObjectName(QStringLiteral("card"));
    m_change = new QLineEdit(this);
    m_change->setObjectName(QStringLiteral("change"));
    m_change->setReadOnly(true);
    m_change->setFocusPolicy(Qt::NoFocus);
    // One validator is shared by all four edits and only limits typed characters to digits, '-'
    // and '.'; a text such as '-.' still gets through, and confirm() judges the value.
    auto *keys = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9.]*")), this);
    for (QLineEdit *e : {dueEdit, m_cash, m_card, m_change}) {
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setValidator(keys);
        QFont f = e->font();
        // Each edit's font is scaled to 1.4 times its point size and made bold; for example, 9 pt
        // becomes 12.6 pt.
        f.setPointSizeF(f.pointSizeF() * 1.4);
        f.setBold(true);
        e->setFont(f);
    }
    // Rows go into the grid in this array's order, one per row; r ends at 4, so the balance label
    // takes row 4 and spans both columns.
    const std::pair<QString, QLineEdit *> rows[] = {{QStringLiteral("应收金额："), dueEdit},
                                                    {QStringLiteral("现金支付【F5】："), m_cash},
                                                    {QStringLiteral("卡内支付【F6】："), m_card},
                                                    {QStringLiteral("找　　零："), m_change}};
    int r = 0;
    for (const auto &[caption, edit] : rows) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(edit);
        grid->addWidget(l, r, 0, Qt::AlignRight);
        grid->addWidget(edit, r, 1);
        ++r;
    }
    auto *balanceLabel = new QLabel(QStringLiteral("会员卡内余额：%1 元").arg(balance.toString()), this);
    balanceLabel->setObjectName(QStringLiteral("balance"));
    grid->addWidget(balanceLabel, r, 0, 1, 2);

    m_ok = new QPushButton(QStringLiteral("确定【F7】"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    // Neither button is auto-default, so Enter in an edit runs that edit's own returnPressed
    // handler and does not press a default button.
    m_ok->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("取消【Esc】"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);

    // key() binds a key to a lambda through a QShortcut parented to the dialog, so the shortcut is
    // destroyed with the dialog.
    auto key = [this](int k, std::function<void()> run) {
        auto *s = new QShortcut(QKeySequence(k), this);
        connect(s, &QShortcut::activated, this, std::move(run));
    };
    key(Qt::Key_F5, [this] { m_cash->setFocus(); m_cash->selectAll(); });
    key(Qt::Key_F6, [this] { m_card->setFocus(); m_card->selectAll(); });
    key(Qt::Key_F7, [this] { confirm(); });
    // Enter in cash moves on to card while card is enabled, and otherwise confirms at once.
    connect(m_cash, &QLineEdit::returnPressed, this, [this] {
        if (m_card->isEnabled()) {
            m_card->setFocus();
            m_card->selectAll();
        } else {
            confirm();
        }
    });
    connect(m_card, &QLineEdit::returnPressed, this, &TfrmMemBiaoMonthJZ::confirm);
    // textChanged also fires on setText, so the change stays current after any programmatic change
    // as well as after typing.
    connect(m_cash, &QLineEdit::textChanged, this, &TfrmMemBiaoMonthJZ::updateChange);
    connect(m_card, &QLineEdit::textChanged, this, &TfrmMemBiaoMonthJZ::updateChange);
    connect(m_ok, &QPushButton::clicked, this, &TfrmMemBiaoMonthJZ::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this);
    // Run once so the change shows before any typing; for example, cash 100.00, card 0.00 and due
    // 80.00 show 20.00.
    updateChange();
    resize(380, 260);
    m_cash->setFocus();
    m_cash->selectAll();
}

void TfrmMemBiaoMonthJZ::updateChange()
{
    // If either text fails to parse, the change edit keeps its previous text and is not cleared; a
    // negative result such as 50.00 + 0.00 - 80.00 = -30.00 is shown as is.
    const auto cash = Money::parse(m_cash->text());
    const auto card = Money::parse(m_card->text());
    if (cash && card)
        m_change->setText((*cash + *card - m_due).toString());
}

void TfrmMemBiaoMonthJZ::confirm()
{
    // All validation lives in CheckPackagePayment; on failure, status.field chooses the edit to
    // refocus, and any field other than the card falls back to cash.
    const PaymentCheck c = CheckPackagePayment(m_due, m_cash->text(), m_card->text(), m_balance, m_debtsAllowed);
    if (!c) {
        ui::showError(this, c.status.message);
        QLineEdit *e = c.status.field == kPaymentFieldCard ? m_card : m_cash;
        e->setFocus();
        e->selectAll();
        return;
    }
    // The results come from the checked payment rather than the raw edit texts, so they carry
    // Money::toString formatting; if the dialog is rejected, m_result keeps its empty strings.
    m_result[0] = c.payment.cash.toString();
    m_result[1] = c.payment.card.toString();
    m_result[2] = c.payment.change.toString();
    accept();
}
