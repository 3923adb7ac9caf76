#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace vt {

// Field kinds as the windows show them: "数字型", "时间型", "布尔型", "OLE型", "文本型".
//
// From a field class or kind name ("TIntegerField", "货币型", "日期型" …), compared trimmed
// and without regard to ASCII case; anything unknown is "文本型".
QString FieldKind(const QString &classOrKindName);
// From the type Qt reports for a column (QSqlField::metaType()).
QString FieldKind(QMetaType type);
// From an SQL declared type ("INTEGER", "NUMERIC(18,2)", "TIMESTAMP" …). SQLite reports
// dates and decimals loosely through Qt, so its columns are classified by declared type.
QString FieldKindFromDeclaredType(const QString &declType);

// Finer checks of a field class or kind name, same matching as FieldKind.
bool IsBooleanField(const QString &name);
bool IsDateField(const QString &name);
bool IsFloatField(const QString &name);
bool IsIntegerField(const QString &name);
bool IsTextField(const QString &name);

// Text checks; the text is trimmed first and empty text is never accepted.
bool IsNumberText(const QString &text);  // digits with at most one inner '.': "12.5"
bool IsDigitsOnly(const QString &text);  // ASCII 0-9 only
bool IsEmailText(const QString &text);   // exactly one '@' and one '.', neither at an end

// Characters no stored text may hold: NUL (PostgreSQL cannot store it and it cuts the
// client's statement short), the other control characters but tab and line breaks (they
// would reach receipt printers and customer displays as commands), and unpaired surrogates
// (they have no UTF-8 form, so the two databases would keep different texts).
bool HasForbiddenChars(const QString &text);
// The text without them: what a look-up searches for, since no stored text contains them.
QString WithoutForbiddenChars(const QString &text);

// The parts between separators, empty parts and the last part included:
// "a,b,,c" → a, b, "", c. Empty text gives an empty list.
QStringList SplitText(const QString &text, QChar sep);

// Replaces the first occurrence of oldText, or with `all` every occurrence, repeating
// until none is left (so "aab" with "ab" → "b" gives "b"). An empty oldText, or oldText
// equal to newText, leaves the text unchanged.
QString ReplaceText(const QString &text, const QString &oldText, const QString &newText, bool all);

}  // namespace vt
