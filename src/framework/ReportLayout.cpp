/*
 * Builds, saves and loads printable report layouts, formats values for printing and feeds rows to
 * print. A layout is either built by defaultFor from a table's schema column types and from field
 * names, or read back by ReportStore::load. load parses the saved JSON with fromJson and
 * reconciles its columns against a freshly built default, so a saved file cannot keep fields the
 * source no longer has. save writes toJson output through QSaveFile under <paramDir>/reports/. At
 * print time formatReportValue and expandReportText turn cell values and header or footer
 * placeholders into text, while ReportRowSource hands out rows one at a time from a forward-only
 * query or from an in-memory list.
 */
#include "ReportLayout.h"
#include "Database.h"
#include "Money.h"
#include "Schema.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlRecord>
#include <memory>

namespace vt {

namespace {

// Maps a format to its JSON name. formatFromName is its inverse, so a name written here reads back
// as the same format.
QString formatName(ReportColumn::Format f)
{
    switch (f) {
    case ReportColumn::Format::Text: return QStringLiteral("text");
    case ReportColumn::Format::Number: return QStringLiteral("number");
    case ReportColumn::Format::Money: return QStringLiteral("money");
    case ReportColumn::Format::Date: return QStringLiteral("date");
    case ReportColumn::Format::DateTime: return QStringLiteral("datetime");
    case ReportColumn::Format::Boolean: return QStringLiteral("boolean");
    }
    // Reached only if f holds a value outside the enumerators; the column then saves as text.
    return QStringLiteral("text");
}

// Unknown or empty names, for example from a hand-edited file, become Text rather than failing the
// load.
ReportColumn::Format formatFromName(const QString &n)
{
    if (n == QLatin1String("number")) return ReportColumn::Format::Number;
    if (n == QLatin1String("money")) return ReportColumn::Format::Money;
    if (n == QLatin1String("date")) return ReportColumn::Format::Date;
    if (n == QLatin1String("datetime")) return ReportColumn::Format::DateTime;
    if (n == QLatin1String("boolean")) return ReportColumn::Format::Boolean;
    return ReportColumn::Format::Text;
}

QString alignName(Qt::Alignment a)
{
    // Right is tested before centre, so a value carrying both flags saves as right; anything else,
    // AlignJustify included, saves as left.
    if (a & Qt::AlignRight) return QStringLiteral("right");
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    return QStringLiteral("left");
}

Qt::Alignment alignFromName(const QString &n)
{
    if (n == QLatin1String("right")) return Qt::AlignRight;
    if (n == QLatin1String("center")) return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Money by name where the schema does not know the column (derived sources, sums).
bool looksLikeMoney(const QString &field)
{
    // A plain substring test: any field name containing one of these strings counts as money,
    // including aliases of summed columns.
    for (const QString &k : {QStringLiteral("金"), QStringLiteral("额"), QStringLiteral("利润"), QStringLiteral("价")})
        if (field.contains(k))
            return true;
    return false;
}

} // namespace

// Keeps layout order. Hidden columns stay in columns, so they are still saved and can be shown
// again.
QList<ReportColumn> ReportLayout::visibleColumns() const
{
    QList<ReportColumn> out;
    for (const auto &c : columns)
        if (c.visible)
            out << c;
    return out;
}

// Writes every column, hidden ones included, with alignment and format stored as the names the
// helpers above produce, so fromJson can map them back.
QByteArray ReportLayout::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("header"), header);
    o.insert(QStringLiteral("footer"), footer);
    o.insert(QStringLiteral("landscape"), landscape);
    o.insert(QStringLiteral("fontSize"), fontSize);
    QJsonArray cols;
    for (const auto &c : columns) {
        QJsonObject j;
        j.insert(QStringLiteral("field"), c.field);
        j.insert(QStringLiteral("title"), c.title);
        j.insert(QStringLiteral("width"), c.width);
        j.insert(QStringLiteral("align"), alignName(c.align));
        j.insert(QStringLiteral("format"), formatName(c.format));
        j.insert(QStringLiteral("visible"), c.visible);
        j.insert(QStringLiteral("total"), c.total);
        cols.append(j);
    }
    o.insert(QStringLiteral("columns"), cols);
    // Indented output keeps the saved file editable by hand.
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Parses into a local layout and assigns *out only on success, so a failed parse leaves *out
// untouched. error may be null.
bool ReportLayout::fromJson(const QByteArray &json, ReportLayout *out, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // Anything that is not a JSON object is rejected with the parser's message, including empty
    // input and a top-level array.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("报表格式文件有误：%1").arg(pe.errorString());
        return false;
    }
    const QJsonObject o = doc.object();
    ReportLayout l;
    l.name = o.value(QStringLiteral("name")).toString();
    l.title = o.value(QStringLiteral("title")).toString();
    // A missing header or footer keeps the struct's placeholder defaults rather than becoming
    // empty.
    l.header = o.value(QStringLiteral("header")).toString(l.header);
    l.footer = o.value(QStringLiteral("footer")).toString(l.footer);
    l.landscape = o.value(QStringLiteral("landscape")).toBool();
    // A missing fontSize reads as 9, and any value is clamped to 6..24; for example, 40 becomes 24
    // and 2 becomes 6.
    l.fontSize = qBound(6, o.value(QStringLiteral("fontSize")).toInt(9), 24);
    for (const auto &v : o.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject j = v.toObject();
        ReportColumn c;
        c.field = j.value(QStringLiteral("field")).toString();
        // A column without a field name cannot be matched to source data, so it is dropped.
        if (c.field.isEmpty())
            continue;
        // The title defaults to the field name. The width defaults to 20 and is clamped to 1..200.
        c.title = j.value(QStringLiteral("title")).toString(c.field);
        c.width = qBound(1, j.value(QStringLiteral("width")).toInt(20), 200);
        c.align = alignFromName(j.value(QStringLiteral("align")).toString());
        c.format = formatFromName(j.value(QStringLiteral("format")).toString());
        // Columns are visible unless the file says otherwise, and are not totalled unless it says
        // so.
        c.visible = j.value(QStringLiteral("visible")).toBool(true);
        c.total = j.value(QStringLiteral("total")).toBool(false);
        l.columns << c;
    }
    *out = l;
    return true;
}

// Skips ID (in any case), IMAGE and 密码. A column takes its type from the first matching schema
// column of the same name, compared case-insensitively. Failing that, a name that looksLikeMoney
// is treated as money, and anything else as text.
ReportLayout ReportLayout::defaultFor(const QString &name, const QString &title, const QString &table, const QStringList &fields)
{
    ReportLayout l;
    l.name = name;
    l.title = title;
    // The table may be unknown to the schema (t is null). Then only the name test decides the
    // type.
    const TableDef *t = schema::table(table);
    for (const QString &f : fields) {
        if (f.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 || f == QLatin1String("IMAGE") || f == QStringLiteral("密码"))
            continue;
        ReportColumn c;
        c.field = f;
        c.title = f;
        ColType type = ColType::Text;
        bool known = false;
        if (t) {
            for (const auto &col : t->columns)
                if (col.name.compare(f, Qt::CaseInsensitive) == 0) {
                    type = col.type;
                    known = true;
                }
        }
        if (!known && looksLikeMoney(f))
            type = ColType::Money;
        switch (type) {
        // Money columns are right-aligned and totalled; this is the only place a default layout
        // turns totals on.
        case ColType::Money: c.format = ReportColumn::Format::Money; c.align = Qt::AlignRight; c.width = 12; c.total = true; break;
        case ColType::Number:
        case ColType::Integer: c.format = ReportColumn::Format::Number; c.align = Qt::AlignRight; c.width = 10; break;
        case ColType::Date: c.format = ReportColumn::Format::Date; c.width = 12; break;
        case ColType::DateTime: c.format = ReportColumn::Format::DateTime; c.width = 19; break;
        case ColType::Boolean: c.format = ReportColumn::Format::Boolean; c.align = Qt::AlignHCenter; c.width = 6; break;
        case ColType::Memo: c.width = 40; break;
        // Text width grows with the name length within 6..20. A 4-character name gives 4*2+4 = 12,
        // while a 10-character name gives 24, which is clamped to 20.
        default: c.width = qBound(6, int(f.size()) * 2 + 4, 20); break;
        }
        l.columns << c;
    }
    // Nine or more columns switch the page to landscape.
    l.landscape = l.columns.size() > 8;
    return l;
}

// Each placeholder is replaced wherever it occurs. When pages is 0 or less, [PAGES] becomes empty,
// which covers a total that is not yet known.
QString expandReportText(const QString &text, const QDate &date, int page, int pages)
{
    QString s = text;
    s.replace(QStringLiteral("[DATE]"), date.toString(QStringLiteral("yyyy-MM-dd")));
    s.replace(QStringLiteral("[PAGE#]"), QString::number(page));
    s.replace(QStringLiteral("[PAGES]"), pages > 0 ? QString::number(pages) : QString());
    return s;
}

QString formatReportValue(const QVariant &v, ReportColumn::Format f)
{
    // Null or invalid values print as empty in every format.
    if (v.isNull() || !v.isValid())
        return {};
    switch (f) {
    case ReportColumn::Format::Money: return Money::fromVariant(v).toString();
    case ReportColumn::Format::Number: {
        const double d = v.toDouble();
        // Whole values print without decimals (3.0 gives "3"), and others print with two fixed
        // decimals (2.5 gives "2.50").
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'f', 2);
    }
    case ReportColumn::Format::Date: {
        const QDate d = variantToDate(v);
        // A value that does not convert to a date prints as its raw text instead of vanishing; the
        // date-time case below does the same.
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : v.toString();
    }
    case ReportColumn::Format::DateTime: {
        const QDateTime d = variantToDateTime(v);
        return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : v.toString();
    }
    case ReportColumn::Format::Boolean: return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case ReportColumn::Format::Text: break;
    }
    return v.toString();
}

ReportStore::ReportStore(QString paramDir) : m_dir(std::move(paramDir))
{
    // m_dir always ends in "reports/" with exactly one separator before it, so "Param" and
    // "Param/" both give "Param/reports/".
    if (!m_dir.endsWith(QLatin1Char('/')))
        m_dir += QLatin1Char('/');
    m_dir += QStringLiteral("reports/");
}

QString ReportStore::fileFor(const QString &name) const
{
    // Slashes, backslashes and colons become underscores so the name stays a single file name
    // inside m_dir. For example, "A/B" maps to A_B.json, and names differing only in those
    // characters share one file.
    QString safe = name;
    for (QChar &c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            c = QLatin1Char('_');
    return m_dir + safe + QStringLiteral(".json");
}

// Returns fallback when the file is missing, unreadable, not a JSON object or without columns.
// Otherwise the saved title, texts, page settings and column choices win, but the name is forced
// to fallback's and the columns are reconciled against fallback's.
ReportLayout ReportStore::load(const ReportLayout &fallback) const
{
    QFile f(fileFor(fallback.name));
    if (!f.open(QIODevice::ReadOnly))
        return fallback;
    ReportLayout l;
    if (!ReportLayout::fromJson(f.readAll(), &l, nullptr) || l.columns.isEmpty())
        return fallback;
    l.name = fallback.name;
    // Columns the source no longer has are dropped; new ones are appended hidden.
    QList<ReportColumn> kept;
    // The first pass keeps saved columns in their saved order, but only those whose field still
    // exists in fallback.
    for (const auto &c : l.columns) {
        for (const auto &d : fallback.columns)
            if (d.field == c.field) {
                kept << c;
                break;
            }
    }
    // The second pass appends, hidden, each fallback column the file lacks. Saved [A,C] against
    // fallback [A,B,C] gives [A,C,B] with B hidden, so the printout is unchanged until B is
    // switched on.
    for (const auto &d : fallback.columns) {
        bool found = false;
        for (const auto &c : kept)
            found = found || c.field == d.field;
        if (!found) {
            ReportColumn c = d;
            c.visible = false;
            kept << c;
        }
    }
    l.columns = kept;
    return l;
}

bool ReportStore::save(const ReportLayout &layout, QString *error) const
{
    // The reports directory is created first. QSaveFile writes a temporary file and replaces the
    // target only on commit, so a failed write leaves the previous layout file in place.
    QDir().mkpath(m_dir);
    QSaveFile f(fileFor(layout.name));
    if (!f.open(QIODevice::WriteOnly) || f.write(layout.toJson()) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存报表格式：%1").arg(fileFor(layout.name));
        return false;
    }
    return true;
}

bool ReportStore::remove(const QString &name) const
{
    // Once the file is gone, the next load returns its fallback. Returns false when there was no
    // file or it could not be deleted.
    return QFile::remove(fileFor(name));
}

ReportRowSource ReportRowSource::fromSql(const Database &db, const QString &sql, const QVariantList &binds)
{
    // The query is held by a shared pointer captured in next, so it lives as long as any copy of
    // next does. Column names are read from the result record before any row is fetched.
    auto q = std::make_shared<QSqlQuery>(db.query());
    // Forward-only is set before exec, so earlier rows need not be kept by the driver.
    q->setForwardOnly(true);
    ReportRowSource s;
    // Without binds the text is executed directly. Otherwise it is prepared and each value is
    // bound positionally, in list order. A failure in either step throws DbError with the
    // statement.
    bool ok = binds.isEmpty() ? q->exec(sql) : (q->prepare(sql) && [&] {
        for (const auto &b : binds)
            q->addBindValue(b);
        return q->exec();
    }());
    if (!ok)
        throw DbError(q->lastError(), sql);
    const QSqlRecord rec = q->record();
    for (int i = 0; i < rec.count(); ++i)
        s.fields << rec.fieldName(i);
    const int n = rec.count();
    // next returns false once the result is exhausted. Otherwise it resizes row to the n columns
    // and overwrites every cell, so one row buffer can be reused across calls.
    s.next = [q, n](QVariantList &row) {
        if (!q->next())
            return false;
        row.resize(n);
        for (int i = 0; i < n; ++i)
            row[i] = q->value(i);
        return true;
    };
    return s;
}

ReportRowSource ReportRowSource::fromRows(const QStringList &fields, const QList<QVariantList> &rows)
{
    ReportRowSource s;
    s.fields = fields;
    // The cursor is a shared int, so copies of this source advance one common position; rows is
    // copied into the closure.
    auto i = std::make_shared<int>(0);
    s.next = [rows, i](QVariantList &row) {
        if (*i >= rows.size())
            return false;
        row = rows.at((*i)++);
        return true;
    };
    return s;
}

} // namespace vt
