/*
 * Keeps the goods records of the 商品档案 table. It reads a row, builds the defaults, number and
 * import settings for new rows, and performs the writes: save, delete, the cancelled flag,
 * clearing all stock and the pinyin initials. Each write checks the operator's rights through TDM,
 * runs its SQL inside one Transaction, turns a DbError into a failed OpResult, and logs only after
 * the commit. SaveGoods converts and checks every value by its schema column type before opening
 * the transaction. Inside it, it checks the category, number and barcodes against other rows,
 * inserts or updates, and copies a changed identity into the tables that hold it.
 */
#include "Goods.h"
#include "app/RightCheck.h"
#include "app/Operators.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "framework/Pinyin.h"
#include "framework/PinyinSearch.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "framework/UpdateEverywhere.h"
#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <optional>

namespace vt {

namespace {

// Written only by the stock and sale documents and by 注销/恢复; the editor shows them.
const QStringList kKeptColumns{
    QStringLiteral("进货数量"), QStringLiteral("进货总额"), QStringLiteral("销售数量"), QStringLiteral("销售总额"),
    QStringLiteral("报损数量"), QStringLiteral("报损总额"), QStringLiteral("盘亏数量"), QStringLiteral("盘亏总额"),
    QStringLiteral("盘盈数量"), QStringLiteral("盘盈总额"), QStringLiteral("是否注销")};
// Set when the row is registered and kept afterwards.
const QStringList kRegistration{QStringLiteral("登记日期"), QStringLiteral("操作员")};
// Stock is kept out of SaveGoods' column loop and handled after it, because it may be negative and
// is written only when needed.
const QString kStock = QStringLiteral("库存数量");

// Columns whose text SaveGoods trims before writing; any other text column is written as typed.
const QStringList kTrimmed{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("条形码"),
                           QStringLiteral("辅助条码"), QStringLiteral("拼音简码"), QStringLiteral("属性"),
                           QStringLiteral("类型"), QStringLiteral("产地"), QStringLiteral("货位"), QStringLiteral("供应商"),
                           QStringLiteral("操作员")};

// Quantities beyond this are typing accidents, not stock.
constexpr double kMaxQuantity = 1e12;

// A missing key and a null value both give an empty string, so callers compare trimmed text only.
QString text(const GoodsRow &row, const QString &column)
{
    const QVariant v = row.value(column);
    return v.isNull() ? QString() : v.toString().trimmed();
}

bool blank(const QVariant &v)
{
    // Only a string can be blank by its content; a numeric 0 or false is not blank.
    return v.isNull() || !v.isValid() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

bool isTrue(const QVariant &v)
{
    // Strings compare case-insensitively after trimming, so " TRUE " is true and "yes" is false;
    // other types use QVariant's own conversion.
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toBool();
}

QString schemaName(const QString &field)
{
    // Built once, on the first call, from the schema's goods columns and keyed by lower case.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const ColumnDef &c : schema::table(kGoodsTable)->columns)
            h.insert(c.name.toLower(), c.name);
        return h;
    }();
    // Maps a field name in any case to the schema's spelling, so rows read from the database are
    // keyed as the schema names them; a name the schema lacks is kept as given.
    return names.value(field.toLower(), field);
}

GoodsRow rowOf(const QSqlQuery &q)
{
    GoodsRow row;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        row.insert(schemaName(rec.fieldName(i)), q.value(i));
    return row;
}

std::optional<double> parseQuantity(const QVariant &v)
{
    bool ok = false;
    // Strings are trimmed before parsing, and NaN and infinities are refused like text that is not
    // a number.
    const double d = v.metaType().id() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString logIdentity(const QString &attribute, const QString &number, const QString &name)
{
    return QStringLiteral("属性：%1;编号：%2;名称：%3").arg(attribute, number, name);
}

QString nextNumber(TDM &dm, const QString &prefix)
{
    try {
        // Seven digits starting at 0000001 after the prefix. A numbering or database error gives
        // an empty number, which SaveGoods refuses as an empty 编号.
        return NextRecordNumber(dm.db(), kGoodsTable, QStringLiteral("编号"), QStringLiteral("0000001"), 7, prefix, QString());
    } catch (const RecordNumberError &) {
        return {};
    } catch (const DbError &) {
        return {};
    }
}

bool exists(const Database &db, const QString &sql, const QVariantList &binds)
{
    // A row counts as found when the query's first value comes back valid.
    return db.scalar(sql, binds).isValid();
}

// The new identity into every document copying it, where both old number and old name match.
void propagateIdentity(const Database &db, const GoodsRow &old, const QString &number, const QString &name,
                       const QString &barcode, const QString &aux, const QString &attribute)
{
    const QList<QPair<QString, QString>> copies{{QStringLiteral("商品编号"), number},
                                                {QStringLiteral("商品名称"), name},
                                                {QStringLiteral("商品条形码"), barcode},
                                                {QStringLiteral("商品辅助条码"), aux},
                                                {QStringLiteral("商品属性"), attribute}};
    // Rows are matched by both the old number and the old name, so a document line with the same
    // number but another name is left alone.
    const QVariantList where{text(old, QStringLiteral("编号")), text(old, QStringLiteral("名称"))};
    for (const QString &table : TablesWithColumn(db, QStringLiteral("商品编号")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A table without 商品名称 cannot meet the two-column condition and is skipped. In every other
        // table 商品编号 and 商品名称 are both set, so the SET list is never empty.
        if (!db.columnExists(table, QStringLiteral("商品名称")))
            continue;
        QStringList sets;
        QVariantList binds;
        for (const auto &c : copies) {
            // The barcode and attribute copies are set only where the table has those columns.
            if (!db.columnExists(table, c.first))
                continue;
            sets << c.first + QStringLiteral("=?");
            binds << c.second;
        }
        // Each table is updated by its own statement inside the caller's transaction.
        db.run(QStringLiteral("UPDATE %1 SET %2 WHERE 商品编号=? AND 商品名称=?").arg(Dialect::ident(table), sets.join(QLatin1Char(','))),
               binds + where);
    }
}

} // namespace

const QStringList &GoodsColumns()
{
    // The goods columns in one fixed order, built once and returned by reference on every call.
    static const QStringList c{
        QStringLiteral("编号"), QStringLiteral("条形码"), QStringLiteral("辅助条码"), QStringLiteral("名称"),
        QStringLiteral("拼音简码"), QStringLiteral("属性"), QStringLiteral("类型"), QStringLiteral("产地"),
        QStringLiteral("货位"), QStringLiteral("供应商"), QStringLiteral("库存数量"), QStringLiteral("库存下限"),
        QStringLiteral("进货价"), QStringLiteral("零售价"), QStringLiteral("最低售价"), QStringLiteral("简介"),
        QStringLiteral("是否参与积分"), QStringLiteral("是否参与打折"), QStringLiteral("是否参与计次"),
        QStringLiteral("登记日期"), QStringLiteral("操作员"), QStringLiteral("进货数量"), QStringLiteral("进货总额"),
        QStringLiteral("销售数量"), QStringLiteral("销售总额"), QStringLiteral("报损数量"), QStringLiteral("报损总额"),
        QStringLiteral("盘亏数量"), QStringLiteral("盘亏总额"), QStringLiteral("盘盈数量"), QStringLiteral("盘盈总额"),
        QStringLiteral("是否注销")};
    return c;
}

QStringList GoodsListSumItems(bool withPurchasePrices)
{
    // Each item is a column or an SQL product of columns. Without purchase prices, the items that
    // use 进货价 or 进货总额 are left out.
    if (withPurchasePrices)
        return {QStringLiteral("库存数量"), QStringLiteral("库存数量*进货价"), QStringLiteral("库存数量*零售价"),
                QStringLiteral("进货数量"), QStringLiteral("进货总额")};
    return {QStringLiteral("库存数量"), QStringLiteral("库存数量*零售价"), QStringLiteral("进货数量")};
}

ColType GoodsColumnType(const QString &column)
{
    // Built once from the schema. Unlike schemaName the lookup is exact, and an unknown column
    // counts as Text.
    static const QHash<QString, ColType> types = [] {
        QHash<QString, ColType> h;
        for (const ColumnDef &c : schema::table(kGoodsTable)->columns)
            h.insert(c.name, c.type);
        return h;
    }();
    return types.value(column, ColType::Text);
}

GoodsRow LoadGoods(const Database &db, qint64 id)
{
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 商品档案 WHERE ID=?"), {id});
    // An id with no row gives an empty GoodsRow.
    return q.next() ? rowOf(q) : GoodsRow{};
}

QStringList GoodsClassNames(const Database &db, const QString &attribute)
{
    QStringList out;
    // The attribute is trimmed before matching, and the names come back trimmed, in ID order.
    QSqlQuery q = db.run(QStringLiteral("SELECT 类型名称 FROM 商品类型 WHERE 类型属性=? ORDER BY ID"), {attribute.trimmed()});
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

QString NewGoodsNumber(TDM &dm)
{
    // The shop number from the parameters is the prefix; NewGoodsNumberWithoutPrefix uses none.
    return nextNumber(dm, dm.params.店铺编号.trimmed());
}

QString NewGoodsNumberWithoutPrefix(TDM &dm)
{
    return nextNumber(dm, QString());
}

QVariantMap ImportedGoodsDefaults(TDM &dm)
{
    QVariantMap r;
    r.insert(QStringLiteral("登记日期"), dateText(QDate::currentDate()));
    r.insert(QStringLiteral("操作员"), dm.CurrentOperatorName.trimmed());
    r.insert(QStringLiteral("属性"), kAttrGoods);
    r.insert(QStringLiteral("是否参与积分"), true);
    r.insert(QStringLiteral("是否参与打折"), true);
    r.insert(QStringLiteral("是否参与计次"), false);
    r.insert(QStringLiteral("是否注销"), false);
    // Every money column starts as a zero Money and every Number column as 0.0; Integer columns
    // get no default here.
    for (const QString &c : GoodsColumns()) {
        const ColType t = GoodsColumnType(c);
        if (t == ColType::Money)
            r.insert(c, Money().toVariant());
        else if (t == ColType::Number)
            r.insert(c, 0.0);
    }
    return r;
}

ExcelImportSettings GoodsImportSettings(TDM &dm)
{
    ExcelImportSettings s;
    s.table = kGoodsTable;
    s.numberColumn = QStringLiteral("编号");
    s.numberStart = QStringLiteral("0000001");
    s.numberWidth = 7;
    s.numberPrefix = dm.params.店铺编号.trimmed();
    s.requiredFields = {QStringLiteral("编号"), QStringLiteral("条形码"), QStringLiteral("辅助条码"), QStringLiteral("名称")};
    s.excludedFields = {QStringLiteral("ID")};
    s.defaultKeyFields = {QStringLiteral("编号")};
    s.insertDefaults = ImportedGoodsDefaults(dm);
    // As the editor: no negative amount, no opening stock below zero (no document explains it).
    s.nonNegativeFields = {kStock};
    // Every money column joins stock among the fields that may not be negative, so the list
    // follows the schema.
    if (const TableDef *t = schema::table(kGoodsTable))
        for (const ColumnDef &c : t->columns)
            if (c.type == ColType::Money)
                s.nonNegativeFields << c.name;
    // As the editor: the rows carry purchase prices.
    s.permission = [&dm] {
        // Captures dm by reference, so dm must outlive the settings. The write right is checked
        // first, and its failure is returned before the purchase-price right is asked for.
        const OpResult r = RequireRight(dm, kGoodsWriteRight);
        return r ? RequireRight(dm, kPurchasePriceRight) : r;
    };
    return s;
}

GoodsRow NewGoodsDefaults(TDM &dm, const QString &attribute)
{
    GoodsRow r = ImportedGoodsDefaults(dm);
    for (auto it = r.begin(); it != r.end(); ++it) {
        // Unlike the import defaults, money columns hold the text of a zero Money here.
        if (GoodsColumnType(it.key()) == ColType::Money)
            it.value() = Money().toString();
    }
    // The number is empty when numbering fails, and SaveGoods then refuses the row.
    r.insert(QStringLiteral("编号"), NewGoodsNumber(dm));
    r.insert(QStringLiteral("属性"), attribute);
    // 是否参与计次 starts true only for the service attribute.
    r.insert(QStringLiteral("是否参与计次"), attribute.trimmed() == kAttrService);
    return r;
}

OpResult SaveGoods(TDM &dm, const GoodsEdit &edit, qint64 *newId)
{
    // Both rights are required, the same pair the import's permission asks for.
    if (!dm.HasRight(kGoodsWriteRight) || !dm.HasRight(kPurchasePriceRight))
        return OpResult::fail(kMsgNoRight);
    GoodsRow v = edit.values;
    // An id of 0 means a new row; any other id edits that row.
    const bool adding = edit.id == 0;
    const QString number = text(v, QStringLiteral("编号"));
    const QString name = text(v, QStringLiteral("名称"));
    const QString attribute = text(v, QStringLiteral("属性"));
    const QString category = text(v, QStringLiteral("类型"));
    const QString barcode = text(v, QStringLiteral("条形码"));
    const QString aux = text(v, QStringLiteral("辅助条码"));

    // Required text is checked in a fixed order, and the first failure names its column.
    if (number.isEmpty())
        return OpResult::fail(kMsgGoodsNumberEmpty, QStringLiteral("编号"));
    if (name.isEmpty())
        return OpResult::fail(kMsgGoodsNameEmpty, QStringLiteral("名称"));
    if (attribute.isEmpty())
        return OpResult::fail(kMsgGoodsAttrEmpty, QStringLiteral("属性"));
    if (category.isEmpty())
        return OpResult::fail(kMsgGoodsClassEmpty, QStringLiteral("类型"));
    // Only the goods and the service attributes are accepted.
    if (attribute != kAttrGoods && attribute != kAttrService)
        return OpResult::fail(kMsgGoodsAttrUnknown, QStringLiteral("属性"));
    // These four must be present and non-blank; a blank 库存下限 instead defaults to 0.
    for (const char *c : {"库存数量", "进货价", "零售价", "最低售价"}) {
        const QString col = QString::fromUtf8(c);
        if (blank(v.value(col)))
            return OpResult::fail(col + kMsgGoodsEmptySuffix, col);
    }
    if (blank(v.value(QStringLiteral("库存下限"))))
        v.insert(QStringLiteral("库存下限"), 0);
    // Initials are made from the name only when the key is absent; a value that is present but
    // empty stays empty.
    if (!v.contains(QStringLiteral("拼音简码")))
        v.insert(QStringLiteral("拼音简码"), PinyinInitials(name));

    // Every written column converted for its type; numbers checked on the way.
    QStringList columns;
    QVariantList values;
    Money retail, lowest;
    std::optional<double> stock;
    for (const ColumnDef &c : schema::table(kGoodsTable)->columns) {
        // Auto-numbered columns and keys the edit lacks are skipped, so a save writes only the
        // columns the edit carries.
        if (c.type == ColType::AutoNumber || !v.contains(c.name) || c.name == kStock)
            continue;
        // On an edit the kept document columns and the registration columns are never rewritten,
        // and their database values stay.
        if (!adding && (kKeptColumns.contains(c.name) || kRegistration.contains(c.name)))
            continue;
        const QVariant raw = v.value(c.name);
        QVariant value;
        switch (c.type) {
        case ColType::Money: {
            // A blank money value counts as zero. A string goes through Money::parse, and anything
            // else through Money::fromVariant.
            const auto m = blank(raw) ? std::optional<Money>(Money())
                                      : (raw.metaType().id() == QMetaType::QString ? Money::parse(raw.toString())
                                                                                   : std::optional<Money>(Money::fromVariant(raw)));
            if (!m)
                return OpResult::fail(c.name + kMsgGoodsNotNumberSuffix, c.name);
            if (m->isNegative())
                return OpResult::fail(c.name + kMsgGoodsNegativeSuffix, c.name);
            if (c.name == QStringLiteral("零售价"))
                retail = *m;
            if (c.name == QStringLiteral("最低售价"))
                lowest = *m;
            value = m->toVariant();
            break;
        }
        case ColType::Number:
        case ColType::Integer: {
            const auto d = blank(raw) ? std::optional<double>(0.0) : parseQuantity(raw);
            if (!d)
                return OpResult::fail(c.name + kMsgGoodsNotNumberSuffix, c.name);
            // Example: 2e12 in 库存下限 is refused as too large, and −1 is refused as negative; the
            // other number columns may be negative.
            if (std::fabs(*d) > kMaxQuantity)
                return OpResult::fail(c.name + kMsgGoodsTooLargeSuffix, c.name);
            if (c.name == QStringLiteral("库存下限") && *d < 0)
                return OpResult::fail(c.name + kMsgGoodsNegativeSuffix, c.name);
            value = *d;
            break;
        }
        case ColType::Boolean:
            // A blank flag is written as false.
            value = blank(raw) ? false : isTrue(raw);
            break;
        case ColType::Date: {
            const QDate d = variantToDate(raw);
            // A date that cannot be read is written as a null string rather than refused.
            value = d.isValid() ? QVariant(dateText(d)) : QVariant(QMetaType(QMetaType::QString));
            break;
        }
        default:
            // Pinyin initials are stored trimmed and in upper case.
            if (c.name == QStringLiteral("拼音简码"))
                value = raw.toString().trimmed().toUpper();
            else if (raw.isNull() || !raw.isValid())
                value = QVariant(QMetaType(QMetaType::QString));
            else
                value = kTrimmed.contains(c.name) ? raw.toString().trimmed() : raw.toString();
        }
        columns << c.name;
        values << value;
    }
    // Stock may go below zero through sales, so only its form and size are checked. An
    // edited row writes it only when the operator changed it.
    stock = parseQuantity(v.value(kStock));
    // A blank stock was already refused above, so this fails only for text that is not a number.
    if (!stock)
        return OpResult::fail(kStock + kMsgGoodsNotNumberSuffix, kStock);
    if (std::fabs(*stock) > kMaxQuantity)
        return OpResult::fail(kStock + kMsgGoodsTooLargeSuffix, kStock);
    // An opening stock below zero has no document to explain it: the books would not balance.
    if (adding && *stock < 0)
        return OpResult::fail(kStock + kMsgGoodsNegativeSuffix, kStock);
    const auto oldStock = parseQuantity(edit.original.value(kStock));
    // Example: original 10 and typed 10.0000000001 differ by less than 1e-9, so 库存数量 is left out
    // and the database keeps its value, including changes made since the row was loaded. An
    // original that does not parse forces the write.
    if (adding || !oldStock || std::fabs(*oldStock - *stock) > 1e-9) {
        columns << kStock;
        values << *stock;
    }
    // Compared after the loop. An absent price stays a zero Money, so a row without 零售价 but with a
    // 最低售价 above zero is refused.
    if (lowest > retail)
        return OpResult::fail(kMsgGoodsMinAboveRetail, QStringLiteral("最低售价"));
    if (const OpResult r = schema::checkTextColumns(QStringLiteral("商品档案"), columns, values); !r)
        return r;

    Database &db = dm.db();
    qint64 id = edit.id;
    try {
        // Checked inside the transaction so that two tills cannot both find a number free.
        Transaction tx(db);
        const QString other = attribute == kAttrGoods ? kAttrService : kAttrGoods;
        const QString classSql = QStringLiteral("SELECT ID FROM 商品类型 WHERE 类型属性=? AND 类型名称=?");
        // A category found only under the other attribute is refused. A category unknown to both
        // attributes, or listed under both, passes.
        if (exists(db, classSql, {other, category}) && !exists(db, classSql, {attribute, category}))
            return OpResult::fail(kMsgGoodsClassOtherAttr, QStringLiteral("类型"));

        // On an edit the row's own ID is excluded from the uniqueness checks.
        const QString others = adding ? QString() : QStringLiteral(" AND ID<>?");
        const QVariantList ownId = adding ? QVariantList{} : QVariantList{id};
        // An edited row that has been deleted is reported as gone before any clash check can run.
        if (!adding && !exists(db, QStringLiteral("SELECT ID FROM 商品档案 WHERE ID=?"), {id}))
            return OpResult::fail(kMsgRecordGone);
        if (exists(db, QStringLiteral("SELECT ID FROM 商品档案 WHERE 编号=?") + others, QVariantList{number} + ownId))
            return OpResult::fail(kMsgGoodsNumberExists, QStringLiteral("编号"));
        // A scanned code must name one item. Codes the row already had are not checked
        // again, so older data with shared codes stays editable.
        const QList<QPair<QString, QString>> codes{{QStringLiteral("条形码"), barcode}, {QStringLiteral("辅助条码"), aux}};
        for (const auto &c : codes) {
            if (c.second.isEmpty())
                continue;
            // Example: swapping 条形码 and 辅助条码 on an edit skips both checks, since each new code was
            // one of the row's own.
            if (!adding && (c.second == text(edit.original, QStringLiteral("条形码")) ||
                            c.second == text(edit.original, QStringLiteral("辅助条码"))))
                continue;
            // A code is refused when any other row holds it in either column, so a barcode cannot
            // equal another row's auxiliary code.
            if (exists(db, QStringLiteral("SELECT ID FROM 商品档案 WHERE (条形码=? OR 辅助条码=?)") + others,
                       QVariantList{c.second, c.second} + ownId))
                return OpResult::fail(kMsgGoodsBarcodeExists, c.first);
        }

        if (adding) {
            QStringList idents, marks;
            for (const QString &c : columns) {
                idents << Dialect::ident(c);
                marks << QStringLiteral("?");
            }
            QSqlQuery q = db.run(QStringLiteral("INSERT INTO 商品档案 (%1) VALUES (%2) RETURNING ID")
                                     .arg(idents.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                                 values);
            // An insert that returns no row leaves id at 0.
            id = q.next() ? q.value(0).toLongLong() : 0;
        } else {
            QStringList sets;
            for (const QString &c : columns)
                sets << Dialect::ident(c) + QStringLiteral("=?");
            QSqlQuery q = db.run(QStringLiteral("UPDATE 商品档案 SET %1 WHERE ID=?").arg(sets.join(QLatin1Char(','))),
                                 values + QVariantList{id});
            // Zero affected rows means the row disappeared between the existence check and the
            // update.
            if (q.numRowsAffected() == 0)
                return OpResult::fail(kMsgRecordGone);
            const GoodsRow &o = edit.original;
            const bool changed = number != text(o, QStringLiteral("编号")) || name != text(o, QStringLiteral("名称")) ||
                                 barcode != text(o, QStringLiteral("条形码")) || aux != text(o, QStringLiteral("辅助条码")) ||
                                 attribute != text(o, QStringLiteral("属性"));
            // Other tables are touched only when one of the five copied fields changed and the old
            // row had a number to match by.
            if (changed && !text(o, QStringLiteral("编号")).isEmpty())
                propagateIdentity(db, o, number, name, barcode, aux, attribute);
        }
        // The name as stored, for the search by its other readings.
        pinyinsearch::note(db, {db.scalar(QStringLiteral("SELECT 名称 FROM 商品档案 WHERE ID=?"), {id}).toString()});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // The log is written after the commit, so a refused or failed save leaves no entry.
    dm.WriteOperationLog((adding ? QStringLiteral("添加新的[商品信息],") : QStringLiteral("修改[商品信息],")) +
                         logIdentity(attribute, number, name));
    // Of the writes here, only a successful save sets PostFlag.
    dm.PostFlag = QStringLiteral("P");
    // newId is optional; on an edit it receives the edited row's own id.
    if (newId)
        *newId = id;
    return OpResult::success();
}

OpResult DeleteGoods(TDM &dm, qint64 id)
{
    // Deleting needs only the write right, not the purchase-price one.
    if (!dm.HasRight(kGoodsWriteRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    QString identity;
    try {
        Transaction tx(db);
        QSqlQuery q = db.run(QStringLiteral("SELECT 属性,编号,名称 FROM 商品档案 WHERE ID=?"), {id});
        if (!q.next())
            return OpResult::fail(kMsgRecordGone);
        identity = logIdentity(q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toString().trimmed());
        // The reading query is finished before the DELETE runs on the same database.
        q.finish();
        db.run(QStringLiteral("DELETE FROM 商品档案 WHERE ID=?"), {id});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog(QStringLiteral("删除[商品信息],") + identity);
    return OpResult::success();
}

OpResult SetGoodsCancelled(TDM &dm, const QList<qint64> &ids, bool cancelled)
{
    if (!dm.HasRight(kGoodsWriteRight))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    QStringList logs;
    const QString action = cancelled ? QStringLiteral("注销[商品信息],") : QStringLiteral("注销恢复[商品信息],");
    try {
        Transaction tx(db);
        // All ids share one transaction. An id without a row is skipped and not logged, so the
        // call succeeds even when no id exists.
        for (qint64 id : ids) {
            QSqlQuery q = db.run(QStringLiteral("SELECT 属性,编号,名称 FROM 商品档案 WHERE ID=?"), {id});
            if (!q.next())
                continue;
            logs << action + logIdentity(q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                                         q.value(2).toString().trimmed());
            q.finish();
            db.run(QStringLiteral("UPDATE 商品档案 SET 是否注销=? WHERE ID=?"), {cancelled, id});
        }
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // The log entries are written only after the commit, one for each row found.
    for (const QString &l : logs)
        dm.WriteOperationLog(l);
    return OpResult::success();
}

OpResult ClearGoodsStock(TDM &dm)
{
    if (!dm.HasRight(kGoodsWriteRight))
        return OpResult::fail(kMsgNoRight);
    try {
        Transaction tx(dm.db());
        // Every row, cancelled ones included, gets stock 0 in a single statement.
        dm.db().run(QStringLiteral("UPDATE 商品档案 SET 库存数量=0"));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    // Every stock figure is lost: the log says who did it and when.
    dm.WriteOperationLog(QStringLiteral("[商品清仓],全部商品的库存数量清零"));
    return OpResult::success(kMsgGoodsClearDone);
}

OpResult FillMissingGoodsPinyin(TDM &dm, int *filled)
{
    // RequireRight's own failure is returned as it is.
    if (OpResult r = RequireRight(dm, kGoodsWriteRight); !r)
        return r;
    Database &db = dm.db();
    int n = 0;
    try {
        Transaction tx(db);
        QList<QPair<qint64, QString>> rows;
        // Null and empty codes count as missing, and rows without a name are not read.
        QSqlQuery q = db.run(QStringLiteral("SELECT ID,名称 FROM 商品档案 WHERE (拼音简码 IS NULL OR 拼音简码='') AND 名称 IS NOT NULL"));
        while (q.next())
            rows.append({q.value(0).toLongLong(), q.value(1).toString()});
        // All rows are read and the query finished before any update runs.
        q.finish();
        for (const auto &r : rows) {
            const QString code = PinyinInitials(r.second);
            // A name whose initials come out empty is left as it is and is not counted.
            if (code.isEmpty())
                continue;
            db.run(QStringLiteral("UPDATE 商品档案 SET 拼音简码=? WHERE ID=?"), {code, r.first});
            ++n;
        }
        // Imported names become searchable by their other readings too.
        pinyinsearch::noteMissing(db);
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    if (filled)
        *filled = n;
    return OpResult::success();
}

// This overload checks no right and writes no log; the TDM overload below adds both.
OpResult RecomputeGoodsPinyin(Database &db, int *changed)
{
    int n = 0;
    try {
        Transaction tx(db);
        struct Row {
            qint64 id;
            QString code;
        };
        QList<Row> rows;
        QSqlQuery q = db.run(QStringLiteral("SELECT ID,名称,拼音简码 FROM 商品档案 WHERE 名称 IS NOT NULL"));
        while (q.next()) {
            const QString name = q.value(1).toString();
            const QString stored = q.value(2).toString().trimmed();
            // Only a code equal to what EarlierPinyinInitials gives for the name is reconsidered,
            // so an empty code or one typed by hand stays. Such a row is rewritten only when the
            // new initials differ.
            if (stored.isEmpty() || stored != EarlierPinyinInitials(name))
                continue;
            const QString code = PinyinInitials(name);
            if (code != stored)
                rows.append({q.value(0).toLongLong(), code});
        }
        q.finish();
        for (const Row &r : rows)
            db.run(QStringLiteral("UPDATE 商品档案 SET 拼音简码=? WHERE ID=?"), {r.code, r.id});
        pinyinsearch::noteMissing(db);
        tx.commit();
        // n is set only after the commit, so on failure *changed is left untouched.
        n = int(rows.size());
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    if (changed)
        *changed = n;
    return OpResult::success();
}

OpResult RecomputeGoodsPinyin(TDM &dm, int *changed)
{
    if (!dm.HasRight(kGoodsWriteRight))
        return OpResult::fail(kMsgNoRight);
    int n = 0;
    if (const OpResult r = RecomputeGoodsPinyin(dm.db(), &n); !r)
        return r;
    // The log records the count even when it is zero.
    dm.WriteOperationLog(QStringLiteral("重算[商品拼音简码],共%1个商品").arg(n));
    if (changed)
        *changed = n;
    return OpResult::success();
}

} // namespace vt
