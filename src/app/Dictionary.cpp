/*
 * Reads and edits the small name lists that a DictionaryKind describes. makeDictionaryKind fills
 * the messages and log texts from one word; ListDictionary and DictionaryNames read the rows;
 * SaveDictionaryEntry and DeleteDictionaryEntry check the right, change the table inside a
 * transaction, and write the operation log only after the commit. On a rename the old and new
 * names are passed to RenameValueEverywhere with copyColumn.
 */
#include "Dictionary.h"
#include "Operators.h"
#include "TDM.h"
#include "framework/Database.h"
#include "framework/RecordNumber.h"
#include "framework/Schema.h"
#include "framework/UpdateEverywhere.h"
#include <QSqlQuery>

namespace vt {

DictionaryKind makeDictionaryKind(const QString &table, const QString &caption, const QString &word,
                                  const QString &copyColumn, const QString &right)
{
    // word: 证件类型 / 单位类型 / 部门类型
    DictionaryKind k;
    // Only table, caption, copyColumn, right and the texts are set here; the other members keep
    // whatever DictionaryKind starts them with.
    k.table = table;
    k.caption = caption;
    k.fieldLabel = word + QStringLiteral("：");
    k.emptyMessage = word + QStringLiteral("名称不能为空，请你重新输入");
    k.duplicateMessage = QStringLiteral("该") + word + QStringLiteral("名称已经存在，请你重新输入");
    k.copyColumn = copyColumn;
    k.logAdd = QStringLiteral("添加新的[") + word + QStringLiteral("],类型名称：");
    k.logEdit = QStringLiteral("修改[") + word + QStringLiteral("]信息,类型名称：");
    k.logDelete = QStringLiteral("删除[") + word + QStringLiteral("]，类型名称：");
    k.right = right;
    return k;
}


namespace {

QString columnList(const DictionaryKind &kind)
{
    // The name column comes first and the extras follow in order, which is how ListDictionary
    // reads them back by index.
    QStringList cols{Dialect::ident(kind.nameColumn)};
    for (const QString &c : kind.extraColumns)
        cols << Dialect::ident(c);
    return cols.join(QLatin1Char(','));
}

} // namespace

QList<DictionaryEntry> ListDictionary(const Database &db, const DictionaryKind &kind)
{
    QList<DictionaryEntry> out;
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,%1 FROM %2 ORDER BY ID").arg(columnList(kind), Dialect::ident(kind.table)));
    while (q.next()) {
        // Value 0 is ID, 1 the name and 2 onwards the extra columns.
        DictionaryEntry e{q.value(0).toLongLong(), q.value(1).toString(), {}};
        for (int i = 0; i < kind.extraColumns.size(); ++i)
            e.extra << q.value(2 + i).toString();
        out.append(e);
    }
    return out;
}

QStringList DictionaryNames(const Database &db, const DictionaryKind &kind)
{
    QStringList out;
    for (const DictionaryEntry &e : ListDictionary(db, kind))
        out << e.name.trimmed();
    return out;
}

OpResult SaveDictionaryEntry(TDM &dm, const DictionaryKind &kind, qint64 id, const QString &name, qint64 *newId,
                             const QStringList &extra)
{
    // An empty right lets anyone save.
    if (!kind.right.isEmpty() && !dm.HasRight(kind.right))
        return OpResult::fail(kMsgNoRight);
    const QString value = name.trimmed();
    if (value.isEmpty())
        return OpResult::fail(kind.emptyMessage, kDictionaryNameColumn);
    QString label = kind.fieldLabel.trimmed();
    // Dropping the trailing full-width colon leaves the bare word for checkText's message.
    if (label.endsWith(QChar(0xFF1A)))   // the full-width colon of the field label
        label.chop(1);
    const OpResult length = schema::checkText(value, label, kDictionaryNameColumn);
    if (!length)
        return length;
    Database &db = dm.db();
    const QString table = Dialect::ident(kind.table);
    const QString nameCol = Dialect::ident(kind.nameColumn);
    // Taken before id is replaced by the new ID, so the log still says whether this was an add.
    const bool adding = id == 0;
    QStringList extraSets;
    QVariantList extraValues;
    for (int i = 0; i < kind.extraColumns.size(); ++i) {
        extraSets << Dialect::ident(kind.extraColumns[i]) + QStringLiteral("=?");
        // A missing extra value counts as empty; its label falls back to the column name.
        extraValues << extra.value(i).trimmed();
        const QString extraLabel = kind.extraLabels.value(i, kind.extraColumns[i]).trimmed().remove(QChar(0xFF1A));
        if (const OpResult r = schema::checkText(extraValues.last().toString(), extraLabel, kind.extraColumns[i]); !r)
            return r;
    }
    try {
        Transaction tx(db);
        // A rename onto an existing name would merge two entries: refused like a new duplicate.
        QString sql = QStringLiteral("SELECT ID FROM %1 WHERE %2=?").arg(table, nameCol);
        QVariantList binds{value};
        // When editing, the entry's own ID is excluded, so saving it under its unchanged name is
        // not a duplicate.
        if (id != 0) {
            sql += QStringLiteral(" AND ID<>?");
            binds << id;
        }
        if (db.scalar(sql, binds).isValid())
            return OpResult::fail(kind.duplicateMessage, kDictionaryNameColumn);

        if (id == 0) {
            const QString marks = QStringLiteral(",?").repeated(kind.extraColumns.size());
            QSqlQuery q = db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3) RETURNING ID").arg(table, columnList(kind), marks),
                                 QVariantList{value} + extraValues);
            // If the insert returns no row, id becomes 0.
            id = q.next() ? q.value(0).toLongLong() : 0;
            // The record number is set after the insert, inside the same transaction.
            if (!kind.numberColumn.isEmpty()) {
                const QString number = NextRecordNumber(db, kind.table, kind.numberColumn, kind.numberStart,
                                                        kind.numberWidth, QString(), QStringLiteral("NO"));
                db.run(QStringLiteral("UPDATE %1 SET %2=? WHERE ID=?").arg(table, Dialect::ident(kind.numberColumn)),
                       {number, id});
            }
        } else {
            // The old name is read first, both to detect a deleted row and to know what to rename
            // elsewhere.
            const QVariant old = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID=?").arg(nameCol, table), {id});
            if (!old.isValid())
                return OpResult::fail(kMsgRecordGone);
            db.run(QStringLiteral("UPDATE %1 SET %2 WHERE ID=?").arg(table, (QStringList{nameCol + QStringLiteral("=?")} + extraSets).join(QLatin1Char(','))),
                   QVariantList{value} + extraValues + QVariantList{id});
            const QString oldName = old.toString().trimmed();
            // The rename runs inside the transaction, so it is committed or lost with the update;
            // an unchanged or empty old name, or no copyColumn, skips it.
            if (oldName != value && !oldName.isEmpty() && !kind.copyColumn.isEmpty())
                RenameValueEverywhere(db, kind.copyColumn, oldName, value);
        }
        tx.commit();
        // newId is written only after a successful commit.
        if (newId)
            *newId = id;
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    } catch (const RecordNumberError &e) {
        return OpResult::fail(e.message());
    }
    // Reached only after the commit, so a failed save leaves no log line.
    dm.WriteOperationLog((adding ? kind.logAdd : kind.logEdit) + value);
    dm.PostFlag = QStringLiteral("P");
    return OpResult::success();
}

OpResult DeleteDictionaryEntry(TDM &dm, const DictionaryKind &kind, qint64 id)
{
    if (!kind.right.isEmpty() && !dm.HasRight(kind.right))
        return OpResult::fail(kMsgNoRight);
    Database &db = dm.db();
    const QString table = Dialect::ident(kind.table);
    QString name;
    try {
        Transaction tx(db);
        // The name is read before the delete because the log needs it afterwards.
        const QVariant old = db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE ID=?").arg(Dialect::ident(kind.nameColumn), table), {id});
        if (!old.isValid())
            return OpResult::fail(kMsgRecordGone);
        name = old.toString().trimmed();
        db.run(QStringLiteral("DELETE FROM %1 WHERE ID=?").arg(table), {id});
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    }
    dm.WriteOperationLog(kind.logDelete + name);
    return OpResult::success();
}

} // namespace vt
