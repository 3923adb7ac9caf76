/*
 * A dialog that enters purchase or return lines one after another under a shared document number,
 * supplier and date. The goods panel drives each line. Its lost signal calls lockLine, which
 * clears and locks quantity and price and disables 确定. Its found signal calls goodsFound, which
 * fills a proposed price and unlocks them. post hands the fields to PostInOutLine. On success it
 * keeps the header fields, takes over the stored number if that differs, and resets the panel,
 * which relocks the line for the next goods. The kind given at construction selects table,
 * captions and price rule through inOutNames.
 */
#include "TfrmInInfo.h"
#include "TfrmGoodsPanel.h"
#include "app/Dictionary.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/RecordNumber.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/GoodsDictionaries.h"
#include <QComboBox>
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

TfrmInInfo::TfrmInInfo(TDM &dm, InOut kind, QWidget *parent) : QDialog(parent), m_dm(dm), m_kind(kind)
{
    // n supplies the words, captions and table that differ between purchase and return.
    const InOutNames &n = inOutNames(kind);
    setObjectName(kind == InOut::Purchase ? QStringLiteral("TfrmInInfo") : QStringLiteral("TfrmInBackInfo"));
    setWindowTitle(n.caption);
    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);

    m_docNo = new QLineEdit(this);
    m_docNo->setObjectName(QStringLiteral("edtDocNo"));
    auto *autoNo = new QPushButton(QStringLiteral("自动生成") + n.word + QStringLiteral("单号"), this);
    autoNo->setObjectName(QStringLiteral("btnAutoNo"));
    connect(autoNo, &QPushButton::clicked, this, [this] { newDocNo(); });
    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QStringLiteral("cmbSupplier"));
    m_supplier->setEditable(true);
    // A failed supplier load is reported, but the dialog still opens. The combo stays editable, so
    // a name can be typed.
    try {
        m_supplier->addItems(DictionaryNames(dm.db(), ProviderDictionary()));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    // No supplier is preselected, so the beforeLookup check below makes the operator give one
    // before any goods can be found.
    m_supplier->setCurrentIndex(-1);
    m_date = new QDateEdit(QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    auto *op = new QLineEdit(dm.CurrentOperatorName, this);
    op->setReadOnly(true);
    op->setFocusPolicy(Qt::NoFocus);

    grid->addWidget(new QLabel(QStringLiteral("单号(F1):"), this), 0, 0);
    auto *noRow = new QHBoxLayout;
    noRow->addWidget(m_docNo, 1);
    noRow->addWidget(autoNo);
    grid->addLayout(noRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("供应商(F2):"), this), 0, 2);
    grid->addWidget(m_supplier, 0, 3);
    grid->addWidget(new QLabel(n.word + QStringLiteral("日期(F3):"), this), 1, 0);
    grid->addWidget(m_date, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("操作员:"), this), 1, 2);
    grid->addWidget(op, 1, 3);

    m_panel = new TfrmGoodsPanel(dm, msgServiceInOut(kind), this);
    // Lookups are refused until a supplier is given. The reset also emits lost, which locks the
    // line, so goods found earlier cannot be posted without a supplier.
    m_panel->beforeLookup = [this] {
        if (!m_supplier->currentText().trimmed().isEmpty())
            return true;
        ui::showWarning(this, kMsgSupplierEmpty);
        m_panel->reset();
        m_supplier->setFocus();
        return false;
    };
    connect(m_panel, &TfrmGoodsPanel::found, this, [this] { goodsFound(); });
    connect(m_panel, &TfrmGoodsPanel::lost, this, [this] { lockLine(); });
    outer->addWidget(m_panel);

    auto *line = new QHBoxLayout;
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("edtQuantity"));
    // Quantity accepts up to six digits, with no sign or decimals. An empty text is also accepted
    // by the validator; updateTotal shows no total for it.
    m_quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_quantity));
    m_price = new QLineEdit(this);
    m_price->setObjectName(QStringLiteral("edtPrice"));
    // Price accepts up to eight integer digits and at most two decimals, for example 12345678.99
    // or 3.5.
    m_price->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}(\\.[0-9]{0,2})?")), m_price));
    m_total = new QLineEdit(this);
    m_total->setObjectName(QStringLiteral("edtTotal"));
    m_total->setReadOnly(true);
    m_total->setFocusPolicy(Qt::NoFocus);
    for (QLineEdit *e : {m_quantity, m_price, m_total})
        e->setAlignment(Qt::AlignRight);
    line->addWidget(new QLabel(n.quantity + QStringLiteral("(F5):"), this));
    line->addWidget(m_quantity);
    line->addWidget(new QLabel(n.price + QStringLiteral("(F6):"), this));
    line->addWidget(m_price);
    line->addWidget(new QLabel(n.total + QStringLiteral(":"), this));
    line->addWidget(m_total);
    outer->addLayout(line);
    connect(m_quantity, &QLineEdit::textChanged, this, [this] { updateTotal(); });
    connect(m_price, &QLineEdit::textChanged, this, [this] { updateTotal(); });
    // Enter in quantity moves to price, and Enter in price posts, so a whole line can be entered
    // from the keyboard.
    connect(m_quantity, &QLineEdit::returnPressed, m_price, qOverload<>(&QWidget::setFocus));
    connect(m_price, &QLineEdit::returnPressed, this, [this] { post(); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // Neither button is autoDefault, so Enter in a field does not press one. Enter is handled by
    // the returnPressed connections instead.
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { post(); });
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_ok);
    buttons->addWidget(close);
    outer->addLayout(buttons);

    // Each function key only moves focus to its field; the keys match the (F1)…(F6) in the
    // captions.
    auto key = [this](Qt::Key k, QWidget *w) {
        connect(new QShortcut(QKeySequence(k), this), &QShortcut::activated, w, qOverload<>(&QWidget::setFocus));
    };
    key(Qt::Key_F1, m_docNo);
    key(Qt::Key_F2, m_supplier);
    key(Qt::Key_F3, m_date);
    key(Qt::Key_F4, m_panel->goodsEdit());
    key(Qt::Key_F5, m_quantity);
    key(Qt::Key_F6, m_price);
    ui::PrepareForm(this);
    // Starts locked because no goods is found yet: quantity, price and 确定 stay unusable until
    // found.
    lockLine();
    m_panel->goodsEdit()->setFocus();
}

void TfrmInInfo::newDocNo()
{
    try {
        // Passes the kind's table, its 单号 column, the first value 00001, width 5, the prefix NO.
        // and a yyyyMMdd date pattern to NextRecordNumber, which builds the number. Failures are
        // shown and leave the field as it was.
        m_docNo->setText(NextRecordNumber(m_dm.db(), inOutNames(m_kind).table, QStringLiteral("单号"),
                                          QStringLiteral("00001"), 5, QStringLiteral("NO."), QStringLiteral("[yyyyMMdd]")));
    } catch (const RecordNumberError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmInInfo::lockLine()
{
    m_quantity->clear();
    m_quantity->setReadOnly(true);
    // Price is reset to 0 rather than left empty, while the total is cleared.
    m_price->setText(QStringLiteral("0"));
    m_price->setReadOnly(true);
    m_total->clear();
    m_ok->setEnabled(false);
}

void TfrmInInfo::goodsFound()
{
    const GoodsRow &g = m_panel->goods();
    const Money own = Money::fromVariant(g.value(QStringLiteral("进货价")));
    // Purchases propose the goods' own 进货价. Returns ask ProposedReturnPrice using the return-price
    // parameter, the supplier and the goods, and keep the own price if that query throws.
    if (m_kind == InOut::Purchase) {
        m_price->setText(PlainDecimal(own));
    } else {
        Money proposed = own;
        try {
            proposed = ProposedReturnPrice(m_dm.db(), m_dm.params.退货时退货价的依据, m_supplier->currentText(),
                                           m_panel->number(), own);
        } catch (const DbError &e) {
            ui::showError(this, e.message());
        }
        m_price->setText(proposed.toString());
    }
    m_quantity->clear();
    m_quantity->setReadOnly(false);
    m_price->setReadOnly(false);
    m_ok->setEnabled(true);
    m_quantity->setFocus();
}

void TfrmInInfo::updateTotal()
{
    const auto q = ParseQuantity(m_quantity->text());
    const auto p = Money::parse(m_price->text());
    // A total is shown only when quantity is not blank and both fields parse. For example,
    // quantity 3 and price 2.50 show 2.50 times 3 as formatted by Money.
    if (m_quantity->text().trimmed().isEmpty() || !q || !p) {
        m_total->clear();
        return;
    }
    m_total->setText(p->times(double(*q)).toString());
}

void TfrmInInfo::post()
{
    // post is also reached from Enter in the price field, so it checks 确定 itself instead of
    // relying on the button alone.
    if (!m_ok->isEnabled())
        return;
    InOutLine line{m_kind, m_docNo->text(), m_supplier->currentText(), m_panel->number(), m_quantity->text(),
                   m_price->text(), m_date->date()};
    InOutPosted posted;
    const OpResult r = PostInOutLine(m_dm, line, &posted);
    if (!r.ok) {
        ui::showWarning(this, r.message);
        // Focus goes to the field the failure names. Any other field value falls back to quantity,
        // whose text is selected for retyping.
        QWidget *focus = r.field == kFieldPrice      ? static_cast<QWidget *>(m_price)
                         : r.field == kFieldSupplier ? static_cast<QWidget *>(m_supplier)
                         : r.field == kFieldGoods    ? static_cast<QWidget *>(m_panel->goodsEdit())
                                                     : static_cast<QWidget *>(m_quantity);
        focus->setFocus();
        if (focus == m_quantity)
            m_quantity->selectAll();
        return;
    }
    // Another workstation's delivery held the number: the next lines go under the one stored.
    const bool renumbered = posted.docNo != m_docNo->text().trimmed();
    if (renumbered)
        m_docNo->setText(posted.docNo);
    // The success message gets the new number appended only when the stored number differs from
    // the one typed.
    ui::showInfo(this, renumbered ? r.message + QStringLiteral("\n单号已被其它收银机使用，本单改用单号：") + posted.docNo
                                  : r.message);
    // The reset emits lost, which locks the line again. Document number, supplier and date stay
    // for the next goods.
    m_panel->reset();
    m_panel->goodsEdit()->setFocus();
}
