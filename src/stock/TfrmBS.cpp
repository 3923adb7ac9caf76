/*
 * A dialog for entering damage write-offs. The goods panel finds an item, and its found signal
 * fills in the current stock and unlocks the quantity field and the 报损 button; its lost signal
 * locks them again. post() passes the goods number, the typed quantity and the date to PostDamage.
 * A refusal moves focus to the field the refusal names, and a success resets the panel while the
 * dialog stays open.
 */
#include "TfrmBS.h"
#include "TfrmGoodsPanel.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/StockDocuments.h"
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace vt;

TfrmBS::TfrmBS(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmBS"));
    setWindowTitle(QStringLiteral("商品报损信息"));
    auto *outer = new QVBoxLayout(this);
    m_panel = new TfrmGoodsPanel(dm, kMsgServiceDamage, this);
    outer->addWidget(m_panel);
    connect(m_panel, &TfrmGoodsPanel::found, this, [this] {
        // The stock is read as a double and rounded to the nearest whole number, so 11.6 shows as
        // 12.
        m_stock->setText(QString::number(qRound64(m_panel->goods().value(QStringLiteral("库存数量")).toDouble())));
        m_quantity->clear();
        m_quantity->setReadOnly(false);
        m_ok->setEnabled(true);
        m_quantity->setFocus();
    });
    connect(m_panel, &TfrmGoodsPanel::lost, this, [this] { lockLine(); });

    auto *line = new QHBoxLayout;
    m_stock = new QLineEdit(this);
    m_stock->setObjectName(QStringLiteral("edtStock"));
    m_stock->setReadOnly(true);
    m_stock->setFocusPolicy(Qt::NoFocus);
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("edtQuantity"));
    // The validator allows at most six digits, so typing alone cannot go above kMaxLineQuantity
    // (999999), but an empty text still passes it.
    m_quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_quantity));
    for (QLineEdit *e : {m_stock, m_quantity})
        e->setAlignment(Qt::AlignRight);
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    auto *op = new QLineEdit(dm.CurrentOperatorName, this);
    op->setReadOnly(true);
    op->setFocusPolicy(Qt::NoFocus);
    line->addWidget(new QLabel(QStringLiteral("当前库存:"), this));
    line->addWidget(m_stock);
    line->addWidget(new QLabel(QStringLiteral("报损数量:"), this));
    line->addWidget(m_quantity);
    line->addWidget(new QLabel(QStringLiteral("报损日期:"), this));
    line->addWidget(m_date);
    line->addWidget(new QLabel(QStringLiteral("操作员:"), this));
    line->addWidget(op);
    outer->addLayout(line);
    connect(m_quantity, &QLineEdit::returnPressed, this, [this] { post(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("报损(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // With auto-default off, pressing Return in the quantity field triggers only its returnPressed
    // handler and does not also click a button.
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { post(); });
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_ok);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    ui::PrepareForm(this);
    // The line starts locked because no goods have been found yet, so nothing can be posted until
    // the panel emits found.
    lockLine();
    m_panel->goodsEdit()->setFocus();
}

void TfrmBS::lockLine()
{
    m_stock->clear();
    m_quantity->clear();
    m_quantity->setReadOnly(true);
    m_ok->setEnabled(false);
}

void TfrmBS::post()
{
    // Return in the quantity field also calls post(), so the enabled state of the button is what
    // stops a post without found goods.
    if (!m_ok->isEnabled())
        return;
    const OpResult r = PostDamage(m_dm, {m_panel->number(), m_quantity->text(), m_date->date()});
    if (!r.ok) {
        ui::showWarning(this, r.message);
        // Any refusal that does not name the goods field is treated as a quantity problem.
        if (r.field == kFieldGoods) {
            m_panel->goodsEdit()->setFocus();
        } else {
            m_quantity->setFocus();
            m_quantity->selectAll();
        }
        return;
    }
    ui::showInfo(this, r.message);
    // The panel is cleared for the next line, and the dialog stays open.
    m_panel->reset();
    m_panel->goodsEdit()->setFocus();
}
