/*
 * Table-driven tests of the text helpers. FieldKind maps field class names, kind names, Qt meta
 * types and declared SQL types onto the five kind names 数字型, 时间型, 布尔型, OLE型 and 文本型. The finer
 * Is*Field checks, the number, digit and email checks, SplitText, ReplaceText, and the
 * forbidden-character pair are tested the same way. Each table is looped over, and the input is
 * streamed into the failure message so that a failing row names itself.
 */
#include "framework/TextHelpers.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

using namespace vt;

namespace {

TEST(FieldKindTest, ClassAndKindNames)
{
    struct Case {
        const char *name;
        const char *kind;
    };
    // Names match after trimming and ignoring case, but only whole. Unknown names, the empty
    // string and a bare "Integer" fall back to 文本型, and so does 浮点型, which IsFloatField below
    // still accepts.
    const Case cases[] = {
        {"TIntegerField", "数字型"},   {"  tbcdfield ", "数字型"},  {"TLARGEINTFIELD", "数字型"},
        {"货币型", "数字型"},          {"数字型", "数字型"},        {"TDateTimeField", "时间型"},
        {"日期型", "时间型"},          {"TBooleanField", "布尔型"}, {"是否型", "布尔型"},
        {"TBlobField", "OLE型"},       {"ole型", "OLE型"},          {"TStringField", "文本型"},
        {"浮点型", "文本型"},          {"", "文本型"},              {"Integer", "文本型"},
        // a fragment of a list, or two entries glued together, is not a name in the list
        {"TIntegerField/TBCDField", "文本型"}, {"货币", "文本型"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldKind(QString::fromUtf8(c.name)), QString::fromUtf8(c.kind)) << c.name;
}

TEST(FieldKindTest, QtColumnTypes)
{
    struct Case {
        QMetaType type;
        const char *kind;
    };
    // An invalid QMetaType falls back to 文本型, like QString.
    const Case cases[] = {
        {QMetaType::fromType<int>(), "数字型"},        {QMetaType::fromType<qlonglong>(), "数字型"},
        {QMetaType::fromType<double>(), "数字型"},     {QMetaType::fromType<QDate>(), "时间型"},
        {QMetaType::fromType<QDateTime>(), "时间型"}, {QMetaType::fromType<QTime>(), "时间型"},
        {QMetaType::fromType<bool>(), "布尔型"},       {QMetaType::fromType<QByteArray>(), "OLE型"},
        {QMetaType::fromType<QString>(), "文本型"},    {QMetaType(), "文本型"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldKind(c.type), QString::fromUtf8(c.kind)) << c.type.name();
}

TEST(FieldKindTest, DeclaredSqlTypes)
{
    struct Case {
        const char *decl;
        const char *kind;
    };
    // Declared types match without case, and a size in parentheses, with or without spaces, does
    // not change the kind. VARCHAR, TEXT and the empty string fall back to 文本型.
    const Case cases[] = {
        {"INTEGER", "数字型"},   {"bigint", "数字型"},        {"NUMERIC(18,2)", "数字型"},
        {"decimal (10, 2)", "数字型"}, {"DOUBLE PRECISION", "数字型"}, {"REAL", "数字型"},
        {"DATE", "时间型"},      {"timestamp", "时间型"},     {"DATETIME", "时间型"},
        {"BOOLEAN", "布尔型"},   {"bool", "布尔型"},          {"BLOB", "OLE型"},
        {"bytea", "OLE型"},      {"VARCHAR(50)", "文本型"},   {"TEXT", "文本型"},
        {"", "文本型"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FieldKindFromDeclaredType(QString::fromUtf8(c.decl)), QString::fromUtf8(c.kind)) << c.decl;
}

TEST(FieldKindTest, FinerKindChecks)
{
    EXPECT_TRUE(IsBooleanField(QStringLiteral(" tbooleanfield ")));
    EXPECT_TRUE(IsDateField(QStringLiteral("日期型")));
    EXPECT_TRUE(IsFloatField(QStringLiteral("浮点型")));
    EXPECT_TRUE(IsFloatField(QStringLiteral("TBCDField")));
    EXPECT_FALSE(IsFloatField(QStringLiteral("TIntegerField")));
    EXPECT_TRUE(IsIntegerField(QStringLiteral("整数型")));
    EXPECT_FALSE(IsIntegerField(QStringLiteral("TFloatField")));
    // IsTextField accepts a memo class but refuses a blob and an empty name.
    EXPECT_TRUE(IsTextField(QStringLiteral("TMemoField")));
    EXPECT_FALSE(IsTextField(QStringLiteral("TBlobField")));
    EXPECT_FALSE(IsTextField(QString()));
}

TEST(TextChecksTest, NumbersDigitsAndEmail)
{
    struct Case {
        const char *text;
        bool number;
        bool digits;
        bool email;
    };
    // A number is unsigned and has digits on both sides of at most one point, and surrounding
    // spaces are ignored. Digits-only is the same without a point. An email needs one @ with text
    // before it, and after it exactly one dot with text on both sides, so mail.qq.com fails.
    const Case cases[] = {
        {"12.5", true, false, false},
        {" 125 ", true, true, false},
        {"0", true, true, false},
        {".5", false, false, false},
        {"5.", false, false, false},
        {"1.2.3", false, false, false},
        {"-5", false, false, false},
        {"12. 5", false, false, false},
        {"１２", false, false, false},  // full-width digits are not 0-9
        {"", false, false, false},
        {"   ", false, false, false},
        {"a@b.c", false, false, true},
        {" zhang@qq.com ", false, false, true},
        {"zhang@qqcom", false, false, false},
        {"zhang@mail.qq.com", false, false, false},
        {"a@@b.c", false, false, false},
        {"@b.c", false, false, false},
        {"a@b.", false, false, false},
        {".a@b", false, false, false},
        {"a.b@", false, false, false},
    };
    for (const Case &c : cases) {
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(IsNumberText(t), c.number) << c.text;
        EXPECT_EQ(IsDigitsOnly(t), c.digits) << c.text;
        EXPECT_EQ(IsEmailText(t), c.email) << c.text;
    }
}

TEST(SplitTextTest, KeepsEmptyAndLastParts)
{
    struct Case {
        const char *text;
        QStringList parts;
    };
    // A trailing separator yields a trailing empty part, but empty input yields no parts at all,
    // not one empty string.
    const Case cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}},
        {"abc", {"abc"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"会员,积分", {"会员", "积分"}},
        {"", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitText(QString::fromUtf8(c.text), u','), c.parts) << c.text;
}

TEST(ReplaceTextTest, FirstAllAndRunawayGuard)
{
    struct Case {
        const char *text;
        const char *oldText;
        const char *newText;
        bool all;
        const char *expected;
    };
    // With all=false only the first match changes. With all=true, shrinking replacements repeat
    // until no match is left, so "a   b" collapses to "a b". The two growing cases stop after one
    // pass, though "abbaa" still holds "ab". An empty or identical oldText leaves the text as it
    // was.
    const Case cases[] = {
        {"a-b-c", "-", "+", false, "a+b-c"},
        {"a-b-c", "-", "+", true, "a+b+c"},
        {"aab", "ab", "b", true, "b"},      // the replacement brings a new "ab" together
        {"aab", "ab", "b", false, "ab"},
        {"a  b   c", "  ", " ", true, "a b c"},
        {"abc", "x", "y", true, "abc"},
        {"abc", "", "y", true, "abc"},
        {"abc", "b", "b", true, "abc"},
        {"会员会员", "会员", "客户", true, "客户客户"},
        // would never end if repeated: done in one pass
        {"aXa", "a", "aa", true, "aaXaa"},
        {"aab", "ab", "bbaa", true, "abbaa"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReplaceText(QString::fromUtf8(c.text), QString::fromUtf8(c.oldText),
                              QString::fromUtf8(c.newText), c.all),
                  QString::fromUtf8(c.expected))
            << c.text << " / " << c.oldText << " -> " << c.newText << " all=" << c.all;
    }
}

// What no stored text may hold, and what a look-up drops.
TEST(TextChecksTest, ForbiddenCharacters)
{
    // 0xD800 and 0xDC00 are a lone high and a lone low surrogate.
    const QChar nul(u'\0'), high(0xD800), low(0xDC00);
    struct Case {
        QString text;
        bool forbidden;
        QString kept;
    };
    // Control characters other than tab, CR and LF are forbidden, DEL included, and so is a
    // surrogate without its partner. Direction marks, zero-width spaces and emoji are allowed.
    // WithoutForbiddenChars removes only the forbidden ones, so low-then-high loses both
    // characters.
    const Case cases[] = {
        {QStringLiteral("a\tb\r\nc"), false, QStringLiteral("a\tb\r\nc")},   // tabs and line breaks stay
        {QString::fromUtf8("会员😀\u202E\u200B"), false, QString::fromUtf8("会员😀\u202E\u200B")},
        {QStringLiteral("a") + nul + QStringLiteral("b"), true, QStringLiteral("ab")},
        {QStringLiteral("\x01x\x1b\x1f\x7f"), true, QStringLiteral("x")},
        {QStringLiteral("a") + high + QStringLiteral("b") + low, true, QStringLiteral("ab")},
        {QString(high) + low, false, QString(high) + low},                     // a pair is one character
        {QString(low) + high, true, QString()},
        {QString(), false, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HasForbiddenChars(c.text), c.forbidden) << c.text.toStdString();
        EXPECT_EQ(WithoutForbiddenChars(c.text), c.kept) << c.text.toStdString();
    }
}

}  // namespace
