/*
 * Classifies field class or kind names, Qt column types and SQL declared types into the five kind
 * labels, and checks or cleans user-typed text. Name checks all go through inList, which matches a
 * trimmed name whole and case-insensitively against a slash-delimited list. The number checks
 * share allDigits, and the forbidden-character functions share the scan in nextForbidden.
 */
#include "framework/TextHelpers.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <initializer_list>

namespace vt {

namespace {

const QString kNumber = QStringLiteral("数字型");
const QString kTime = QStringLiteral("时间型");
const QString kBoolean = QStringLiteral("布尔型");
const QString kOle = QStringLiteral("OLE型");
const QString kText = QStringLiteral("文本型");

// Whole-name match against a "/a/b/c/" list. A name holding '/' never matches, so that
// "TIntegerField/TBCDField" is not mistaken for a list entry.
bool inList(const QString &name, const char *list)
{
    const QString n = name.trimmed();
    if (n.isEmpty() || n.contains(u'/'))
        return false;
    // SkipEmptyParts drops the empty pieces the leading and trailing slashes produce, so they
    // never match anything.
    const QStringList entries = QString::fromUtf8(list).split(u'/', Qt::SkipEmptyParts);
    for (const QString &e : entries) {
        if (e.compare(n, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

constexpr const char *kNumberKinds =
    "/TIntegerField/TBCDField/TAutoIncField/TLargeintField/TFloatField/TSmallintField/货币型/数字型/";
constexpr const char *kTimeKinds = "/TDateTimeField/时间型/日期型/";
constexpr const char *kBooleanKinds = "/TBooleanField/布尔型/是否型/";
constexpr const char *kOleKinds = "/TBlobField/OLE型/";

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

}  // namespace

QString FieldKind(const QString &classOrKindName)
{
    // The lists are tried in this order and the first hit wins; a name in none of them falls
    // through to 文本型.
    if (inList(classOrKindName, kNumberKinds))
        return kNumber;
    if (inList(classOrKindName, kTimeKinds))
        return kTime;
    if (inList(classOrKindName, kBooleanKinds))
        return kBoolean;
    if (inList(classOrKindName, kOleKinds))
        return kOle;
    return kText;
}

QString FieldKind(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return kNumber;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return kTime;
    case QMetaType::Bool:
        return kBoolean;
    case QMetaType::QByteArray:
        return kOle;
    default:
        return kText;
    }
}

QString FieldKindFromDeclaredType(const QString &declType)
{
    // "NUMERIC(18,2)" → NUMERIC, "DOUBLE PRECISION" → DOUBLE, "TIMESTAMP WITH TIME ZONE" → TIMESTAMP
    QString t = declType.trimmed().toUpper();
    // When there is no '(' indexOf gives -1, and left(-1) keeps the whole string, so "VARCHAR"
    // stays "VARCHAR".
    t = t.left(t.indexOf(u'(')).trimmed();
    t = t.section(u' ', 0, 0);

    const auto is = [&t](std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (t == QLatin1String(n))
                return true;
        }
        return false;
    };
    // Only the first word is compared, and it must match whole: "INT UNSIGNED" counts as a number,
    // while "CHARACTER VARYING" falls through to text.
    if (is({"INTEGER", "INT", "BIGINT", "SMALLINT", "TINYINT", "MEDIUMINT", "INT2", "INT4", "INT8",
            "REAL", "DOUBLE", "FLOAT", "FLOAT4", "FLOAT8", "NUMERIC", "DECIMAL", "MONEY"}))
        return kNumber;
    if (is({"DATE", "TIME", "TIMESTAMP", "TIMESTAMPTZ", "DATETIME"}))
        return kTime;
    if (is({"BOOLEAN", "BOOL"}))
        return kBoolean;
    if (is({"BLOB", "BYTEA"}))
        return kOle;
    return kText;
}

bool IsBooleanField(const QString &name)
{
    return inList(name, "/TBooleanField/布尔型/是否型/");
}

bool IsDateField(const QString &name)
{
    return inList(name, "/TDateTimeField/时间型/日期型/");
}

bool IsFloatField(const QString &name)
{
    return inList(name, "/TBCDField/TFloatField/货币型/浮点型/");
}

bool IsIntegerField(const QString &name)
{
    return inList(name, "/TIntegerField/TAutoIncField/TLargeintField/TSmallintField/整数型/");
}

bool IsTextField(const QString &name)
{
    return inList(name, "/TWideStringField/TMemoField/TStringField/TBytesField/TVarBytesField/文本型/");
}

bool IsDigitsOnly(const QString &text)
{
    return allDigits(text.trimmed());
}

bool IsNumberText(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(u'.');
    // Without a dot the text must be plain digits; with one, "12." or ".5" fails because one side
    // is empty, and "1.2.3" fails because the right side holds a dot.
    if (dot < 0)
        return allDigits(t);
    // Both sides non-empty digits: no leading or trailing dot, no second dot.
    return allDigits(QStringView(t).left(dot)) && allDigits(QStringView(t).mid(dot + 1));
}

namespace {
// Index of the first forbidden character at or after `from`, or -1.
qsizetype nextForbidden(const QString &text, qsizetype from, qsizetype *width)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        // *width is set to 1 before every possible return, so a match always reports a one-unit
        // width.
        const char16_t c = text.at(i).unicode();
        *width = 1;
        // A well-formed surrogate pair is stepped over as one character, so only a lone high or
        // low surrogate reaches the test below.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || c == 0x7f || (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'))
            return i;
    }
    return -1;
}
} // namespace

bool HasForbiddenChars(const QString &text)
{
    qsizetype w = 0;
    return nextForbidden(text, 0, &w) >= 0;
}

QString WithoutForbiddenChars(const QString &text)
{
    qsizetype w = 0;
    qsizetype at = nextForbidden(text, 0, &w);
    if (at < 0)
        return text;
    QString out;
    qsizetype from = 0;
    // Copies the spans between forbidden characters: "a\x01b\x02" copies "a" (at=1, from=2), then
    // "b" (at=3, from=4), then the empty tail, giving "ab".
    while (at >= 0) {
        out += QStringView(text).mid(from, at - from);
        from = at + w;
        at = nextForbidden(text, from, &w);
    }
    out += QStringView(text).mid(from);
    return out;
}

bool IsEmailText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.count(u'@') != 1 || t.count(u'.') != 1)
        return false;
    const QChar first = t.front();
    const QChar last = t.back();
    return first != u'@' && first != u'.' && last != u'@' && last != u'.';
}

QStringList SplitText(const QString &text, QChar sep)
{
    // QString::split on an empty string yields one empty part, so an empty input is turned into an
    // empty list here.
    if (text.isEmpty())
        return {};
    return text.split(sep, Qt::KeepEmptyParts);
}

QString ReplaceText(const QString &text, const QString &oldText, const QString &newText, bool all)
{
    // An empty oldText would match between every pair of characters, and an equal newText would
    // change nothing.
    if (oldText.isEmpty() || oldText == newText)
        return text;
    QString result = text;
    if (!all) {
        // Only the leftmost occurrence is replaced.
        const qsizetype at = result.indexOf(oldText);
        if (at >= 0)
            result.replace(at, oldText.size(), newText);
        return result;
    }
    // Repeating until none is left only ends for sure when each pass shortens the text.
    // A replacement as long or longer can recreate what it replaces forever ("a" → "aa",
    // or "ab" → "bbaa" on "aab"), so such a replacement is done in one left-to-right pass.
    if (newText.size() >= oldText.size())
        return result.replace(oldText, newText);
    // Each pass makes the text strictly shorter, so the loop ends: "aaabbb" with "ab" → "" goes
    // "aabb", then "ab", then "".
    while (result.contains(oldText))
        result.replace(oldText, newText);
    return result;
}

}  // namespace vt
