/*
 * Holds the fixed table that says which look-up table supplies the values of a field, and builds
 * the statement behind a field's value list. standard() builds the entries once; find() picks the
 * first entry that serves the queried table; valueListQuery() turns that entry, or the field
 * itself when no entry applies, into SQL with bound filter patterns, an order and a row limit.
 */
#include "FieldLookup.h"
#include "QueryCondition.h"

namespace vt {

namespace {

QList<LookupEntry> buildEntries()
{
    QList<LookupEntry> e;
    // Every field in the list gets an entry with the same table and columns; one returned name is
    // shared by all, otherwise returned is paired with fields by position, so it must hold one
    // name or as many as fields.
    const auto add = [&e](const QStringList &fields, const char *table, const char *columns, const QStringList &returned) {
        const QStringList cols = QString::fromUtf8(columns).split(QLatin1Char(','));
        for (int i = 0; i < fields.size(); ++i)
            e << LookupEntry{fields[i], QString::fromUtf8(table), cols, returned.size() == 1 ? returned[0] : returned[i]};
    };
    const auto L = [](const char *s) { return QString::fromUtf8(s).split(QLatin1Char(',')); };
    add(L("产地"), "产地类型", "类型名称", L("类型名称"));
    add(L("供应商"), "供应商档案", "名称,地址,联系人,联系电话,联系传真,联系手机,联系邮箱", L("名称"));
    add(L("货位"), "货位类型", "类型名称", L("类型名称"));
    add(L("收支类型"), "日常收支类型", "类型名称", L("类型名称"));
    add(L("所在部门"), "会员部门类型", "类型名称", L("类型名称"));
    add(L("级别"), "会员级别", "级别名称,积分区间(下限),积分区间(上限)", L("级别名称"));
    add(L("会员类型"), "会员类型", "类型名称", L("类型名称"));
    add(L("商品类型"), "商品类型", "类型属性,类型名称", L("类型名称"));
    add(L("有效证件"), "证件类型", "类型名称", L("类型名称"));
    // Here field equals returned, so these are self-column rows that serve only queries over 会员档案;
    // the 会员编号 row below returns 编号 and so serves every table.
    add(L("编号,卡号,姓名"), "会员档案", "编号,卡号,姓名,类型", L("编号,卡号,姓名"));
    add(L("会员编号,会员卡号,会员姓名"), "会员档案", "编号,卡号,姓名,类型", L("编号,卡号,姓名"));
    add(L("商品编号,商品名称,商品条形码,商品辅助条码,商品拼音简码"), "商品档案",
        "编号,名称,条形码,辅助条码,拼音简码,属性,类型", L("编号,名称,条形码,辅助条码,拼音简码"));
    add(L("编号,名称,条形码,辅助条码,拼音简码"), "商品档案",
        "编号,名称,条形码,辅助条码,拼音简码,属性,类型", L("编号,名称,条形码,辅助条码,拼音简码"));
    return e;
}

// "CAST(c AS TEXT) LIKE ? ESCAPE '\'" (ILIKE on PostgreSQL, as SQLite's LIKE ignores case).
QString containsTest(const Dialect &d, const QString &column)
{
    // The cast lets numeric columns be matched as text too.
    return QStringLiteral("CAST(%1 AS TEXT) %2 ? ESCAPE %3")
        .arg(Dialect::ident(column), d.isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"),
             d.quoteText(QString(kLikeEscape)));
}

} // namespace

const FieldLookup &FieldLookup::standard()
{
    // Function-local static: the entries are built on the first call only.
    static const FieldLookup f = [] {
        FieldLookup l;
        l.m_entries = buildEntries();
        return l;
    }();
    return f;
}

const LookupEntry *FieldLookup::find(const QString &field, const QString &queriedTable) const
{
    // The field must match exactly after trimming; only the table name is compared
    // case-insensitively.
    const QString f = field.trimmed();
    const QString t = queriedTable.trimmed();
    for (const LookupEntry &e : m_entries) {
        if (e.field != f)
            continue;
        // A statement passes an empty table name, so self-column rows never serve it.
        if (e.selfColumn() && e.table.compare(t, Qt::CaseInsensitive) != 0)
            continue;
        return &e;
    }
    return nullptr;
}

ValueListQuery valueListQuery(const Database &db, const QString &field, const QString &source, bool isStatement,
                              const QString &filter, int limit)
{
    const Dialect &d = db.dialect();
    ValueListQuery out;
    const LookupEntry *e = FieldLookup::standard().find(field, isStatement ? QString() : source);
    QString from;
    // An entry whose look-up table does not exist in this database falls back to the field's
    // distinct values.
    if (e && db.tableExists(e->table)) {
        out.fromLookup = true;
        out.columns = e->columns;
        // indexOf gives -1 when returned is not among the shown columns; qMax clamps that to
        // column 0.
        out.returnColumn = qMax(0, int(e->columns.indexOf(e->returned)));
        QStringList cols;
        for (const QString &c : e->columns)
            cols << Dialect::ident(c);
        out.sql = QStringLiteral("select ") + cols.join(QLatin1Char(',')) + QStringLiteral(" from ") + Dialect::ident(e->table);
    } else {
        out.columns = QStringList{field.trimmed()};
        // A statement becomes a subquery aliased q; a table name is quoted as an identifier.
        const QString src = isStatement ? QStringLiteral("(") + source + QStringLiteral(") q") : Dialect::ident(source.trimmed());
        out.sql = QStringLiteral("select distinct ") + Dialect::ident(field.trimmed()) + QStringLiteral(" from ") + src;
    }
    const QString f = filter.trimmed();
    if (!f.isEmpty()) {
        QStringList tests;
        // One LIKE test and one bind per shown column, all with the same escaped pattern, joined
        // by "or".
        for (const QString &c : out.columns) {
            tests << containsTest(d, c);
            out.binds << QStringLiteral("%") + escapeLike(f) + QStringLiteral("%");
        }
        out.sql += QStringLiteral(" where (") + tests.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    // Rows are ordered by the returned column; a limit of zero or less becomes 1.
    out.sql += QStringLiteral(" order by ") + Dialect::ident(out.columns[out.returnColumn]) + d.limitClause(qMax(1, limit));
    return out;
}

} // namespace vt
