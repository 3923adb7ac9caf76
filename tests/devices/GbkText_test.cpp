/*
 * Checks the GBK text helpers used for receipt layout: encoding and decoding, column counting in
 * which each double-byte character takes two columns, and centring, repeating and cutting to a
 * column width. Centring puts any odd leftover column after the text and never shortens text that
 * is already too wide. Cutting pads or truncates to exactly the requested width and never leaves
 * half of a double-byte character.
 */
#include "devices/GbkText.h"
#include <gtest/gtest.h>

using namespace vt;

TEST(GbkText, EncodesGbkAndMarksWhatGbkLacks)
{
    EXPECT_EQ(ToGbk(QStringLiteral("维拓a")), QByteArray::fromHex("ceaccdd861"));
    // An emoji (a surrogate pair) is one "?", the euro sign is GBK's 0x80.
    EXPECT_EQ(ToGbk(QStringLiteral("€😀x")), QByteArray::fromHex("803f78"));
    // Four double-byte characters give 8 columns, and the space and the digit add 2 more, for 10.
    EXPECT_EQ(GbkLength(QStringLiteral("可口可乐 2")), 10);
    EXPECT_EQ(FromGbk(QByteArray::fromHex("bfc9bfda")), QStringLiteral("可口"));
}

TEST(GbkText, CenterAndRepeatCountGbkColumns)
{
    struct Case { QString text; int width; QString expected; };
    // For 维拓 at width 8, the 4 columns of text leave 4, which gives two spaces on each side. For
    // abc, the 5 leftover columns split into 2 before and 3 after.
    const Case cases[] = {
        {QStringLiteral("维拓"), 8, QStringLiteral("  维拓  ")},
        {QStringLiteral("abc"), 8, QStringLiteral("  abc   ")},            // odd rest goes after
        {QString(40, QLatin1Char('x')), 32, QString(40, QLatin1Char('x'))},  // never cut
        {QStringLiteral("维拓超市维拓超市维拓超市维拓超市"), 32, QStringLiteral("维拓超市维拓超市维拓超市维拓超市")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CenterText(c.text, c.width), c.expected) << c.text.toStdString();

    EXPECT_EQ(RepeatText(QStringLiteral("-"), 32), QString(32, QLatin1Char('-')));
    // The pattern is trimmed to ab and then repeated whole until the column count reaches the
    // width. Two copies make 4, which is short of 5, so a third copy gives 6.
    EXPECT_EQ(RepeatText(QStringLiteral(" ab "), 5), QStringLiteral("ababab"));  // reaches or passes
    // Width 0 still yields one copy, because at least one copy is always emitted.
    EXPECT_EQ(RepeatText(QStringLiteral("-"), 0), QStringLiteral("-"));
    // Each full-width character counts two columns, so three copies (6 columns) are the first to
    // reach 5.
    EXPECT_EQ(RepeatText(QStringLiteral("＝"), 5), QStringLiteral("＝＝＝"));
    // A pattern made only of spaces trims to nothing, and the result is empty.
    EXPECT_EQ(RepeatText(QStringLiteral("  "), 5), QString());
}

TEST(GbkText, CutsNeverSplitADoubleByteCharacter)
{
    struct Case { QString text; int width; QString expected; };
    const Case cases[] = {
        {QStringLiteral("可口可乐"), 5, QStringLiteral("可口 ")},      // 可 would straddle column 5
        {QStringLiteral("可口可乐"), 6, QStringLiteral("可口可")},
        {QStringLiteral("a可口"), 4, QStringLiteral("a可 ")},
        {QStringLiteral("ab"), 4, QStringLiteral("ab  ")},            // padded to the width
        {QStringLiteral("😀😀"), 1, QStringLiteral("😀")},            // "?" is one column
        {QStringLiteral("abc"), 0, QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CutText(c.text, c.width), c.expected) << c.text.toStdString() << " " << c.width;
        // Every result, whether padded or cut, measures exactly the width. qMax keeps the
        // expectation non-negative.
        EXPECT_EQ(GbkLength(CutText(c.text, c.width)), qMax(0, c.width));
    }
}
