/*
 * Tests IniSettings and IniFile against a real file in a temporary directory: each test writes raw
 * bytes, builds the settings object on that path, and then checks both the typed readers and the
 * exact bytes a write leaves on disk. Writes edit the file in place and keep comments, line order,
 * unknown lines and the file's line ending. New keys are appended at the end of their section and
 * new sections at the end of the file. The tests also fix the defaults for missing or malformed
 * values, the accepted boolean spellings, GBK input, the error raised when there is no file, and
 * which names are refused.
 */
#include "framework/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vt;

namespace {

// Each test gets its own temporary directory, and every helper works on the same param.ini inside
// it, so tests never see each other's files.
class IniFileTest : public ::testing::Test {
protected:
    QString filePath() const { return m_dir.filePath(QStringLiteral("param.ini")); }

    // Truncating makes a shorter rewrite replace the whole old content. A failed ASSERT here only
    // leaves this helper; the calling test keeps running.
    void writeBytes(const QByteArray &bytes) const
    {
        QFile f(filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // EXPECT is used instead of ASSERT because ASSERT cannot be used in a function that returns a
    // value.
    QByteArray readBytes() const
    {
        QFile f(filePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    // The file is written before IniSettings is built on it, because every access to a path
    // without a file throws IniError.
    IniSettings settingsFor(const QByteArray &content) const
    {
        writeBytes(content);
        return IniSettings(filePath());
    }

    QTemporaryDir m_dir;
};

// Booleans are stored as 1 and 0 and integers as decimal digits. Strings are stored verbatim,
// backslashes and commas included, and Chinese names are written as readable UTF-8 text.
TEST_F(IniFileTest, ChineseNamesAndLiteralValuesAreStoredReadably)
{
    // Only [PARAM] exists at first. The second write creates [路径] at the end of the file, while
    // the third lands inside [PARAM] after its first key, ahead of the new section.
    IniSettings ini = settingsFor("[PARAM]\n");
    ini.writeBool(QStringLiteral("PARAM"), QStringLiteral("是否有小票机"), true);
    ini.writeString(QStringLiteral("路径"), QStringLiteral("照片目录"), QStringLiteral(R"(D:\会员\照片,备份)"));
    ini.writeInteger(QStringLiteral("PARAM"), QStringLiteral("小票份数"), 2);

    EXPECT_EQ(QString::fromUtf8(readBytes()), QStringLiteral("[PARAM]\n"
                                                             "是否有小票机=1\n"
                                                             "小票份数=2\n"
                                                             "[路径]\n"
                                                             "照片目录=D:\\会员\\照片,备份\n"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("PARAM"), QStringLiteral("是否有小票机")));
    EXPECT_EQ(ini.readString(QStringLiteral("路径"), QStringLiteral("照片目录")),
              QStringLiteral(R"(D:\会员\照片,备份)"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("PARAM"), QStringLiteral("小票份数")), 2);

    // Overwriting a key rewrites its existing line in place instead of adding a second line.
    ini.writeBool(QStringLiteral("PARAM"), QStringLiteral("是否有小票机"), false);
    EXPECT_FALSE(ini.readBool(QStringLiteral("PARAM"), QStringLiteral("是否有小票机")));
    EXPECT_TRUE(readBytes().contains("是否有小票机=0\n"));
    // the write went through a temporary file that is gone now
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("param.ini")});
}

// Writes touch only the matched line and append what is new. Comments, stray text, blank lines and
// section order all come back unchanged.
TEST_F(IniFileTest, WritesKeepCommentsOrderAndUnknownLines)
{
    // The three bytes ahead of the first comment are absent from the expected rewrite. The stray
    // line without '=' and the blank line belong to [Print] and must survive.
    IniSettings ini = settingsFor("\xEF\xBB\xBF; 工作站设置\n"
                                  "[Print]\n"
                                  "# 打印机\n"
                                  "  Port = LPT1  \n"
                                  "Width=58\n"
                                  "some stray line\n"
                                  "\n"
                                  "[数据库]\n"
                                  "类型=sqlite\n");
    // reading: spaces around '=' and values trimmed, ASCII names in any case, Chinese exact
    EXPECT_EQ(ini.readString(QStringLiteral(" print "), QStringLiteral("PORT")), QStringLiteral("LPT1"));
    EXPECT_EQ(ini.readString(QStringLiteral("数据库"), QStringLiteral("类型")), QStringLiteral("sqlite"));
    // A section name that is only a prefix of a stored one does not match, and a missing key reads
    // as the text NULL.
    EXPECT_EQ(ini.readString(QStringLiteral("数据"), QStringLiteral("类型")), QStringLiteral("NULL"));

    // "port" in "PRINT" matches "  Port = LPT1  " case-insensitively. The line is rewritten with
    // the stored key spelling and no padding, giving "Port=COM1".
    ini.writeString(QStringLiteral("PRINT"), QStringLiteral("port"), QStringLiteral("COM1"));
    // A new key goes right after the last key line of its section. So Copies lands after Width=58
    // and before the stray and blank lines.
    ini.writeInteger(QStringLiteral("Print"), QStringLiteral("Copies"), 1);
    ini.writeString(QStringLiteral("数据库"), QStringLiteral("文件"), QStringLiteral("Database/vt.db"));
    // A section absent from the file is appended at the end, together with its key.
    ini.writeString(QStringLiteral("显示"), QStringLiteral("背景"), QStringLiteral("bg.jpg"));

    EXPECT_EQ(QString::fromUtf8(readBytes()), QStringLiteral("; 工作站设置\n"
                                                             "[Print]\n"
                                                             "# 打印机\n"
                                                             "Port=COM1\n"
                                                             "Width=58\n"
                                                             "Copies=1\n"
                                                             "some stray line\n"
                                                             "\n"
                                                             "[数据库]\n"
                                                             "类型=sqlite\n"
                                                             "文件=Database/vt.db\n"
                                                             "[显示]\n"
                                                             "背景=bg.jpg\n"));
}

// Values that are missing or that do not parse in full read as fixed defaults: false, -1, -1.0 and
// the text NULL.
TEST_F(IniFileTest, MissingAndMalformedValuesReadAsDefaults)
{
    IniSettings ini = settingsFor("[A]\n"
                                  "空=\n"
                                  "文字=abc\n"
                                  "半数=12abc\n"
                                  "小数=12.5\n");
    const QString a = QStringLiteral("A");
    // A missing key and a non-numeric text give the same default from every typed reader.
    for (const QString &key : {QStringLiteral("没有"), QStringLiteral("文字")}) {
        EXPECT_FALSE(ini.readBool(a, key)) << key.toStdString();
        EXPECT_EQ(ini.readInteger(a, key), -1) << key.toStdString();
        EXPECT_EQ(ini.readFloat(a, key), -1.0) << key.toStdString();
    }
    EXPECT_EQ(ini.readString(a, QStringLiteral("没有")), QStringLiteral("NULL"));
    EXPECT_EQ(ini.readString(QStringLiteral("B"), QStringLiteral("文字")), QStringLiteral("NULL"));
    // An empty value still reads as the empty string, not NULL, because the key line exists.
    EXPECT_EQ(ini.readString(a, QStringLiteral("空")), QString(""));  // present but empty is not missing
    // readInteger needs the whole value to be an integer, so 12abc and 12.5 both give -1, while
    // readFloat accepts 12.5.
    EXPECT_EQ(ini.readInteger(a, QStringLiteral("半数")), -1);
    EXPECT_EQ(ini.readInteger(a, QStringLiteral("小数")), -1);
    EXPECT_DOUBLE_EQ(ini.readFloat(a, QStringLiteral("小数")), 12.5);
}

// 1, -1, TRUE and Yes read as true. 0, no, 2 and an empty value read as false, so a number other
// than 1 or -1 is not true.
TEST_F(IniFileTest, BooleanSpellings)
{
    IniSettings ini = settingsFor("[B]\n");
    struct Case {
        const char *text;
        bool value;
    };
    const Case cases[] = {{"1", true},   {"TRUE", true}, {"Yes", true}, {"-1", true},
                          {"0", false},  {"no", false},  {"2", false},  {"", false}};
    for (const Case &c : cases) {
        // The same key is overwritten in every case, so each read sees only the value just
        // written.
        ini.writeString(QStringLiteral("B"), QStringLiteral("k"), QString::fromUtf8(c.text));
        EXPECT_EQ(ini.readBool(QStringLiteral("B"), QStringLiteral("k")), c.value) << c.text;
    }
}

// All seven readers and writers throw IniError with one fixed message when the path is empty,
// blank or names no existing file.
TEST_F(IniFileTest, EveryAccessWithoutAFileRaisesTheMessage)
{
    const std::function<void(IniSettings &)> calls[] = {
        [](IniSettings &s) { s.readBool(QStringLiteral("A"), QStringLiteral("k")); },
        [](IniSettings &s) { s.readInteger(QStringLiteral("A"), QStringLiteral("k")); },
        [](IniSettings &s) { s.readFloat(QStringLiteral("A"), QStringLiteral("k")); },
        [](IniSettings &s) { s.readString(QStringLiteral("A"), QStringLiteral("k")); },
        [](IniSettings &s) { s.writeBool(QStringLiteral("A"), QStringLiteral("k"), true); },
        [](IniSettings &s) { s.writeInteger(QStringLiteral("A"), QStringLiteral("k"), 1); },
        [](IniSettings &s) { s.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")); },
    };
    const QString missing = filePath();
    // An empty path, a path of only spaces and a path to a file never written all count as no
    // file.
    for (const QString &path : {QString(), QStringLiteral("   "), missing}) {
        IniSettings ini;
        ini.setPath(path);
        EXPECT_FALSE(ini.fileExists());
        // Each call must throw; reaching ADD_FAILURE means the call returned normally.
        for (const auto &call : calls) {
            try {
                call(ini);
                ADD_FAILURE() << "no error for path '" << path.toStdString() << "'";
            } catch (const IniError &e) {
                EXPECT_STREQ(e.what(), "INI文件不存在,请先指定要访问的INI文件");
            }
        }
    }
    EXPECT_FALSE(QFile::exists(missing));  // a write did not create it
}

// A GBK-encoded file is decoded for reading. The first write re-encodes the whole file as UTF-8
// while keeping its CRLF line endings.
TEST_F(IniFileTest, GbkFileIsReadAndWrittenBackAsUtf8)
{
    QStringEncoder toGbk("GBK");
    // The Qt build must provide a GBK codec, otherwise the test input cannot be produced.
    ASSERT_TRUE(toGbk.isValid());
    const QByteArray gbk = toGbk(QStringLiteral("[参数]\r\n店名=新世纪超市\r\n"));
    ASSERT_TRUE(gbk.contains("\xB5\xEA"));  // 店 in GBK

    IniSettings ini = settingsFor(gbk);
    EXPECT_EQ(ini.readString(QStringLiteral("参数"), QStringLiteral("店名")), QStringLiteral("新世纪超市"));

    // The appended line gets the file's CRLF ending as well.
    ini.writeInteger(QStringLiteral("参数"), QStringLiteral("分店"), 3);
    const QByteArray written = readBytes();
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(written);
    // hasError being false shows that every written byte is valid UTF-8, so no GBK bytes remain.
    EXPECT_FALSE(utf8.hasError());
    EXPECT_EQ(text, QStringLiteral("[参数]\r\n店名=新世纪超市\r\n分店=3\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("参数"), QStringLiteral("店名")), QStringLiteral("新世纪超市"));
}

// One invalid byte in otherwise UTF-8 text must not switch decoding to GBK; if it did, the Chinese
// name and value on the next line would come back as different characters.
TEST_F(IniFileTest, Utf8FileWithADamagedByteIsNotTakenForGbk)
{
    IniSettings ini = settingsFor("[参数]\n坏=\xFF\n店名=新世纪超市\n");
    EXPECT_EQ(ini.readString(QStringLiteral("参数"), QStringLiteral("店名")), QStringLiteral("新世纪超市"));
}

// Every access looks at the current disk content. A change by another writer is seen even when the
// file's size and time stamp do not reveal it, and a later write does not restore an older cached
// copy.
TEST_F(IniFileTest, ReadsFollowChangesMadeByOthers)
{
    IniSettings ini = settingsFor("[A]\nk=1\n");
    EXPECT_EQ(ini.readInteger(QStringLiteral("A"), QStringLiteral("k")), 1);
    writeBytes("[A]\nk=2\n");  // same size, likely the same time stamp
    EXPECT_EQ(ini.readInteger(QStringLiteral("A"), QStringLiteral("k")), 2);
    ini.writeString(QStringLiteral("A"), QStringLiteral("j"), QStringLiteral("x"));
    EXPECT_EQ(readBytes(), QByteArray("[A]\nk=2\nj=x\n"));  // the write did not undo the change
}

// IniFile::setValue returns false for section or key names that are empty or that would read back
// as a section header, a comment, an assignment or an extra line. A value with line breaks is
// flattened instead of refused.
TEST_F(IniFileTest, NamesThatCannotBeStoredAreRefused)
{
    writeBytes("[A]\nk=1\n");
    // IniFile is used directly here: it loads once, and setValue and text work on that loaded
    // copy.
    IniFile file(filePath());
    ASSERT_TRUE(file.load());
    const std::pair<const char *, const char *> bad[] = {
        {"", "k"}, {"A", ""}, {"A]", "k"}, {"A", "k=v"}, {"A", ";k"}, {"A", "#k"}, {"A", "[k"}, {"A\nB", "k"}, {"A", "k\nj"},
    };
    for (const auto &[section, key] : bad)
        EXPECT_FALSE(file.setValue(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("x")))
            << section << " / " << key;

    // a value cannot open a line of its own
    EXPECT_TRUE(file.setValue(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("x\n[B]\ny=1")));
    // Each line break in the value became a space, so "[B]" stays inside k's value and no section
    // B is created.
    EXPECT_EQ(file.text(), QStringLiteral("[A]\nk=x [B] y=1\n"));
    EXPECT_EQ(file.value(QStringLiteral("B"), QStringLiteral("y")), std::nullopt);

    // Through IniSettings the same refusal surfaces as IniError, and the file on disk keeps its
    // previous bytes.
    IniSettings ini(filePath());
    EXPECT_THROW(ini.writeString(QStringLiteral("A"), QStringLiteral("k=v"), QStringLiteral("x")), IniError);
    EXPECT_EQ(readBytes(), QByteArray("[A]\nk=1\n"));
}

}  // namespace
