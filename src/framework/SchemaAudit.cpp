/*
 * Lists the objects a database schema holds and compares them with what a freshly built schema of
 * this build holds. read() takes them from sqlite_master on SQLite or from the PostgreSQL catalogs
 * of one schema, with definitions normalized so that two schemas of the same content yield equal
 * objects. reference() builds such a schema through schema::ensure() in a temporary SQLite file or
 * a throwaway PostgreSQL schema and reads it back. foreign() keeps what a database holds beyond
 * that reference, describe() names an object for the user and drop() removes one where its type
 * can be dropped on its own.
 */
#include "SchemaAudit.h"
#include "ConnectionKeywords.h"
#include "Schema.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace vt::schemaaudit {

namespace {

// The definition as two schemas of the same content write it: blanks collapsed, the
// schema's own name and the trigram extension's schema replaced by marks.
QString normalized(QString text, const QString &schemaName)
{
    // Matches a trigram operator class qualified by any schema name, quoted or bare, e.g.
    // public.gin_trgm_ops becomes <ext>.gin_trgm_ops, so the schema pg_trgm happens to live in
    // does not make definitions differ.
    static const QRegularExpression ext(QStringLiteral("(?:\"[^\"]+\"|[A-Za-z_][A-Za-z0-9_$]*)\\.(gin_trgm_ops|gist_trgm_ops)"));
    text.replace(ext, QStringLiteral("<ext>.\\1"));
    if (!schemaName.isEmpty()) {
        QString quoted = schemaName;
        // Inside double quotes a quote is written doubled, so the quoted form is built the way the
        // catalog prints it.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        text.replace(QLatin1Char('"') + quoted + QStringLiteral("\"."), QStringLiteral("<s>."));
        // The lookbehind leaves a longer name that merely ends in the schema's name alone: with
        // schema s, "bs.x" stays while " s.x" becomes " <s>.x".
        text.replace(QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_$\"])") + QRegularExpression::escape(schemaName) +
                                        QStringLiteral("\\.")),
                     QStringLiteral("<s>."));
    }
    // Line breaks and indentation in printed definitions collapse to single spaces, so layout
    // alone never makes two objects differ.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

QList<Object> readSqlite(const Database &db)
{
    QList<Object> out;
    // Names beginning with sqlite_ are SQLite's own objects; the ESCAPE makes the underscore
    // literal rather than a one-character wildcard, and the ordering keeps the list stable.
    QSqlQuery q = db.run(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                        "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY type, name"));
    while (q.next()) {
        Object o{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
        if (o.type == QLatin1String("table"))
            o.definition.clear();   // columns added over the versions change its text
        else
            o.definition = normalized(o.definition, {});
        // For tables and views tbl_name is just the object's own name; clearing it leaves the
        // table field set only for objects that hang on a table, such as indexes and triggers.
        if (o.type == QLatin1String("table") || o.type == QLatin1String("view"))
            o.table.clear();
        out << o;
    }
    return out;
}

// Objects that belong to an extension (pg_trgm in the same schema) are the extension's.
QString notInExtension(const QString &catalog, const QString &oid)
{
    // A dependency of type 'e' ties an object to an extension, so whatever pg_trgm created inside
    // the audited schema stays out of the list.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid='%1'::regclass AND d.objid=%2 AND d.deptype='e')")
        .arg(catalog, oid);
}

QList<Object> readPostgres(const Database &db, const QString &schemaName)
{
    // The audited schema's oid looked up by name; each query binds schemaName to this one
    // placeholder.
    const QString ns = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname=?)");
    // One query per kind of object, each yielding type, name, owning table (empty where none) and
    // definition in that order. Views and materialized views both count as view; aggregates give
    // their signature because pg_get_functiondef() does not accept them; internal triggers, a
    // view's own _RETURN rule, array types and the row types of tables are left out.
    const QStringList queries{
        QStringLiteral("SELECT CASE WHEN c.relkind IN ('v','m') THEN 'view' WHEN c.relkind='S' THEN 'sequence' ELSE 'table' END, "
                       "c.relname, '', CASE WHEN c.relkind IN ('v','m') THEN pg_get_viewdef(c.oid) ELSE '' END "
                       "FROM pg_class c WHERE c.relnamespace=%1 AND c.relkind IN ('r','p','f','v','m','S') AND %2")
            .arg(ns, notInExtension(QStringLiteral("pg_class"), QStringLiteral("c.oid"))),
        QStringLiteral("SELECT 'index', i.relname, c.relname, pg_get_indexdef(i.oid) FROM pg_index x "
                       "JOIN pg_class i ON i.oid=x.indexrelid JOIN pg_class c ON c.oid=x.indrelid WHERE c.relnamespace=%1")
            .arg(ns),
        QStringLiteral("SELECT 'constraint', k.conname, c.relname, pg_get_constraintdef(k.oid) FROM pg_constraint k "
                       "JOIN pg_class c ON c.oid=k.conrelid WHERE c.relnamespace=%1")
            .arg(ns),
        QStringLiteral("SELECT 'default', a.attname, c.relname, pg_get_expr(d.adbin, d.adrelid) FROM pg_attrdef d "
                       "JOIN pg_class c ON c.oid=d.adrelid JOIN pg_attribute a ON a.attrelid=d.adrelid AND a.attnum=d.adnum "
                       "WHERE c.relnamespace=%1")
            .arg(ns),
        QStringLiteral("SELECT 'trigger', t.tgname, c.relname, pg_get_triggerdef(t.oid) FROM pg_trigger t "
                       "JOIN pg_class c ON c.oid=t.tgrelid WHERE NOT t.tgisinternal AND c.relnamespace=%1")
            .arg(ns),
        QStringLiteral("SELECT 'function', p.proname, '', CASE WHEN p.prokind='a' THEN 'aggregate '||p.oid::regprocedure::text "
                       "ELSE pg_get_functiondef(p.oid) END FROM pg_proc p WHERE p.pronamespace=%1 AND %2")
            .arg(ns, notInExtension(QStringLiteral("pg_proc"), QStringLiteral("p.oid"))),
        QStringLiteral("SELECT 'rule', r.rulename, c.relname, pg_get_ruledef(r.oid) FROM pg_rewrite r "
                       "JOIN pg_class c ON c.oid=r.ev_class WHERE r.rulename<>'_RETURN' AND c.relnamespace=%1")
            .arg(ns),
        QStringLiteral("SELECT 'policy', p.polname, c.relname, p.polcmd::text||' '||coalesce(pg_get_expr(p.polqual,p.polrelid),'')||' '||"
                       "coalesce(pg_get_expr(p.polwithcheck,p.polrelid),'') FROM pg_policy p JOIN pg_class c ON c.oid=p.polrelid "
                       "WHERE c.relnamespace=%1")
            .arg(ns),
        QStringLiteral("SELECT 'type', t.typname, '', t.typtype::text FROM pg_type t WHERE t.typnamespace=%1 "
                       "AND (t.typtype IN ('b','d','e','r','m') OR (t.typtype='c' AND "
                       "(SELECT relkind FROM pg_class WHERE oid=t.typrelid)='c')) AND t.typcategory<>'A' AND %2")
            .arg(ns, notInExtension(QStringLiteral("pg_type"), QStringLiteral("t.oid"))),
        QStringLiteral("SELECT 'operator', o.oprname, '', o.oprcode::text FROM pg_operator o WHERE o.oprnamespace=%1 AND %2")
            .arg(ns, notInExtension(QStringLiteral("pg_operator"), QStringLiteral("o.oid"))),
    };
    // Definitions name every object with its schema whatever the connection's search path.
    const QString path = db.scalar(QStringLiteral("SELECT current_setting('search_path')")).toString();
    // The false argument makes the setting last for the session rather than the transaction, which
    // is why the original path must be set back on both exits below.
    db.run(QStringLiteral("SELECT set_config('search_path','pg_catalog',false)"));
    QList<Object> out;
    try {
        for (const QString &sql : queries) {
            QSqlQuery q = db.run(sql, {schemaName});
            while (q.next())
                out << Object{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              normalized(q.value(3).toString(), schemaName)};
        }
    } catch (const DbError &) {
        // The connection is put back on its own search path before the error is rethrown, so a
        // failed audit does not leave it on pg_catalog.
        db.tryExec(QStringLiteral("SELECT set_config('search_path',?,false)"), {path});
        throw;
    }
    db.run(QStringLiteral("SELECT set_config('search_path',?,false)"), {path});
    return out;
}

QString pgQualified(const QString &schemaName, const QString &name)
{
    // Both parts go through Dialect::ident, so schema and object names that need quoting still
    // resolve.
    return Dialect::ident(schemaName) + QLatin1Char('.') + Dialect::ident(name);
}

} // namespace

QString trigramExtensionSchema(const Database &db)
{
    // The schema the pg_trgm extension was installed in, as recorded in pg_extension.
    return db.scalar(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid=e.extnamespace "
                                    "WHERE e.extname='pg_trgm'"))
        .toString();
}

QList<Object> read(const Database &db, const QString &pgSchema)
{
    if (db.kind() == DbKind::Sqlite)
        return readSqlite(db);
    // An empty pgSchema means the connection's current schema, the first existing schema on its
    // search path.
    const QString s = pgSchema.isEmpty() ? db.scalar(QStringLiteral("SELECT current_schema()")).toString() : pgSchema;
    return readPostgres(db, s);
}

QList<Object> reference(const ConnectionSettings &like, QString *error)
{
    QList<Object> out;
    try {
        if (like.kind == DbKind::Sqlite) {
            // db is declared after dir and so is destroyed first: the reference file is closed
            // before the temporary directory and its contents are removed on return.
            QTemporaryDir dir;
            ConnectionSettings s = like;
            s.sqliteFile = dir.filePath(QStringLiteral("reference.db"));
            Database db;
            if (!dir.isValid() || !db.open(s, error))
                return {};
            schema::ensure(db);
            out = read(db);
            return out;
        }
        // A random 12-character suffix keeps two audits running at the same time from creating the
        // same schema.
        const QString name = QStringLiteral("vt_reference_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        Database admin;
        if (!admin.open(like, error))
            return {};
        admin.run(QStringLiteral("CREATE SCHEMA %1").arg(Dialect::ident(name)));
        {
            ConnectionSettings s = like;
            // The search path is set through the connection options, so ensure() creates every
            // table and index inside the new schema instead of the shop's own.
            s.options = QStringLiteral("options='-c search_path=%1'").arg(name);
            s = withSslMode(s, sslModeOf(like));   // the server's TLS as the shop set it
            Database db;
            if (db.open(s, error)) {
                // Errors from ensure() or read() are caught here rather than by the outer handler,
                // so control still reaches the DROP SCHEMA below and the throwaway schema is
                // removed.
                try {
                    schema::ensure(db);
                    out = read(db, name);
                } catch (const DbError &e) {
                    if (error)
                        *error = e.message();
                    out.clear();
                }
            }
        }
        // Both statements use tryExec, so a failed cleanup does not discard the reference that was
        // already read.
        admin.tryExec(QStringLiteral("SET client_min_messages=warning"));   // not a notice per dropped object
        admin.tryExec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Dialect::ident(name)));
    } catch (const DbError &e) {
        if (error)
            *error = e.message();
        return {};
    }
    return out;
}

QList<Object> foreign(const QList<Object> &have, const QList<Object> &reference)
{
    QList<Object> out;
    // Relies on Object equality: an object that differs in any field from every reference object
    // is foreign, e.g. an index of a known name whose definition was changed.
    for (const Object &o : have)
        if (!reference.contains(o))
            out << o;
    return out;
}

bool known(const QList<Object> &reference, const QString &type, const QString &name)
{
    // Matches type exactly and name without regard to case, ignoring table and definition, so a
    // changed object of a known name still counts as known.
    for (const Object &o : reference)
        if (o.type == type && o.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString describe(const Object &o)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("table"), QStringLiteral("数据表")},   {QStringLiteral("view"), QStringLiteral("视图")},
        {QStringLiteral("index"), QStringLiteral("索引")},     {QStringLiteral("trigger"), QStringLiteral("触发器")},
        {QStringLiteral("function"), QStringLiteral("函数")},  {QStringLiteral("constraint"), QStringLiteral("约束")},
        {QStringLiteral("default"), QStringLiteral("默认值")}, {QStringLiteral("sequence"), QStringLiteral("序列")},
        {QStringLiteral("rule"), QStringLiteral("规则")},      {QStringLiteral("policy"), QStringLiteral("行策略")},
        {QStringLiteral("type"), QStringLiteral("类型")},      {QStringLiteral("operator"), QStringLiteral("运算符")},
    };
    // An unknown type falls back to its raw word; an index ix on 商品 reads "索引 ix（表 商品）".
    const QString what = names.value(o.type, o.type) + QLatin1Char(' ') + o.name;
    return o.table.isEmpty() ? what : what + QStringLiteral("（表 %1）").arg(o.table);
}

bool drop(Database &db, const Object &o, const QString &pgSchema)
{
    const QString n = Dialect::ident(o.name);
    if (db.kind() == DbKind::Sqlite) {
        static const QStringList droppable{QStringLiteral("table"), QStringLiteral("view"), QStringLiteral("index"),
                                           QStringLiteral("trigger")};
        // SQLite's DROP takes only these four kinds; anything else reports false without touching
        // the database.
        if (!droppable.contains(o.type))
            return false;
        return db.tryExec(QStringLiteral("DROP %1 IF EXISTS %2").arg(o.type.toUpper(), n));
    }
    const QString s = pgSchema;
    // Used only for triggers, rules and policies, which PostgreSQL names on their table.
    const QString t = pgQualified(s, o.table);
    if (o.type == QLatin1String("index"))
        return db.tryExec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(pgQualified(s, o.name)));
    if (o.type == QLatin1String("trigger") || o.type == QLatin1String("rule") || o.type == QLatin1String("policy"))
        return db.tryExec(QStringLiteral("DROP %1 IF EXISTS %2 ON %3").arg(o.type.toUpper(), n, t));
    if (o.type == QLatin1String("table") || o.type == QLatin1String("sequence"))
        return db.tryExec(QStringLiteral("DROP %1 IF EXISTS %2 CASCADE").arg(o.type.toUpper(), pgQualified(s, o.name)));
    if (o.type == QLatin1String("view"))
        return db.tryExec(QStringLiteral("DROP VIEW IF EXISTS %1 CASCADE").arg(pgQualified(s, o.name))) ||
               db.tryExec(QStringLiteral("DROP MATERIALIZED VIEW IF EXISTS %1 CASCADE").arg(pgQualified(s, o.name)));
    if (o.type == QLatin1String("function")) {
        // Every overload of the name is found by its signature, since dropping a routine needs its
        // argument types.
        QSqlQuery q = db.run(QStringLiteral("SELECT p.oid::regprocedure::text FROM pg_proc p JOIN pg_namespace n ON n.oid=p.pronamespace "
                                            "WHERE n.nspname=? AND p.proname=?"),
                             {s, o.name});
        QStringList sigs;
        while (q.next())
            sigs << q.value(0).toString();
        bool ok = true;
        for (const QString &sig : sigs)
            ok = db.tryExec(QStringLiteral("DROP ROUTINE IF EXISTS %1 CASCADE").arg(sig)) && ok;
        return ok;
    }
    if (o.type == QLatin1String("type"))
        return db.tryExec(QStringLiteral("DROP TYPE IF EXISTS %1 CASCADE").arg(pgQualified(s, o.name)));
    return false;   // constraints and defaults are part of their table: not dropped here
}

} // namespace vt::schemaaudit
