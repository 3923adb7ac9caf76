/*
 * Keeps the label sheet layout in bar.json under the parameter directory, checks its geometry, and
 * fetches and formats the goods values it prints. loadLabelLayout reads the file through fromJson,
 * which fills absent keys from defaults() and refuses a layout that problem() objects to.
 * saveLabelLayout runs the same check before writing, so it never writes a file that would be
 * refused on reading. loadLabelGoods selects only the columns the layout prints and returns the
 * rows in the caller's order. refusedBarcodes and crampedBarcodes then report, per goods number,
 * codes that cannot be encoded or do not fit the barcode area.
 */
#include "LabelLayout.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/Money.h"
#include "framework/Schema.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>
#include <cmath>
#include <functional>

namespace vt {

namespace {

// Caps the placeholders in one IN list: 1200 distinct numbers are fetched as blocks of 500, 500
// and 200.
constexpr int kNumbersPerQuery = 500;

// A missing key, a non-number or a non-finite value gives the fallback; a quoted "3" is a string,
// so it falls back as well.
double number(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : fallback;
}

// No conversion between JSON types: a number or a boolean stored under a text key gives the
// fallback, and a flag written as the string "true" does too.
QString text(const QJsonObject &o, const char *key, const QString &fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : fallback;
}

bool flag(const QJsonObject &o, const char *key, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// Null prints as an empty string for every type, so a label then shows only its caption. Numbers
// use up to 15 significant digits: 3.0 becomes "3" and 12.5 stays "12.5".
QString formatValue(const QVariant &v, ColType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case ColType::Money: return Money::fromVariant(v).toString();
    case ColType::Date: return dateText(variantToDate(v));
    case ColType::Boolean: return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case ColType::Number: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString().trimmed();
    }
}

} // namespace

LabelLayout LabelLayout::defaults()
{
    LabelLayout l;
    l.texts = {
        {QStringLiteral("名称"), QString(), 3, 1.5, 10, true},
        {QStringLiteral("零售价"), QStringLiteral("售价："), 3, 27, 9, false},
        {QStringLiteral("编号"), QStringLiteral("编号："), 34, 27, 8, false},
    };
    return l;
}

// The texts may use only these fields (problem() refuses others), and loadLabelGoods reads no
// other column.
const QStringList &LabelLayout::fieldChoices()
{
    static const QStringList fields{
        QStringLiteral("名称"),   QStringLiteral("编号"),   QStringLiteral("条形码"),   QStringLiteral("辅助条码"),
        QStringLiteral("零售价"), QStringLiteral("最低售价"), QStringLiteral("拼音简码"), QStringLiteral("属性"),
        QStringLiteral("类型"),   QStringLiteral("产地"),   QStringLiteral("货位"),     QStringLiteral("供应商"),
        QStringLiteral("简介"),   QStringLiteral("登记日期"),
    };
    return fields;
}

// n rows take n*h + (n-1)*gap, so one extra gap is added to the room to make it n*(h+gap). For a
// page of 297, top margin 10, labels of 30 and gap 2, room is 289 and 289/32 floors to 9 rows,
// which take 286.
int LabelLayout::rows() const
{
    if (labelHeight <= 0 || labelWidth <= 0 || gapY < 0 || columns < 1)
        return 0;
    const double room = pageHeight - marginTop + gapY;
    // A hair of tolerance so that labels filling the sheet exactly still count.
    const int n = int(std::floor((room + 1e-6) / (labelHeight + gapY)));
    // The clamp covers a top margin larger than the page.
    return std::max(0, n);
}

// Fills labels row by row: with 3 columns, index 5 is row 1, column 2. Columns are clamped to 1 to
// avoid dividing by zero. The index is not checked against rows() * columns.
QRectF LabelLayout::labelRect(int indexOnPage) const
{
    const int row = indexOnPage / std::max(1, columns);
    const int col = indexOnPage % std::max(1, columns);
    return QRectF(marginLeft + col * (labelWidth + gapX), marginTop + row * (labelHeight + gapY), labelWidth, labelHeight);
}

// Returns the message of the first failed check, or empty when all pass. rows() is checked only
// after the sizes and gaps it depends on, so its 0 means the height does not fit.
QString LabelLayout::problem() const
{
    if (pageWidth <= 0 || pageHeight <= 0)
        return QStringLiteral("纸张的宽度和高度必须大于0");
    if (labelWidth <= 0 || labelHeight <= 0)
        return QStringLiteral("标签的宽度和高度必须大于0");
    if (columns < 1)
        return QStringLiteral("每行至少要有1个标签");
    if (marginLeft < 0 || marginTop < 0 || gapX < 0 || gapY < 0)
        return QStringLiteral("边距和间距不能为负数");
    // For example, margin 5 plus 3 labels of 30 plus 2 gaps of 2 needs 99; the 1e-6 tolerance lets
    // a row that fills the width exactly pass.
    if (marginLeft + columns * labelWidth + (columns - 1) * gapX > pageWidth + 1e-6)
        return QStringLiteral("一行%1个标签超出了纸张的宽度，请减少列数或缩小标签").arg(columns);
    if (rows() < 1)
        return QStringLiteral("标签的高度超出了纸张，请缩小标签或加大纸张");
    if (barcodeWidth <= 0 || barcodeHeight <= 0)
        return QStringLiteral("条码的宽度和高度必须大于0");
    if (barcodeX < 0 || barcodeY < 0 || barcodeX + barcodeWidth > labelWidth + 1e-6 || barcodeY + barcodeHeight > labelHeight + 1e-6)
        return QStringLiteral("条码超出了标签的范围");
    if (fontSize < 4 || fontSize > 72)
        return QStringLiteral("字号应在4到72之间");
    for (const LabelText &t : texts) {
        if (!fieldChoices().contains(t.field))
            return QStringLiteral("标签不能打印字段“%1”").arg(t.field);
        if (t.fontSize < 4 || t.fontSize > 72)
            return QStringLiteral("字段“%1”的字号应在4到72之间").arg(t.field);
        if (t.x < 0 || t.y < 0 || t.x >= labelWidth || t.y >= labelHeight)
            return QStringLiteral("字段“%1”的位置超出了标签的范围").arg(t.field);
    }
    return {};
}

// The keys and their nesting (barcode settings under "barcode", texts as an array) are the ones
// fromJson reads back.
QByteArray LabelLayout::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("pageWidth"), pageWidth);
    o.insert(QStringLiteral("pageHeight"), pageHeight);
    o.insert(QStringLiteral("marginLeft"), marginLeft);
    o.insert(QStringLiteral("marginTop"), marginTop);
    o.insert(QStringLiteral("labelWidth"), labelWidth);
    o.insert(QStringLiteral("labelHeight"), labelHeight);
    o.insert(QStringLiteral("gapX"), gapX);
    o.insert(QStringLiteral("gapY"), gapY);
    o.insert(QStringLiteral("columns"), columns);
    o.insert(QStringLiteral("fontSize"), fontSize);
    o.insert(QStringLiteral("border"), border);
    QJsonObject bc;
    bc.insert(QStringLiteral("kind"), barcodeKindName(barcodeKind));
    bc.insert(QStringLiteral("field"), barcodeField);
    bc.insert(QStringLiteral("x"), barcodeX);
    bc.insert(QStringLiteral("y"), barcodeY);
    bc.insert(QStringLiteral("width"), barcodeWidth);
    bc.insert(QStringLiteral("height"), barcodeHeight);
    bc.insert(QStringLiteral("showCode"), showCode);
    o.insert(QStringLiteral("barcode"), bc);
    QJsonArray arr;
    for (const LabelText &t : texts) {
        QJsonObject f;
        f.insert(QStringLiteral("field"), t.field);
        f.insert(QStringLiteral("caption"), t.caption);
        f.insert(QStringLiteral("x"), t.x);
        f.insert(QStringLiteral("y"), t.y);
        f.insert(QStringLiteral("fontSize"), t.fontSize);
        f.insert(QStringLiteral("bold"), t.bold);
        arr.append(f);
    }
    o.insert(QStringLiteral("texts"), arr);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Starts from defaults() for every absent or wrongly typed key, so a partial file still loads.
// *out is written only on success, and error may be null.
bool LabelLayout::fromJson(const QByteArray &json, LabelLayout *out, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("标签格式文件已损坏");
        return false;
    }
    const QJsonObject o = doc.object();
    const LabelLayout d = defaults();
    LabelLayout l;
    l.pageWidth = number(o, "pageWidth", d.pageWidth);
    l.pageHeight = number(o, "pageHeight", d.pageHeight);
    l.marginLeft = number(o, "marginLeft", d.marginLeft);
    l.marginTop = number(o, "marginTop", d.marginTop);
    l.labelWidth = number(o, "labelWidth", d.labelWidth);
    l.labelHeight = number(o, "labelHeight", d.labelHeight);
    l.gapX = number(o, "gapX", d.gapX);
    l.gapY = number(o, "gapY", d.gapY);
    // int() truncates, so 3.7 columns reads as 3.
    l.columns = int(number(o, "columns", d.columns));
    l.fontSize = int(number(o, "fontSize", d.fontSize));
    l.border = flag(o, "border", d.border);
    const QJsonObject bc = o.value(QStringLiteral("barcode")).toObject();
    l.barcodeKind = barcodeKindFromName(text(bc, "kind", barcodeKindName(d.barcodeKind)));
    l.barcodeField = text(bc, "field", d.barcodeField);
    l.barcodeX = number(bc, "x", d.barcodeX);
    l.barcodeY = number(bc, "y", d.barcodeY);
    l.barcodeWidth = number(bc, "width", d.barcodeWidth);
    l.barcodeHeight = number(bc, "height", d.barcodeHeight);
    l.showCode = flag(bc, "showCode", d.showCode);
    // An absent "texts" key gives the default texts, while an empty array keeps no texts. A text
    // without its own font size takes the layout's font size.
    if (o.contains(QStringLiteral("texts"))) {
        for (const QJsonValue &v : o.value(QStringLiteral("texts")).toArray()) {
            const QJsonObject f = v.toObject();
            LabelText t;
            t.field = text(f, "field", QString());
            t.caption = text(f, "caption", QString());
            t.x = number(f, "x", 0);
            t.y = number(f, "y", 0);
            t.fontSize = int(number(f, "fontSize", l.fontSize));
            t.bold = flag(f, "bold", false);
            l.texts << t;
        }
    } else {
        l.texts = d.texts;
    }
    // problem() does not check barcodeField, so an unknown field is replaced with the default here
    // rather than refused.
    if (!fieldChoices().contains(l.barcodeField))
        l.barcodeField = d.barcodeField;
    const QString bad = l.problem();
    if (!bad.isEmpty()) {
        if (error)
            *error = QStringLiteral("标签格式文件有误：%1").arg(bad);
        return false;
    }
    *out = l;
    return true;
}

QString labelLayoutFile(const QString &paramDir)
{
    return QDir(paramDir).filePath(QStringLiteral("bar.json"));
}

// This function never fails. A missing file gives the defaults silently; an unreadable or invalid
// file gives the defaults plus a warning, when one is asked for.
LabelLayout loadLabelLayout(const QString &paramDir, QString *warning)
{
    QFile f(labelLayoutFile(paramDir));
    if (!f.exists())
        return LabelLayout::defaults();
    if (!f.open(QIODevice::ReadOnly)) {
        if (warning)
            *warning = QStringLiteral("无法读取标签格式文件%1，将使用默认格式").arg(f.fileName());
        return LabelLayout::defaults();
    }
    LabelLayout l;
    QString err;
    if (!LabelLayout::fromJson(f.readAll(), &l, &err)) {
        if (warning)
            *warning = err + QStringLiteral("，将使用默认格式");
        return LabelLayout::defaults();
    }
    return l;
}

bool saveLabelLayout(const QString &paramDir, const LabelLayout &layout, QString *error)
{
    const QString bad = layout.problem();
    if (!bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    // QSaveFile writes a temporary file and replaces bar.json only on commit, so a failed write
    // leaves the previous layout in place.
    QDir().mkpath(paramDir);
    QSaveFile f(labelLayoutFile(paramDir));
    if (!f.open(QIODevice::WriteOnly) || f.write(layout.toJson()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存标签格式文件：%1").arg(f.fileName());
        return false;
    }
    return true;
}

// The result follows the order of `numbers`. A repeated number gives one label per occurrence, and
// a number with no goods row is skipped.
QList<LabelGoods> loadLabelGoods(const Database &db, const LabelLayout &layout, const QStringList &numbers)
{
    // Only the columns the layout prints are read.
    QStringList cols{QStringLiteral("编号")};
    auto want = [&](const QString &c) {
        if (LabelLayout::fieldChoices().contains(c) && !cols.contains(c))
            cols << c;
    };
    want(layout.barcodeField);
    for (const LabelText &t : layout.texts)
        want(t.field);
    // A column not found in the schema is formatted as text.
    const TableDef *goods = schema::table(QStringLiteral("商品档案"));
    QList<ColType> types;
    QStringList select;
    for (const QString &c : cols) {
        ColType type = ColType::Text;
        for (const ColumnDef &def : goods->columns)
            if (def.name == c)
                type = def.type;
        types << type;
        select << Dialect::ident(c);
    }

    // Distinct numbers, fetched a block at a time by the number index.
    QStringList distinct;
    // Numbers are trimmed and empty ones dropped, so each number is queried once however often it
    // repeats.
    QSet<QString> seen;
    for (const QString &n : numbers) {
        const QString key = n.trimmed();
        if (!key.isEmpty() && !seen.contains(key)) {
            seen.insert(key);
            distinct << key;
        }
    }
    QHash<QString, QStringList> values;
    values.reserve(distinct.size());
    for (qsizetype from = 0; from < distinct.size(); from += kNumbersPerQuery) {
        const QStringList block = distinct.mid(from, kNumbersPerQuery);
        QStringList marks;
        QVariantList binds;
        for (const QString &n : block) {
            marks << QStringLiteral("?");
            binds << n;
        }
        QSqlQuery q = db.run(QStringLiteral("SELECT %1 FROM 商品档案 WHERE 编号 IN (%2)")
                                 .arg(select.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                             binds);
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < cols.size(); ++i)
                row << formatValue(q.value(i), types.at(i));
            // Column 0 is always 编号, formatted as trimmed text, so it matches the trimmed lookup
            // below. When two rows share a 编号, the first one fetched is kept.
            const QString key = row.at(0);
            if (!values.contains(key))
                values.insert(key, row);
        }
    }

    // barcodeField is among the columns only when it is a field choice. Otherwise, and for an
    // empty value, the goods number becomes the code.
    const qsizetype codeAt = cols.indexOf(layout.barcodeField);
    QList<LabelGoods> out;
    out.reserve(numbers.size());
    for (const QString &n : numbers) {
        const auto it = values.constFind(n.trimmed());
        if (it == values.constEnd())
            continue;
        const QStringList &row = it.value();
        LabelGoods g;
        g.number = row.at(0);
        for (const LabelText &t : layout.texts) {
            const qsizetype i = cols.indexOf(t.field);
            // The caption is put before the value, for example "售价：" plus "12.50". A field outside
            // the selected columns prints only its caption.
            g.texts << t.caption + (i >= 0 ? row.at(i) : QString());
        }
        g.code = codeAt >= 0 ? row.at(codeAt) : QString();
        if (g.code.isEmpty())
            g.code = g.number;
        out << g;
    }
    return out;
}

namespace {

// One line per goods number (the first of its labels) for which `problem` says something.
QStringList barcodeProblems(const LabelLayout &layout, const QList<LabelGoods> &goods,
                            const std::function<QString(const LabelGoods &, const BarcodeSymbol &)> &problem)
{
    // Goods repeated in the list are checked until one of their labels has a problem, and that
    // problem is reported once.
    QStringList lines;
    QSet<QString> reported;
    for (const LabelGoods &g : goods) {
        if (reported.contains(g.number))
            continue;
        const QString p = problem(g, encodeBarcode(g.code, layout.barcodeKind));
        if (!p.isEmpty()) {
            reported.insert(g.number);
            lines << QStringLiteral("商品%1：%2").arg(g.number, p);
        }
    }
    return lines;
}

} // namespace

QStringList refusedBarcodes(const LabelLayout &layout, const QList<LabelGoods> &goods)
{
    return barcodeProblems(layout, goods, [](const LabelGoods &, const BarcodeSymbol &s) { return s.error; });
}

QStringList crampedBarcodes(const LabelLayout &layout, const QList<LabelGoods> &goods, int dpi)
{
    // The needed width is rounded up to a tenth of a millimetre: 23.41 mm is shown as 23.5.
    return barcodeProblems(layout, goods, [&](const LabelGoods &g, const BarcodeSymbol &s) {
        if (!s.ok())
            return QString();   // refusedBarcodes reports these
        const BarcodeFit fit = fitBarcode(s, layout.barcodeWidth, dpi);
        if (fit.readable)
            return QString();
        return QStringLiteral("%1条码“%2”需要%3毫米宽的条码区域（现为%4毫米）")
            .arg(barcodeKindName(s.kind), g.code)
            .arg(std::ceil(fit.neededMm * 10) / 10, 0, 'f', 1)
            .arg(layout.barcodeWidth, 0, 'f', 1);
    });
}

QString barcodeCapacityText(const LabelLayout &layout, int dpi)
{
    // Code 128: start, check and stop take 35 modules, each character 11 (two digits share
    // one in code set C), and 10 modules of quiet zone each side.
    const int modules = int(std::floor(layout.barcodeWidth / (25.4 / dpi) / kMinModuleDots + 1e-6));
    // 55 is the 35 fixed modules plus two quiet zones of 10. For example, 150 modules leave
    // (150-55)/11 = 8 characters, or 16 digits in code set C.
    const int symbols = std::max(0, (modules - 55) / 11);
    return QStringLiteral("%1dpi下条码区域最多可打印%2个字符的Code 128条码（纯数字%3位）").arg(dpi).arg(symbols).arg(symbols * 2);
}

} // namespace vt
