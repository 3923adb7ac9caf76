#include "framework/Pinyin.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QStringDecoder>
#include <gtest/gtest.h>

#include <map>

namespace {

struct Case {
    const char *text;  // UTF-8
    const char *initials;
};

TEST(PinyinInitials, GivesSearchCodeForMixedText)
{
    const Case cases[] = {
        {"", ""},
        {"可口可乐 500ml", "KKKL500ML"},
        {"维拓会员", "WTHY"},
        {"绿茶", "LC"},                     // lǜ: ü must not lose the syllable
        {"丂龍", "KL"},                     // GBK-only codes outside GB2312
        {"行", "X"},                        // a character alone: its usual reading
        // one-byte characters: kept symbols pass, the rest vanish, letters upper-cased
        {"a b,c_d", "ABCD"},
        {"!\"#$%&()*+-.:<>?@[]^", "!\"#$%&()*+-.:<>?@[]^"},
        {"x'/;=\\`{|}~\t\ny", "XY"},
        // full-width forms
        {"（大）", "(D)"},
        {"Ａｚ０９［］", "AZ09[]"},
        {"＋，。＿", ""},
        // numbered symbols give their whole number
        {"①", "1"},
        {"⑩", "10"},
        {"⑴⒇", "120"},
        {"⒈⒛", "120"},
        {"ⅰⅹ", "110"},
        {"ⅠⅫ", "112"},
        {"㈠㈩", "110"},
        {"型号①-⑫", "XH1-"},             // ⑫ is not in GBK row A2
        // Greek letters by the Latin initial of their name
        {"αβγδ", "ABGD"},
        {"ΘΦΧΨΩ", "TPKPO"},
        {"θφχψω", "TPKPO"},
        // characters GBK lacks give nothing, not a stray "?"
        {"a😀b", "AB"},
        {"𠀀茶", "C"},
        {"€", ""},
        // nothing-giving text around the code is trimmed away
        {"  ，可乐。  ", "KL"},
        {"\t ~~茶~~ \n", "C"},
        {"，。；", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vt::PinyinInitials(QString::fromUtf8(c.text)), QString::fromUtf8(c.initials))
            << "text: " << c.text;
}

// Goods names are searched by the initials a cashier says: words as they are read, other
// characters by their usual reading, not the first one a dictionary lists.
TEST(PinyinInitials, GoodsNamesUseTheUsualReading)
{
    const Case cases[] = {
        {"番茄酱", "FQJ"},
        {"长城干红", "CCGH"},
        {"长虹电视", "CHDS"},
        {"调味料", "TWL"},
        {"空调", "KT"},
        {"果脯", "GF"},
        {"蛤蜊", "GL"},
        {"海参", "HS"},
        {"儿童牛奶", "ETNN"},
        {"乐事薯片", "LSSP"},
        {"曲奇饼干", "QQBG"},
        {"方便面", "FBM"},
        {"银行", "YH"},
        {"行走", "XZ"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vt::PinyinInitials(QString::fromUtf8(c.text)), QString::fromUtf8(c.initials)) << "text: " << c.text;
}

// GB2312 level-1 hanzi (B0A1-D7F9) are sorted by pinyin, so the block a code falls in
// fixes its initial: an independent check of the whole generated table's alignment and
// of tone stripping. A few polyphones are sorted under a reading other than Unihan's
// usual one and may give that initial instead.
TEST(PinyinInitials, FollowsGb2312PinyinOrder)
{
    const struct { int code; char initial; } blocks[] = {
        {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
        {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
        {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
        {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}, {0xD7FA, 0},
    };
    const std::map<int, char> otherReading = {
        {0xB1D9, 'P'}, {0xB2B4, 'P'}, {0xB2CE, 'S'}, {0xB3D7, 'S'}, {0xB5F7, 'T'}, {0xBAC7, 'A'},
        {0xBCF7, 'K'}, {0xBFA9, 'G'}, {0xBFC8, 'H'}, {0xBFFE, 'G'}, {0xC6D2, 'B'},
        {0xC8B2, 'G'}, {0xCBC5, 'C'}, {0xCFC3, 'S'}, {0xD0F3, 'C'}, {0xD3F5, 'X'}, {0xD4F8, 'C'},
        {0xD4FE, 'Y'}, {0xD5B7, 'N'}, {0xD7B5, 'C'},
    };
    for (int b = 0; blocks[b].initial; ++b) {
        for (int code = blocks[b].code; code < blocks[b + 1].code; ++code) {
            if ((code & 0xFF) < 0xA1 || (code & 0xFF) > 0xFE)
                continue;
            const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
            const QString hanzi = QStringDecoder("GBK").decode(QByteArrayView(bytes, 2));
            const QString got = vt::PinyinInitials(hanzi);
            const auto other = otherReading.find(code);
            if (other != otherReading.end() && got == QString(QLatin1Char(other->second)))
                continue;
            EXPECT_EQ(got, QString(QLatin1Char(blocks[b].initial)))
                << "GBK " << std::hex << code << " " << hanzi.toStdString();
        }
    }
}

// A few hundred goods names of a supermarket, a restaurant, a salon and a pharmacy, with the
// code a shop assistant types for each (data/pinyin_goods.tsv). Where the word list and a
// shop honestly read a name differently, the program's code is listed with the reason.
TEST(PinyinInitials, GoodsNamesAsAShopAssistantTypesThem)
{
    const std::map<QString, std::pair<QString, const char *>> disputes = {
        // {name, {program's code, why}}
    };
    QFile f(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("data/pinyin_goods.tsv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int names = 0;
    QStringList wrong;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        ASSERT_EQ(cols.size(), 2) << line.toStdString();
        ++names;
        const QString got = vt::PinyinInitials(cols.at(0));
        const auto dispute = disputes.find(cols.at(0));
        const QString expected = dispute != disputes.end() ? dispute->second.first : cols.at(1);
        if (got != expected)
            wrong << cols.at(0) + QLatin1Char(' ') + got + QStringLiteral(" (") + cols.at(1) + QLatin1Char(')');
    }
    EXPECT_GE(names, 300);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
}

// The code earlier versions made (every character alone) tells a stored code nobody
// corrected; the search codes are every reading of every character, the usual one first.
TEST(PinyinInitials, EarlierCodesAndCodesOfEveryReading)
{
    const Case earlier[] = {
        {"重庆小面", "ZQXM"}, {"银行卡套", "YXKT"}, {"音乐盒", "YLH"}, {"老干妈风味豆豉", "LGMFWDS"},
        {"可口可乐 500ml", "KKKL500ML"}, {"番茄酱", "FQJ"},
    };
    for (const Case &c : earlier)
        EXPECT_EQ(vt::EarlierPinyinInitials(QString::fromUtf8(c.text)), QString::fromUtf8(c.initials)) << c.text;

    const QStringList cq = vt::PinyinInitialsVariants(QStringLiteral("重庆小面"));
    ASSERT_FALSE(cq.isEmpty());
    EXPECT_EQ(cq.first(), QStringLiteral("CQXM"));
    EXPECT_TRUE(cq.contains(QStringLiteral("ZQXM")));
    const QStringList yh = vt::PinyinInitialsVariants(QStringLiteral("银行"));
    EXPECT_EQ(yh.first(), QStringLiteral("YH"));
    EXPECT_TRUE(yh.contains(QStringLiteral("YX")));
    EXPECT_EQ(vt::PinyinInitialsVariants(QStringLiteral("可口可乐 500ml")).first(), QStringLiteral("KKKL500ML"));
    EXPECT_EQ(vt::PinyinInitialsVariants(QStringLiteral("ABC 123")), QStringList{QStringLiteral("ABC123")});
    // A long name of many characters with several readings stays within the cap.
    EXPECT_EQ(vt::PinyinInitialsVariants(QStringLiteral("长长长长长长长长长长"), 16).size(), 16);
}

} // namespace
