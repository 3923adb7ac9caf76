#pragma once
#include "Database.h"
#include "Schema.h"
#include <QDate>
#include <QList>
#include <QStringList>

namespace vt {

// Conditions built by the query dialogs. The dialogs hand back SQL text (the caller puts
// it after "where" in its paged statement), so every value is written as a literal
// through the dialect: quotes doubled, LIKE wildcards escaped, numbers checked, dates
// checked and written "yyyy-MM-dd".

namespace kinds {
inline const QString Text = QStringLiteral("文本型");
inline const QString Number = QStringLiteral("数字型");
inline const QString Time = QStringLiteral("时间型");
inline const QString Boolean = QStringLiteral("布尔型");
inline const QString Ole = QStringLiteral("OLE型");
} // namespace kinds

namespace connectors {
inline const QString And = QStringLiteral("<并且>");
inline const QString Or = QStringLiteral("<或者>");
} // namespace connectors

// The escape character of LIKE patterns built here.
inline constexpr QChar kLikeEscape = u'\\';
// Escapes %, _ and the escape character, so the text matches literally.
QString escapeLike(const QString &value);

// A field the dialogs offer, with its kind (one of `kinds`).
struct QueryField {
    QString name;
    QString kind;
};

QString kindOfColumn(ColType type);

// The fields of a table (the columns of "select * from table") or of a statement, without
// the excluded ones (case-insensitive). Kinds come from the schema where the column is
// known there, else from the type the database reports. Throws DbError.
QList<QueryField> queryFields(const Database &db, const QString &source, bool isStatement,
                              const QStringList &excluded);

// Operators offered for a kind: text fields get the six pattern operators first.
QStringList operatorsFor(const QString &kind);

// The "格式" menu of a date row: caption and the format of the value.
struct DateFormatChoice {
    QString caption;
    QString format;
};
const QList<DateFormatChoice> &dateFormatChoices();
inline const QString kDefaultDateFormat = QStringLiteral("yyyy-MM-dd");

// A field as SQL: the bare or double-quoted name; aggregates and qualified names as given.
QString fieldRef(const QString &field);

// One row of the multi-condition grid.
struct ConditionRow {
    QString connector;                       // to the row above; empty on the first row
    QString field;
    QString kind;                            // one of `kinds`
    QString op;                              // empty counts as "="
    QString value;                           // as typed; dates in dateFormat
    QString dateFormat = kDefaultDateFormat;
};

// The inputs of the single-condition dialog.
struct SingleInput {
    QString field;
    QString text;                            // text fields
    bool fuzzy = true;                       // "模糊查询"
    QString numberFrom, numberTo;            // number fields
    QDate dateFrom, dateTo;                  // date fields; null when left empty
    bool yes = true;                         // boolean fields: "是" or "否"
};

// A built condition, or the message to show and what to focus.
struct ConditionResult {
    bool ok = true;
    QString sql;
    QString message;
    QString focus;      // "field", "value", "from", "to", "expression"
    int row = -1;       // multi dialog: 0-based row at fault
    explicit operator bool() const { return ok; }
    static ConditionResult success(QString sql);
    static ConditionResult fail(QString message, QString focus, int row = -1);
};

// Messages of the dialogs.
namespace queryMessages {
inline const QString NoField = QStringLiteral("[查询项目]不能为空,请您重新输入");
inline const QString UnknownField = QStringLiteral("您所输入的[查询项目]并不存在,请您重新输入");
inline const QString NumberRange = QStringLiteral("请输入完整的数字区间");
inline const QString DateRange = QStringLiteral("请输入完整的日期区间");
inline const QString NotNumber = QStringLiteral("您所输入的[查询条件]不是有效的数字,请您重新输入");
inline const QString NotDate = QStringLiteral("您所输入的[查询条件]不是有效的日期,请您重新输入");
inline const QString BadOperator = QStringLiteral("您所选择的[查询关系]并不存在,请您重新选择");
inline const QString NoExpression = QStringLiteral("[表达式]不能为空,请您重新输入");
inline const QString Parentheses = QStringLiteral("[表达式]中的括号不配对,请您重新输入");
inline const QString BadExpression = QStringLiteral("[表达式]有误,请您重新输入");
// %1: the row number referred to
inline const QString UnknownRow = QStringLiteral("[表达式]中的[%1]并不存在,请您重新输入");
} // namespace queryMessages

class QueryCondition {
public:
    explicit QueryCondition(const Dialect &dialect) : m_d(dialect) {}

    // The condition of one grid row; compound conditions come bracketed.
    ConditionResult row(const ConditionRow &r) const;
    // Every row through row(), then the expression ("([1] <并且> [2]) <或者> [3]") with the
    // connectors turned into AND / OR and each [n] into the condition of row n.
    ConditionResult multi(const QList<ConditionRow> &rows, const QString &expression) const;
    // The single-condition dialog; `offered` are the fields it lists.
    ConditionResult single(const QList<QueryField> &offered, const SingleInput &in) const;

private:
    QString textCondition(const QString &f, const QString &op, const QString &v) const;
    QString emptyCondition(const QString &f, const QString &kind, const QString &op) const;
    QString datePart(const QString &f, QChar part) const;
    QString dayRange(const QString &f, const QString &op, const QDate &d) const;

    Dialect m_d;
};

// Expression editing of the multi dialog. Row references are "[n]", 1-based.
// Adding row n: "[1]" for the first row, else " <connector> [n]" appended.
QString appendRowReference(const QString &expression, int number, const QString &connector);
// Deleting row n: its reference leaves with its connector; higher references move down.
QString removeRowReference(const QString &expression, int number);
// The connector written before row n's reference becomes `connector` (if there is one).
QString setRowConnector(const QString &expression, int number, const QString &connector);

// How a list calls the dialogs.
struct QueryDialogOptions {
    bool single = false;            // start with the single-condition dialog
    QString source;                 // table name, or a statement when isStatement
    bool isStatement = false;       // derived tables
    QString baseCondition;          // the list's current condition; empty or "<NONE>" for none
    bool showFurtherFilter = true;  // offer "原基础上进一步过滤"
    QStringList excludedFields;     // callers pass "ID"
    bool hasBase() const;
};

// What the dialogs hand back.
struct QueryDialogResult {
    // Ready to follow "where": with a base condition and "原基础上进一步过滤" ticked,
    // "(new) And (base)"; otherwise the new condition alone.
    QString condition;
    // "原基础上进一步过滤" was ticked (with no base condition the caller decides).
    bool furtherFilter = false;
};
QueryDialogResult composeQueryResult(const QString &newCondition, const QueryDialogOptions &options, bool further);

} // namespace vt
