/*
 * Modal dialog for adding or editing one goods record. build creates the widgets and binds each to
 * a column in m_binder, which loads a row map and collects the edits; m_labels maps each column to
 * its label so labels follow their fields. startNew and editRow load a row, then apply the save
 * permission and the attribute rules. saveAndNext merges the edits over the loaded row, saves
 * through SaveGoods, and starts a new record that keeps the category and supplier. m_loading marks
 * programmatic loads so the attribute and name handlers ignore them.
 */
#include "TfrmSpInfo.h"
#include "app/TDM.h"
#include "framework/Pinyin.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include "stock/GoodsDictionaries.h"
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

namespace {

const QString kCaption = QStringLiteral("商品信息");
// A service keeps no stock: these fields (and their labels) are off for it.
const QStringList kStockFields{QStringLiteral("产地"), QStringLiteral("货位"), QStringLiteral("供应商"),
                               QStringLiteral("库存数量"), QStringLiteral("库存下限"), QStringLiteral("进货价")};
// Shown only to operators who may see purchase prices.
const QStringList kPurchaseFields{QStringLiteral("进货价"), QStringLiteral("进货总额")};

} // namespace

TfrmSpInfo::TfrmSpInfo(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmSpInfo"));
    setWindowTitle(kCaption);
    setModal(true);
    build();
    fillChoices();
    // Each column in kPurchaseFields must be bound and labelled in build, because widget() and
    // value() are dereferenced without a check.
    const bool seesPrices = m_dm.HasRight(kPurchasePriceRight);
    for (const QString &c : kPurchaseFields) {
        m_binder.widget(c)->setVisible(seesPrices);
        m_labels.value(c)->setVisible(seesPrices);
    }
    ui::PrepareForm(this);
}

void TfrmSpInfo::build()
{
    using Opt = ui::RecordBinder::Options;
    const Opt shown{true, false};   // kept by the stock and sale documents

    auto lineEdit = [this](const QString &column) {
        auto *e = new QLineEdit(this);
        e->setObjectName(column);
        return e;
    };
    // Binds the line edit to its column with the given options; the default options apply when
    // none are passed.
    auto field = [&](const QString &column, Opt o = {}) {
        QLineEdit *e = lineEdit(column);
        m_binder.bind(column, e, o);
        return e;
    };
    auto amount = [&](const QString &column, Opt o = {}) {
        QLineEdit *e = field(column, o);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    // Goes through bindMoney rather than bind, so the binder handles this column as money.
    auto money = [&](const QString &column, Opt o = {}) {
        QLineEdit *e = lineEdit(column);
        e->setAlignment(Qt::AlignRight);
        m_binder.bindMoney(column, e, o);
        return e;
    };
    // With NoInsert, text typed into an editable choice is kept as the value but never added to
    // the list.
    auto choice = [&](const QString &column, bool editable) {
        auto *c = new QComboBox(this);
        c->setObjectName(column);
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        m_binder.bind(column, c);
        return c;
    };
    auto check = [&](const QString &column, Opt o = {}) {
        auto *c = new QCheckBox(column, this);
        c->setObjectName(column);
        m_binder.bind(column, c, o);
        return c;
    };

    m_number = field(QStringLiteral("编号"));
    m_barcode = field(QStringLiteral("条形码"));
    m_aux = field(QStringLiteral("辅助条码"));
    m_name = field(QStringLiteral("名称"));
    m_pinyin = field(QStringLiteral("拼音简码"));
    m_attribute = choice(QStringLiteral("属性"), false);
    m_attribute->addItems({kAttrGoods, kAttrService});
    m_class = choice(QStringLiteral("类型"), true);
    m_provider = choice(QStringLiteral("供应商"), true);
    m_area = choice(QStringLiteral("产地"), true);
    m_pos = choice(QStringLiteral("货位"), true);
    auto *registered = field(QStringLiteral("登记日期"), shown);
    auto *stock = amount(QStringLiteral("库存数量"));
    auto *lower = amount(QStringLiteral("库存下限"));
    auto *oper = field(QStringLiteral("操作员"), shown);
    auto *cost = money(QStringLiteral("进货价"));
    auto *retail = money(QStringLiteral("零售价"));
    auto *lowest = money(QStringLiteral("最低售价"));
    auto *points = check(QStringLiteral("是否参与积分"));
    auto *discount = check(QStringLiteral("是否参与打折"));
    auto *counted = check(QStringLiteral("是否参与计次"));
    auto *cancelled = check(QStringLiteral("是否注销"), shown);
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(QStringLiteral("简介"));
    m_remark->setFixedHeight(60);
    m_binder.bind(QStringLiteral("简介"), m_remark);

    // Puts the label in column pair*2 and the widget in pair*2+1, spanning span*2-1 columns. With
    // span 2 at pair 0, the name covers columns 1–3, taking pair 1's label slot.
    auto put = [this](QGridLayout *grid, int row, int pair, const QString &column, const QString &label, QWidget *w,
                      int span = 1) {
        auto *l = new QLabel(label, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(l, row, pair * 2);
        grid->addWidget(w, row, pair * 2 + 1, 1, span * 2 - 1);
        m_labels.insert(column, l);
    };

    auto *basic = new QGroupBox(QStringLiteral("基本信息"), this);
    auto *g = new QGridLayout(basic);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(5);
    put(g, 0, 0, QStringLiteral("编号"), QStringLiteral("商品编号："), m_number);
    put(g, 0, 1, QStringLiteral("条形码"), QStringLiteral("条 形 码："), m_barcode);
    put(g, 0, 2, QStringLiteral("辅助条码"), QStringLiteral("辅助条码："), m_aux);
    put(g, 1, 0, QStringLiteral("名称"), QStringLiteral("商品名称："), m_name, 2);
    put(g, 1, 2, QStringLiteral("拼音简码"), QStringLiteral("拼音简码："), m_pinyin);
    put(g, 2, 0, QStringLiteral("属性"), QStringLiteral("商品属性："), m_attribute);
    put(g, 2, 1, QStringLiteral("类型"), QStringLiteral("商品类型："), m_class);
    put(g, 2, 2, QStringLiteral("供应商"), QStringLiteral("供 应 商："), m_provider);
    put(g, 3, 0, QStringLiteral("产地"), QStringLiteral("产　　地："), m_area);
    put(g, 3, 1, QStringLiteral("货位"), QStringLiteral("货　　位："), m_pos);
    put(g, 3, 2, QStringLiteral("登记日期"), QStringLiteral("登记日期："), registered);
    put(g, 4, 0, QStringLiteral("库存数量"), QStringLiteral("库存数量："), stock);
    put(g, 4, 1, QStringLiteral("库存下限"), QStringLiteral("库存下限："), lower);
    put(g, 4, 2, QStringLiteral("操作员"), QStringLiteral("操 作 员："), oper);
    put(g, 5, 0, QStringLiteral("进货价"), QStringLiteral("进 货 价："), cost);
    put(g, 5, 1, QStringLiteral("零售价"), QStringLiteral("零 售 价："), retail);
    put(g, 5, 2, QStringLiteral("最低售价"), QStringLiteral("最低售价："), lowest);
    auto *checks = new QHBoxLayout;
    for (QCheckBox *c : {points, discount, counted, cancelled})
        checks->addWidget(c);
    checks->addStretch();
    // The check boxes sit under the fields, from column 1 across five columns.
    g->addLayout(checks, 6, 1, 1, 5);
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);

    auto *totals = new QGroupBox(QStringLiteral("累计信息"), this);
    auto *t = new QGridLayout(totals);
    t->setHorizontalSpacing(6);
    t->setVerticalSpacing(5);
    // Laid out four pairs per row (row i/4, pair i%4), so the ten totals fill two full rows and
    // half of a third. GoodsColumnType picks a money or quantity field for each.
    const char *running[] = {"进货数量", "进货总额", "销售数量", "销售总额", "报损数量",
                             "报损总额", "盘亏数量", "盘亏总额", "盘盈数量", "盘盈总额"};
    int i = 0;
    for (const char *r : running) {
        const QString c = QString::fromUtf8(r);
        QLineEdit *e = GoodsColumnType(c) == ColType::Money ? money(c, shown) : amount(c, shown);
        put(t, i / 4, i % 4, c, c + QStringLiteral("："), e);
        ++i;
    }
    for (int c : {1, 3, 5, 7})
        t->setColumnStretch(c, 1);

    auto *remarkRow = new QHBoxLayout;
    auto *remarkLabel = new QLabel(QStringLiteral("商品简介："), this);
    remarkLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    remarkRow->addWidget(remarkLabel);
    remarkRow->addWidget(m_remark, 1);

    m_saveNext = new QPushButton(QStringLiteral("保存并添加下一个(&N)"), this);
    m_saveNext->setObjectName(QStringLiteral("saveNext"));
    m_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("save"));
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Save-and-next is the default button, so Enter in a field not filtered below saves and starts
    // the next record.
    for (QPushButton *b : {m_save, m_cancel})
        b->setAutoDefault(false);
    m_saveNext->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_saveNext);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);

    // Gives read-only fields the window background, so locked fields look different from editable
    // ones.
    setStyleSheet(QStringLiteral("QLineEdit:read-only, QPlainTextEdit:read-only { background: palette(window); }"));
    setMinimumWidth(760);
    auto *top = new QVBoxLayout(this);
    top->addWidget(basic);
    top->addWidget(totals);
    top->addLayout(remarkRow);
    top->addLayout(buttons);

    connect(m_saveNext, &QPushButton::clicked, this, [this] { saveAndNext(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveAndClose(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_name, &QLineEdit::textChanged, this, [this] { nameChanged(); });
    // Only a change made by the operator re-applies the rules here; loads run them explicitly with
    // the right flag.
    connect(m_attribute, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading)
            applyAttributeRules(true);
    });
    // A scanner ends its code with Enter: in these fields it moves on instead of saving.
    for (QLineEdit *e : {m_number, m_barcode, m_aux})
        e->installEventFilter(this);
}

void TfrmSpInfo::fillChoices()
{
    // If one lookup fails, the lists after it are not filled, because the exception skips the
    // remaining calls.
    try {
        m_area->addItems(DictionaryNames(m_dm.db(), AreaClassDictionary()));
        m_pos->addItems(DictionaryNames(m_dm.db(), PosClassDictionary()));
        m_provider->addItems(DictionaryNames(m_dm.db(), ProviderDictionary()));
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmSpInfo::loadRow(const QVariantMap &row)
{
    // The flag mutes the name and attribute handlers while the binder writes values. m_row keeps
    // the full row for the save merge.
    m_loading = true;
    m_row = row;
    m_binder.load(row);
    m_loading = false;
}

void TfrmSpInfo::startNew(const QString &attribute, const GoodsRow &carry)
{
    m_isNew = true;
    m_id = 0;
    GoodsRow row = NewGoodsDefaults(m_dm, attribute);
    // Carried values override the defaults for the new attribute.
    for (auto it = carry.cbegin(); it != carry.cend(); ++it)
        row.insert(it.key(), it.value());
    loadRow(row);
    applyEditable();
    // Passing true lets a new record's 是否参与计次 follow its attribute.
    applyAttributeRules(true);
    m_name->setFocus();
}

bool TfrmSpInfo::editRow(qint64 id)
{
    GoodsRow row;
    try {
        row = LoadGoods(m_dm.db(), id);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
        return false;
    }
    // An empty row means nothing was loaded, and the dialog's state is left unchanged.
    if (row.isEmpty())
        return false;
    m_isNew = false;
    m_id = id;
    loadRow(row);
    applyEditable();
    // Passing false keeps the stored category even if the attribute's list does not contain it.
    applyAttributeRules(false);
    return true;
}

void TfrmSpInfo::setSaveAllowed(bool allowed)
{
    m_saveAllowed = allowed;
    applyEditable();
    applyAttributeRules(false);
}

void TfrmSpInfo::applyEditable()
{
    // Editing needs both the caller's permission and the purchase price right; without either, the
    // dialog is view-only.
    const bool editable = m_saveAllowed && m_dm.HasRight(kPurchasePriceRight);
    m_saveNext->setEnabled(editable);
    m_save->setEnabled(editable);
    m_binder.setReadOnly(!editable);
}

void TfrmSpInfo::applyAttributeRules(bool fromOperator)
{
    const QString attribute = m_attribute->currentText().trimmed();
    const QString current = m_class->currentText();
    // Rebuilding the category list changes its text, so the flag keeps the handlers quiet until
    // the old text is put back.
    m_loading = true;
    m_class->clear();
    if (attribute == kAttrGoods || attribute == kAttrService) {
        try {
            m_class->addItems(GoodsClassNames(m_dm.db(), attribute));
        } catch (const DbError &e) {
            ui::showError(this, e.message());
        }
    }
    // A stored category stays as it is; one the operator leaves behind by switching the
    // attribute stays only if the new attribute has it too.
    if (!fromOperator || m_class->findText(current) >= 0)
        m_class->setEditText(current);
    else
        m_class->setEditText(QString());
    m_loading = false;
    // In read-only mode the stock fields and 是否参与计次 are left as loaded.
    if (m_binder.isReadOnly())
        return;
    const bool service = attribute == kAttrService;
    for (const QString &c : kStockFields) {
        m_binder.widget(c)->setEnabled(!service);
        m_labels.value(c)->setEnabled(!service);
    }
    // For a new record changed by the operator or started fresh, 服务类 checks 是否参与计次 and 普通商品 clears
    // it.
    if (fromOperator && m_isNew && (service || attribute == kAttrGoods))
        m_binder.setValue(QStringLiteral("是否参与计次"), service);
}

void TfrmSpInfo::nameChanged()
{
    if (m_loading || m_binder.isReadOnly())
        return;
    // Every name edit regenerates the pinyin initials, overwriting any code typed by hand.
    m_pinyin->setText(PinyinInitials(m_name->text()));
}

bool TfrmSpInfo::saveAndNext()
{
    if (!m_saveNext->isEnabled())
        return false;
    GoodsEdit edit;
    // Edits are merged over the loaded row so unbound columns keep their values. ID is removed
    // because the id travels separately, and a new record has no original row to compare against.
    edit.values = m_row;
    const QVariantMap edited = m_binder.collect();
    for (auto it = edited.cbegin(); it != edited.cend(); ++it)
        edit.values.insert(it.key(), it.value());
    edit.values.remove(QStringLiteral("ID"));
    edit.id = m_isNew ? 0 : m_id;
    edit.original = m_isNew ? GoodsRow{} : m_row;
    qint64 newId = 0;
    const OpResult r = SaveGoods(m_dm, edit, &newId);
    if (!r) {
        ui::showError(this, r.message);
        // When the error is about the number and the number is blank, a generated number is filled
        // in before focus moves there.
        if (r.field == QStringLiteral("编号") && m_number->text().trimmed().isEmpty())
            m_number->setText(NewGoodsNumberWithoutPrefix(m_dm));
        m_binder.focus(r.field);
        return false;
    }
    // Sets the post flag to "P" after a successful save.
    m_dm.PostFlag = QStringLiteral("P");
    m_savedAny = true;
    m_lastSavedId = newId;
    GoodsRow carry;
    // The next record starts with the same attribute, category and supplier as the one just saved.
    for (const char *c : {"类型", "供应商"})
        carry.insert(QString::fromUtf8(c), edit.values.value(QString::fromUtf8(c)));
    startNew(edit.values.value(QStringLiteral("属性")).toString().trimmed(), carry);
    return true;
}

bool TfrmSpInfo::saveAndClose()
{
    // The dialog closes only when the save succeeded.
    if (!saveAndNext())
        return false;
    accept();
    return true;
}

bool TfrmSpInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only plain Enter, or Enter from the keypad, moves focus to the next control and is
        // consumed. With Shift or Ctrl, Enter passes through to the dialog.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ui::FocusNextControl(static_cast<QWidget *>(watched));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
