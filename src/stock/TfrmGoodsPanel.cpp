/*
 * Builds the goods entry row and a read-only grid showing the found goods record, and turns the
 * typed text into one record or a refusal. Enter in the field (caught by eventFilter) or the
 * browse button leads to lookUp. lookUp asks beforeLookup first, then fetches at most two matching
 * numbers and opens the pick list only when there are two. take reads the full row and refuses
 * service goods. take emits found after storing a record; reset and refuse clear m_goods, redraw
 * the grid and emit lost, so the owning window can unlock or lock its line fields.
 */
#include "TfrmGoodsPanel.h"
#include "TfrmInfoSel.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "framework/widgets/Messages.h"
#include "stock/GoodsLookup.h"
#include "stock/StockDocuments.h"
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vt;

namespace {
// Columns of the 商品档案 record shown in the panel, in display order. Each name labels a value field,
// and showRow reads the field of that name from m_goods.
const QStringList &panelColumns()
{
    static const QStringList c{QStringLiteral("编号"),     QStringLiteral("条形码"),   QStringLiteral("辅助条码"),
                               QStringLiteral("名称"),     QStringLiteral("拼音简码"), QStringLiteral("属性"),
                               QStringLiteral("类型"),     QStringLiteral("产地"),     QStringLiteral("供应商"),
                               QStringLiteral("货位"),     QStringLiteral("库存数量"), QStringLiteral("库存下限"),
                               QStringLiteral("零售价"),   QStringLiteral("最低售价"), QStringLiteral("进货价"),
                               QStringLiteral("简介"),     QStringLiteral("登记日期"), QStringLiteral("操作员")};
    return c;
}
// Columns that showRow formats through Money rather than as plain text.
bool isMoney(const QString &c)
{
    return c == QStringLiteral("零售价") || c == QStringLiteral("最低售价") || c == QStringLiteral("进货价");
}
} // namespace

TfrmGoodsPanel::TfrmGoodsPanel(TDM &dm, const QString &serviceMessage, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_serviceMessage(serviceMessage)
{
    setObjectName(QStringLiteral("goodsPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("商品[回车/扫描]:"), this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtGoods"));
    m_edit->setToolTip(QStringLiteral("输入［编号｜名称｜条形码｜辅助条码｜拼音简码］等进行确认"));
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("btnBrowse"));
    m_browse->setText(QStringLiteral("..."));
    m_browse->setFocusPolicy(Qt::NoFocus);
    connect(m_browse, &QToolButton::clicked, this, [this] { browse(); });
    row->addWidget(m_browse);
    outer->addLayout(row);

    auto *box = new QGroupBox(QStringLiteral("商品信息"), this);
    auto *grid = new QGridLayout(box);
    // Lays out three label/value pairs per grid row. For example, i=4 goes to row 1, with the
    // label in column 2 and the value in column 3.
    int i = 0;
    for (const QString &c : panelColumns()) {
        auto *value = new QLabel(box);
        value->setObjectName(QStringLiteral("val") + c);
        value->setMinimumWidth(90);
        value->setFrameShape(QFrame::StyledPanel);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(new QLabel(c + QLatin1Char(':'), box), i / 3, (i % 3) * 2);
        grid->addWidget(value, i / 3, (i % 3) * 2 + 1);
        // m_values keeps each column name with its value label, in panelColumns order, for
        // showRow.
        m_values.append({c, value});
        ++i;
    }
    outer->addWidget(box);
}

QString TfrmGoodsPanel::number() const
{
    // Empty when no goods is held, because an empty map yields an invalid QVariant.
    return m_goods.value(QStringLiteral("编号")).toString().trimmed();
}

bool TfrmGoodsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only Return or Enter in the goods field is taken here; every other key and object passes on.
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lookUp();
            // Returning true consumes the key, so it goes no further than the lookup.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmGoodsPanel::reset()
{
    m_goods.clear();
    m_edit->clear();
    showRow();
    emit lost();
}

// Unlike reset, keeps the typed text and selects it so the operator can type over it.
void TfrmGoodsPanel::refuse(const QString &message)
{
    m_goods.clear();
    showRow();
    emit lost();
    ui::showWarning(this, message);
    m_edit->setFocus();
    m_edit->selectAll();
}

void TfrmGoodsPanel::lookUp()
{
    // beforeLookup is optional. When it is set and returns false, the lookup stops and nothing
    // here changes.
    if (beforeLookup && !beforeLookup())
        return;
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty()) {
        refuse(kMsgGoodsTextEmpty);
        return;
    }
    try {
        const GoodsQuery q = FindGoodsSql(m_dm, text);
        // Asks for at most two numbers. That is enough to tell none, exactly one and several apart
        // without counting every match.
        const QStringList numbers = goodsNumbers(m_dm.db(), q, 2);
        if (numbers.isEmpty()) {
            refuse(kMsgGoodsNotFound);
            return;
        }
        QString number = numbers.first();
        if (numbers.size() > 1) {
            // Several matches open the pick list below the field. Cancelling it gives an empty
            // number, which returns with the held goods unchanged.
            number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, q, m_edit));
            if (number.isEmpty())
                return;
        }
        take(number);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmGoodsPanel::browse()
{
    if (beforeLookup && !beforeLookup())
        return;
    // Browsing lists every record whose 属性 differs from the service attribute, so services are not
    // offered here.
    const GoodsQuery q(QStringLiteral("属性<>?"), {kAttrService});
    const QString number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, q, m_browse));
    if (number.isEmpty())
        return;
    // The chosen number goes into the field and is looked up like typed text, so beforeLookup and
    // the match count run again.
    m_edit->setText(number);
    lookUp();
}

void TfrmGoodsPanel::take(const QString &number)
{
    // Reads the whole record by exact 编号; no row is treated as not found.
    QSqlQuery q = m_dm.db().run(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=?"), {number});
    if (!q.next()) {
        refuse(kMsgGoodsNotFound);
        return;
    }
    GoodsRow row;
    const QSqlRecord rec = q.record();
    // Copies every column by its field name, so showRow and callers can read any field of the
    // record.
    for (int i = 0; i < rec.count(); ++i)
        row.insert(rec.fieldName(i), q.value(i));
    // Service goods are refused with the window-specific message given to the constructor.
    if (row.value(QStringLiteral("属性")).toString().trimmed() == kAttrService) {
        refuse(m_serviceMessage);
        return;
    }
    // Stored only after both checks pass, so found is emitted only with a record that passed them.
    m_goods = row;
    showRow();
    emit found();
}

void TfrmGoodsPanel::showRow()
{
    for (const auto &[column, label] : m_values) {
        const QVariant v = m_goods.value(column);
        // With no goods, every label is cleared. Otherwise the format depends on the column: money
        // through Money, stock counts rounded to whole numbers (12.6 shows 13), the date through
        // dateText, and the rest as trimmed text.
        if (m_goods.isEmpty())
            label->clear();
        else if (isMoney(column))
            label->setText(Money::fromVariant(v).toString());
        else if (column == QStringLiteral("库存数量") || column == QStringLiteral("库存下限"))
            label->setText(QString::number(qRound64(v.toDouble())));
        else if (column == QStringLiteral("登记日期"))
            label->setText(dateText(variantToDate(v)));
        else
            label->setText(v.toString().trimmed());
    }
}
