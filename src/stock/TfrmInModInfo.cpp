/*
 * A dialog that shows one stored purchase or return line, chosen by ID, and lets its quantity,
 * price, supplier and date be changed. The constructor reads the row once. Identifying columns are
 * shown read-only, and the editable fields start from the stored values. updateTotal keeps the
 * total in step with quantity and price. save hands the edits to CorrectInOutLine and closes the
 * dialog with accept only when that succeeds.
 */
#include "TfrmInModInfo.h"
#include "app/Dictionary.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/GoodsDictionaries.h"
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace vt;

TfrmInModInfo::TfrmInModInfo(TDM &dm, InOut kind, qint64 id, bool canSave, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_kind(kind), m_id(id)
{
    const InOutNames &n = inOutNames(kind);
    setObjectName(kind == InOut::Purchase ? QStringLiteral("TfrmInModInfo") : QStringLiteral("TfrmInBackModInfo"));
    setWindowTitle(n.title);
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    outer->addLayout(form);
    // q stays inactive if the query throws, so has below is false and every field starts empty.
    QSqlQuery q;
    try {
        q = dm.db().run(QStringLiteral("SELECT * FROM ") + n.table + QStringLiteral(" WHERE ID=?"), {id});
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
    // has is false both after a database error and when no row has this ID; 确定 is then disabled.
    const bool has = q.isActive() && q.next();
    // Adds a read-only field that cannot take focus, for a column that cannot be changed here.
    auto shown = [&](const QString &column, const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        form->addRow(column + QLatin1Char(':'), e);
    };
    for (const QString &c : {QStringLiteral("店号"), QStringLiteral("单号"), QStringLiteral("商品编号"), QStringLiteral("商品条形码"),
                             QStringLiteral("商品辅助条码"), QStringLiteral("商品名称"), QStringLiteral("商品属性"),
                             QStringLiteral("商品类型"), QStringLiteral("操作员")})
        shown(c, has ? q.value(c).toString().trimmed() : QString());

    m_supplier = new QComboBox(this);
    m_supplier->setObjectName(QStringLiteral("cmbSupplier"));
    m_supplier->setEditable(true);
    // Supplier load errors are ignored. The stored supplier is still set as text in the editable
    // combo.
    try {
        m_supplier->addItems(DictionaryNames(dm.db(), ProviderDictionary()));
    } catch (const DbError &) {
    }
    m_supplier->setCurrentText(has ? q.value(QStringLiteral("供应商")).toString().trimmed() : QString());
    form->addRow(QStringLiteral("供应商:"), m_supplier);
    // The stored quantity is rounded to a whole number, so 4.6 shows 5.
    m_quantity = new QLineEdit(has ? QString::number(qRound64(q.value(n.quantity).toDouble())) : QString(), this);
    m_quantity->setObjectName(QStringLiteral("edtQuantity"));
    // Unlike the entry window, a leading minus is allowed here, with up to six digits.
    m_quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,6}")), m_quantity));
    form->addRow(n.quantity + QLatin1Char(':'), m_quantity);
    // Price has no validator, so any text can be typed; CorrectInOutLine judges it when saving.
    m_price = new QLineEdit(has ? Money::fromVariant(q.value(n.price)).toString() : QString(), this);
    m_price->setObjectName(QStringLiteral("edtPrice"));
    form->addRow(n.price + QLatin1Char(':'), m_price);
    m_total = new QLineEdit(this);
    m_total->setReadOnly(true);
    m_total->setFocusPolicy(Qt::NoFocus);
    form->addRow(n.total + QLatin1Char(':'), m_total);
    for (QLineEdit *e : {m_quantity, m_price, m_total})
        e->setAlignment(Qt::AlignRight);
    m_date = new QDateEdit(has ? variantToDate(q.value(n.date)) : QDate::currentDate(), this);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    form->addRow(n.date + QLatin1Char(':'), m_date);
    connect(m_quantity, &QLineEdit::textChanged, this, [this] { updateTotal(); });
    connect(m_price, &QLineEdit::textChanged, this, [this] { updateTotal(); });
    // Fills the total once for the stored values, because their initial texts were set before
    // these connections existed.
    updateTotal();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    // Saving needs both the caller's permission and a row that was actually loaded.
    m_ok->setEnabled(canSave && has);
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, [this] { save(); });
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    ui::PrepareForm(this, true);
}

void TfrmInModInfo::updateTotal()
{
    const auto q = ParseQuantity(m_quantity->text());
    const auto p = Money::parse(m_price->text());
    // Leaves the total empty when quantity is blank or either field does not parse.
    if (m_quantity->text().trimmed().isEmpty() || !q || !p)
        m_total->clear();
    else
        m_total->setText(p->times(double(*q)).toString());
}

void TfrmInModInfo::save()
{
    // save is public and may be called without the button, so it checks 确定 again.
    if (!m_ok->isEnabled())
        return;
    const OpResult r =
        CorrectInOutLine(m_dm, {m_kind, m_id, m_quantity->text(), m_price->text(), m_supplier->currentText(), m_date->date()});
    if (!r.ok) {
        ui::showWarning(this, r.message);
        (r.field == kFieldPrice ? m_price : m_quantity)->setFocus();
        return;
    }
    accept();
}
