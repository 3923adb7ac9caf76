/*
 * Records one stock count at a time. The goods panel looks up an item; its found signal shows the
 * recorded stock and unlocks the count field and the OK button, and its lost signal locks them
 * again through lockCount. Each edit of the count recomputes the gain and loss through
 * CountDifferenceOf. post sends the goods number, the typed count and the date to PostCount, then
 * resets the panel for the next item. post is gated on the OK button's enabled state, so that
 * state must follow whether goods are loaded.
 */
#include "TfrmPD.h"
#include "TfrmGoodsPanel.h"
#include "app/TDM.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/StockDocuments.h"
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

TfrmPD::TfrmPD(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmPD"));
    setWindowTitle(QStringLiteral("商品盘点信息"));
    auto *outer = new QVBoxLayout(this);
    m_panel = new TfrmGoodsPanel(dm, kMsgServiceCount, this);
    outer->addWidget(m_panel);
    connect(m_panel, &TfrmGoodsPanel::found, this, [this] {
        // The recorded stock is rounded to a whole number (12.6 shows as 13). updateDifference
        // reads this text back with toLongLong, so the difference is computed from the rounded
        // figure.
        m_recorded->setText(QString::number(qRound64(m_panel->goods().value(QStringLiteral("库存数量")).toDouble())));
        m_counted->clear();
        m_counted->setReadOnly(false);
        m_ok->setEnabled(true);
        m_counted->setFocus();
    });
    // Losing the goods clears every figure and makes the count read-only again, so no stale count
    // can be posted.
    connect(m_panel, &TfrmGoodsPanel::lost, this, [this] { lockCount(); });

    auto *grid = new QGridLayout;
    // Builds a right-aligned box that is read-only and cannot take focus. The constructor gives
    // m_counted focus, and the found handler makes it writable.
    auto field = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setAlignment(Qt::AlignRight);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    auto *op = new QLineEdit(dm.CurrentOperatorName, this);
    op->setReadOnly(true);
    op->setFocusPolicy(Qt::NoFocus);
    m_recorded = field(QStringLiteral("edtRecorded"));
    m_counted = field(QStringLiteral("edtCounted"));
    m_counted->setFocusPolicy(Qt::StrongFocus);
    // Accepts only digits, at most six, with no sign or decimal point, so a count runs from 0 to
    // 999999. Empty text stays acceptable while typing.
    m_counted->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_counted));
    m_gain = field(QStringLiteral("edtGain"));
    m_gainAmount = field(QStringLiteral("edtGainAmount"));
    m_loss = field(QStringLiteral("edtLoss"));
    m_lossAmount = field(QStringLiteral("edtLossAmount"));
    grid->addWidget(new QLabel(QStringLiteral("盘点日期(F3):"), this), 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员:"), this), 0, 2);
    grid->addWidget(op, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("电脑记录库存数:"), this), 1, 0);
    grid->addWidget(m_recorded, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("实际盘点库存数(F4):"), this), 1, 2);
    grid->addWidget(m_counted, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("盘盈数量:"), this), 2, 0);
    grid->addWidget(m_gain, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("盘盈金额:"), this), 2, 2);
    grid->addWidget(m_gainAmount, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("盘亏数量:"), this), 3, 0);
    grid->addWidget(m_loss, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("盘亏金额:"), this), 3, 2);
    grid->addWidget(m_lossAmount, 3, 3);
    outer->addLayout(grid);
    connect(m_counted, &QLineEdit::textChanged, this, [this] { updateDifference(); });
    // Enter in the count field posts, just like the OK button. post does nothing while OK is
    // disabled.
    connect(m_counted, &QLineEdit::returnPressed, this, [this] { post(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("盘点(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // With auto-default off on both buttons, the dialog does not turn Enter into a button press.
    // The count field's returnPressed handles Enter instead.
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { post(); });
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    // qOverload<> picks the no-argument QWidget::setFocus, because setFocus is overloaded and the
    // shortcut signal carries no argument.
    auto key = [this](Qt::Key k, QWidget *w) {
        connect(new QShortcut(QKeySequence(k), this), &QShortcut::activated, w, qOverload<>(&QWidget::setFocus));
    };
    key(Qt::Key_F2, m_panel->goodsEdit());
    key(Qt::Key_F3, m_date);
    key(Qt::Key_F4, m_counted);
    ui::PrepareForm(this);
    // The dialog starts locked; only a found signal from the panel unlocks counting.
    lockCount();
    m_panel->goodsEdit()->setFocus();
}

void TfrmPD::lockCount()
{
    // Clears the recorded stock as well, so after a loss nothing from the previous item remains.
    for (QLineEdit *e : {m_recorded, m_counted, m_gain, m_gainAmount, m_loss, m_lossAmount})
        e->clear();
    m_counted->setReadOnly(true);
    m_ok->setEnabled(false);
}

void TfrmPD::updateDifference()
{
    const auto c = ParseQuantity(m_counted->text());
    // If no goods are loaded, the count is blank, or ParseQuantity rejects the text, the four
    // result boxes are emptied instead of showing a stale difference.
    if (!m_panel->hasGoods() || m_counted->text().trimmed().isEmpty() || !c) {
        for (QLineEdit *e : {m_gain, m_gainAmount, m_loss, m_lossAmount})
            e->clear();
        return;
    }
    const GoodsRow &g = m_panel->goods();
    // The recorded figure comes from the displayed text, and the purchase and retail prices come
    // from the loaded goods row; CountDifferenceOf returns the quantities and money amounts
    // together.
    const CountDifference d =
        CountDifferenceOf(m_recorded->text().toLongLong(), *c, Money::fromVariant(g.value(QStringLiteral("进货价"))),
                          Money::fromVariant(g.value(QStringLiteral("零售价"))));
    m_gain->setText(QString::number(d.gain));
    m_gainAmount->setText(d.gainAmount.toString());
    m_loss->setText(QString::number(d.loss));
    m_lossAmount->setText(d.lossAmount.toString());
}

void TfrmPD::post()
{
    // Makes Enter and direct calls no-ops until goods are loaded.
    if (!m_ok->isEnabled())
        return;
    // On failure, r.field decides where focus goes: kFieldGoods sends the operator back to the
    // goods field, and any other value sends them to the count.
    const OpResult r = PostCount(m_dm, {m_panel->number(), m_counted->text(), m_date->date()});
    if (!r.ok) {
        ui::showWarning(this, r.message);
        (r.field == kFieldGoods ? m_panel->goodsEdit() : m_counted)->setFocus();
        return;
    }
    ui::showInfo(this, r.message);
    // After a successful post, the panel is reset and focus returns to the goods field, ready for
    // the next item.
    m_panel->reset();
    m_panel->goodsEdit()->setFocus();
}
