/*
 * Tests loading and saving of the shop parameters, which come from the single row of 系统参数 and from
 * the workstation INI file. LoadParameters fills dm().params and dm().TillNo.
 * parameterFormFromLoaded turns them into a ParameterForm of text fields, and SaveParameters
 * writes that form back and reloads. Saves are checked as all-or-nothing: a missing right, a
 * missing or unwritable INI file, or a non-numeric field leaves the row snapshot, the file text,
 * the loaded values and the log unchanged. Loads are checked for the defaults applied to null,
 * blank or zero values, and SaveShopInfo is tested as a separate save of the shop columns.
 */
#include "app/ParameterStore.h"
#include "framework/Schema.h"
#include "support/TestDb.h"
#include <QFile>
#include <QSqlRecord>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// Returns the whole file as UTF-8 text, for comparing the file before and after a save.
QString fileText(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    // Truncate makes sure that an edited text shorter than the original leaves none of the old
    // tail behind.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Makes a folder refuse new files for as long as it lives. chmod does not stop root, so
// root sets the immutable flag; where neither works, ok() is false.
class ReadOnlyFolder {
public:
    // Saves the current mode so it can be restored, then leaves only owner read and search, so
    // that no entry can be added. As root it also sets the immutable flag.
    explicit ReadOnlyFolder(const QString &path) : m_path(path)
    {
        m_mode = QFile::permissions(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // For root, ok() reports whether the immutable flag could be set. For other users, the
        // permission change is taken as enough.
        if (::geteuid() == 0)
            m_ok = setImmutable(true);
        else
            m_ok = true;
    }
    ~ReadOnlyFolder()
    {
        // The immutable flag is cleared before the mode is restored, since an immutable inode's
        // permissions cannot be changed.
        if (::geteuid() == 0)
            setImmutable(false);
        QFile::setPermissions(m_path, m_mode);
    }
    bool ok() const { return m_ok; }

private:
    bool setImmutable(bool on)
    {
        // O_DIRECTORY makes the open fail unless the path is a folder, and the flag ioctls need an
        // open descriptor.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // Reading the current flags first means only the immutable bit changes. If the read fails,
        // the set is skipped and false is returned.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    QString m_path;
    QFileDevice::Permissions m_mode;
    // Stays false until the constructor has decided.
    bool m_ok = false;
};

} // namespace

class ParametersDb : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Grants the two rights that the save functions check, so every test starts out allowed
        // and turns one off only where it tests the refusal.
        dm().CurrentRights.flags[QStringLiteral("系统参数设置")] = true;
        dm().CurrentRights.flags[QStringLiteral("店铺信息设置")] = true;
    }
    // Path and reads go through dm().ini(), the same INI object that the code under test uses.
    QString iniPath() { return dm().ini().path(); }
    QString ini(const QString &section, const QString &key) { return dm().ini().readString(section, key); }
    // The whole parameter row as text, to prove a refused save changed nothing.
    QString rowSnapshot()
    {
        // Every column is recorded as name=value, with NULL marked separately, so that a NULL and
        // an empty string differ in the snapshot.
        QSqlQuery q = db().run(QStringLiteral("SELECT * FROM 系统参数"));
        QStringList parts;
        while (q.next()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                parts << r.fieldName(i) + QLatin1Char('=') + (r.isNull(i) ? QStringLiteral("<NULL>") : r.value(i).toString());
        }
        return parts.join(QLatin1Char('|'));
    }
    int logCount(const QString &event)
    {
        return db().scalar(QStringLiteral("SELECT count(*) FROM 操作日志 WHERE 事件=?"), {event}).toInt();
    }
    ParameterForm loadedForm()
    {
        // Loading first makes the form reflect the current row and file rather than values left
        // over from an earlier step.
        LoadParameters(dm());
        return parameterFormFromLoaded(dm());
    }
};

TEST_P(ParametersDb, FreshDatabaseLoadsSeedRowAndDefaultIni)
{
    // TillNo is cleared so that its value can be seen to come from the INI file.
    dm().TillNo.clear();
    LoadParameters(dm());
    const Parameters &p = dm().params;
    EXPECT_EQ(p.店铺编号, QStringLiteral("0001"));
    EXPECT_EQ(p.店铺名称, QStringLiteral("维拓会员店"));
    EXPECT_EQ(p.Pagesize, 100);
    EXPECT_EQ(p.会员积分_金额, 1.0);
    EXPECT_EQ(p.促销打折_全场打折率, 100.0);
    EXPECT_EQ(p.余额提醒限值, Money::fromCents(1000));
    EXPECT_EQ(p.小票标题1, QStringLiteral("欢迎光临"));
    EXPECT_TRUE(p.是否允许零库存销售);
    EXPECT_FALSE(p.会员是否允许欠款);
    EXPECT_EQ(p.小票机类型, QStringLiteral("POS小票机"));
    EXPECT_EQ(p.小票机打印字体, 10);
    // Track 2 is also what a 0 in the file becomes on load.
    EXPECT_EQ(p.磁卡读写器磁道, 2);
    EXPECT_EQ(p.ID卡读卡器波特率, 9600);
    EXPECT_EQ(p.条码打印机属性, 1);
    EXPECT_TRUE(p.过滤_编号 && p.过滤_条形码 && p.过滤_辅助条码 && p.过滤_名称 && p.过滤_拼音简码);
    // The till number comes from 编号 under [收银台] in the INI file, not from the row.
    EXPECT_EQ(dm().TillNo, QStringLiteral("001"));
}

TEST_P(ParametersDb, GuardedColumnsFallBackWhenNullOrBlank)
{
    // Each case writes one column with a bound value, reloads, and reads the matching Parameters
    // field through got.
    struct Case { const char *sql; QVariant value; std::function<QString(const Parameters &)> got; QString want; };
    // A null or blank shop number falls back to 0001 and a padded one is trimmed. The shop name is
    // trimmed, with null giving an empty string, and other text columns turn null into empty. The
    // cases run in order on the same row.
    const Case cases[] = {
        {"UPDATE 系统参数 SET 店铺编号=?", QVariant(), [](auto &p) { return p.店铺编号; }, QStringLiteral("0001")},
        {"UPDATE 系统参数 SET 店铺编号=?", QStringLiteral("   "), [](auto &p) { return p.店铺编号; }, QStringLiteral("0001")},
        {"UPDATE 系统参数 SET 店铺编号=?", QStringLiteral(" 0002 "), [](auto &p) { return p.店铺编号; }, QStringLiteral("0002")},
        {"UPDATE 系统参数 SET 店铺名称=?", QVariant(), [](auto &p) { return p.店铺名称; }, QString()},
        {"UPDATE 系统参数 SET 店铺名称=?", QStringLiteral(" 小店 "), [](auto &p) { return p.店铺名称; }, QStringLiteral("小店")},
        {"UPDATE 系统参数 SET 小票标题2=?", QVariant(), [](auto &p) { return p.小票标题2; }, QString()},
        {"UPDATE 系统参数 SET 小票脚注3=?", QVariant(), [](auto &p) { return p.小票脚注3; }, QString()},
        // receipt texts are kept as stored, blanks included
        {"UPDATE 系统参数 SET 小票脚注1=?", QStringLiteral(" 谢谢 "), [](auto &p) { return p.小票脚注1; }, QStringLiteral(" 谢谢 ")},
        {"UPDATE 系统参数 SET 联系电话=?", QVariant(), [](auto &p) { return p.联系电话; }, QString()},
    };
    for (const Case &c : cases) {
        db().run(QString::fromUtf8(c.sql), {c.value});
        ASSERT_NO_THROW(LoadParameters(dm())) << c.sql;
        EXPECT_EQ(c.got(dm().params), c.want) << c.sql;
    }
}

TEST_P(ParametersDb, NullInUnguardedColumnOrMissingRowFailsTheLoad)
{
    LoadParameters(dm());
    // None of these columns has a fallback, so a NULL in any of them must make the load throw
    // ParameterError.
    for (const char *column : {"Pagesize", "会员是否允许欠款", "余额提醒限值", "会员积分_金额", "是否允许会员多级积分", "是否允许零库存销售"}) {
        const QString snapshot = rowSnapshot();
        db().run(QStringLiteral("UPDATE 系统参数 SET %1=NULL").arg(QString::fromUtf8(column)));
        // 77 differs from the seeded 100, so it shows whether the failed load wrote into params.
        dm().params.Pagesize = 77;
        EXPECT_THROW(LoadParameters(dm()), ParameterError) << column;
        EXPECT_EQ(dm().params.Pagesize, 77) << "a failed load leaves the loaded values alone";
        // put the row back for the next column
        db().run(QStringLiteral("DELETE FROM 系统参数"));
        // Reseeding recreates the default row, and the snapshot check proves it equals the row as
        // it was before the NULL.
        schema::seed(db());
        ASSERT_EQ(rowSnapshot(), snapshot);
    }
    db().run(QStringLiteral("DELETE FROM 系统参数"));
    // With no row at all, the load also throws.
    EXPECT_THROW(LoadParameters(dm()), ParameterError);
}

TEST_P(ParametersDb, IniRulesOnLoad)
{
    // Each step edits a copy of this original text, so the steps do not build on one another. The
    // replace patterns assume that the default file has key=value lines joined by \n.
    const QString base = fileText(iniPath());

    // track 0 becomes 2, in memory and in the file
    writeFile(iniPath(), QString(base).replace(QStringLiteral("磁卡读写器磁道=2"), QStringLiteral("磁卡读写器磁道=0")));
    LoadParameters(dm());
    EXPECT_EQ(dm().params.磁卡读写器磁道, 2);
    EXPECT_EQ(ini(QStringLiteral("PARAM"), QStringLiteral("磁卡读写器磁道")), QStringLiteral("2"));

    // a blank till becomes "001", written back
    writeFile(iniPath(), QString(base).replace(QStringLiteral("[收银台]\n编号=001"), QStringLiteral("[收银台]\n编号=   ")));
    dm().TillNo = QStringLiteral("x");
    // TillNo is preset to x so the load can be seen to overwrite it.
    LoadParameters(dm());
    EXPECT_EQ(dm().TillNo, QStringLiteral("001"));
    EXPECT_EQ(ini(QStringLiteral("收银台"), QStringLiteral("编号")), QStringLiteral("001"));

    // a missing till key loads as the INI helper's "NULL"; missing device keys as false / -1 / "NULL"
    writeFile(iniPath(), QString(base).replace(QStringLiteral("[收银台]\n编号=001\n"), QStringLiteral("[收银台]\n"))
                             .replace(QStringLiteral("小票机编号=0\n"), QString())
                             .replace(QStringLiteral("顾显端口=COM1\n"), QString())
                             .replace(QStringLiteral("[过滤项目]\n编号=1\n"), QStringLiteral("[过滤项目]\n")));
    LoadParameters(dm());
    EXPECT_EQ(dm().TillNo, QStringLiteral("NULL"));
    EXPECT_EQ(dm().params.小票机编号, -1);
    EXPECT_EQ(dm().params.顾显端口, QStringLiteral("NULL"));
    EXPECT_FALSE(dm().params.过滤_编号);
    // Only the removed filter key changes; the other filter keys keep the values they have in the
    // file.
    EXPECT_TRUE(dm().params.过滤_名称);

    QFile::remove(iniPath());
    // A try/catch is used instead of EXPECT_THROW so that the exception's message can be compared.
    try {
        LoadParameters(dm());
        FAIL() << "a missing INI file must fail the load";
    } catch (const IniError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("INI文件不存在,请先指定要访问的INI文件"));
    }
}

TEST_P(ParametersDb, SaveRoundTripReloadsAndLogs)
{
    // Almost every field is changed, using padded, quoted and decimal text, and the reloaded
    // values are then checked.
    ParameterForm f = loadedForm();
    f.会员积分方式 = 1;
    f.会员积分_金额 = QStringLiteral("2.5");
    f.会员积分_数量 = QStringLiteral("3");
    f.会员是否允许欠款 = true;
    f.会员卡内的最高欠款额 = QStringLiteral("150.5");
    f.是否给会员介绍人积分 = true;
    f.是否给会员介绍人积分_积分值 = QStringLiteral("20");
    f.是否每推荐会员一名一次性奖励积分 = true;
    f.每推荐会员一名一次性奖励积分 = QStringLiteral("50");
    f.储值卡积分规则 = 1;
    f.储值卡会员是否享受冲值增值优惠 = false;
    f.会员积分剩余金额累计到下次积分 = true;
    f.退货时退货价的依据 = 2;
    f.Pagesize = QStringLiteral(" 25 ");
    f.收银台编号 = QStringLiteral(" 007 ");
    f.启动显示会员生日提醒 = true;
    f.余额提醒限值 = QStringLiteral("20");
    f.会员生日提醒提前天数 = QStringLiteral("3");
    f.会员卡到期提醒提前天数 = QStringLiteral("15");
    f.会员充值时打印小票 = true;
    f.小票打印份数 = QStringLiteral("2");
    f.小票标题1 = QStringLiteral("  O'Neil的\"小店\"  ");
    f.小票脚注3 = QStringLiteral("地址:东大街1号");
    f.当前是否促销 = true;
    f.促销打折方式 = 1;
    f.促销打折_全场打折率 = QStringLiteral("85");
    f.促销打折_会员打折方式 = 2;
    f.过滤_辅助条码 = false;
    f.是否有小票机 = true;
    f.小票机类型 = QStringLiteral(" 普通打印机 ");
    f.小票机编号 = QStringLiteral("1");
    f.小票机打印字体 = QStringLiteral("12");
    f.小票打印机端口 = QStringLiteral("COM3");
    f.小票机走纸行数 = QStringLiteral("5");
    f.磁卡读写器类型 = QStringLiteral("GHC715");
    // This is a list index: index 2 is saved as track 3. Index 0 saves 1, and −1 saves 0, which
    // loads as 2, as BlankAndZeroInputsBecomeDefaults checks.
    f.磁卡读写器磁道Index = 2;
    f.ID卡读卡器波特率 = QStringLiteral("2400");
    f.顾显类型 = QStringLiteral("其它");
    f.顾显波特率 = QStringLiteral("9600");
    f.条码打印机属性Index = 0;
    EXPECT_EQ(f.小票纸宽, 58);              // older files lack both keys
    EXPECT_EQ(f.条码打印机分辨率, 203);
    f.小票纸宽 = 80;
    f.条码打印机分辨率 = 300;

    // SaveParameters writes the row and the INI file and then reloads, so dm().params below shows
    // what was stored.
    const OpResult r = SaveParameters(dm(), f);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("系统参数保存完毕"));

    const Parameters &p = dm().params;   // reloaded by the save
    EXPECT_EQ(p.会员积分方式, 1);
    EXPECT_EQ(p.会员积分_金额, 2.5);
    EXPECT_EQ(p.会员积分_数量, 3);
    EXPECT_TRUE(p.会员是否允许欠款);
    // "150.5" parses to 15050 cents.
    EXPECT_EQ(p.会员卡内的最高欠款额, Money::fromCents(15050));
    EXPECT_EQ(p.是否给会员介绍人积分_积分值, 20.0);
    EXPECT_EQ(p.每推荐会员一名一次性奖励积分, 50.0);
    EXPECT_EQ(p.储值卡积分规则, 1);
    EXPECT_EQ(p.退货时退货价的依据, 2);
    EXPECT_EQ(p.Pagesize, 25);
    EXPECT_EQ(dm().TillNo, QStringLiteral("007"));
    EXPECT_EQ(p.余额提醒限值, Money::fromCents(2000));
    EXPECT_EQ(p.会员卡到期提醒提前天数, 15);
    EXPECT_EQ(p.小票打印份数, 2);
    // The title is trimmed on save, and its quotes survive in the stored column.
    EXPECT_EQ(p.小票标题1, QStringLiteral("O'Neil的\"小店\""));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT 小票标题1 FROM 系统参数")).toString(), QStringLiteral("O'Neil的\"小店\""));
    EXPECT_EQ(p.小票脚注3, QStringLiteral("地址:东大街1号"));
    EXPECT_TRUE(p.当前是否促销);
    EXPECT_EQ(p.促销打折方式, 1);
    EXPECT_EQ(p.促销打折_全场打折率, 85.0);
    EXPECT_EQ(p.促销打折_会员打折方式, 2);
    EXPECT_FALSE(p.过滤_辅助条码);
    EXPECT_TRUE(p.过滤_拼音简码);
    EXPECT_TRUE(p.是否有小票机);
    EXPECT_EQ(p.小票机类型, QStringLiteral("普通打印机"));
    EXPECT_EQ(p.小票机编号, 1);
    EXPECT_EQ(p.小票机打印字体, 12);
    EXPECT_EQ(p.小票机走纸行数, 5);
    EXPECT_EQ(p.磁卡读写器类型, QStringLiteral("GHC715"));
    EXPECT_EQ(p.磁卡读写器磁道, 3);
    EXPECT_EQ(p.ID卡读卡器波特率, 2400);
    EXPECT_EQ(p.条码打印机属性, 0);
    // untouched by the window
    EXPECT_TRUE(p.是否允许零库存销售);
    EXPECT_EQ(p.店铺名称, QStringLiteral("维拓会员店"));

    // the file keeps the keys it does not own
    EXPECT_EQ(ini(QStringLiteral("端口"), QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    // ' 007 ' from the form is trimmed and written under [收银台].
    EXPECT_EQ(ini(QStringLiteral("收银台"), QStringLiteral("编号")), QStringLiteral("007"));

    // what the window shows next time is what was saved
    const ParameterForm again = parameterFormFromLoaded(dm());
    EXPECT_EQ(again.Pagesize, QStringLiteral("25"));
    // Money comes back with two decimals, so 150.5 is shown as 150.50, and Pagesize comes back
    // without its padding.
    EXPECT_EQ(again.会员卡内的最高欠款额, QStringLiteral("150.50"));
    EXPECT_EQ(again.磁卡读写器磁道Index, 2);
    EXPECT_EQ(again.小票纸宽, 80);
    EXPECT_EQ(again.条码打印机分辨率, 300);
    // Paper width and barcode resolution are written under [PARAM].
    EXPECT_EQ(ini(QStringLiteral("PARAM"), QStringLiteral("小票纸宽")), QStringLiteral("80"));
    EXPECT_EQ(again.收银台编号, QStringLiteral("007"));

    // One save writes one log entry.
    EXPECT_EQ(logCount(QStringLiteral("修改[系统参数]")), 1);
}

TEST_P(ParametersDb, BlankAndZeroInputsBecomeDefaults)
{
    struct Case {
        const char *what;
        std::function<void(ParameterForm &)> edit;
        std::function<bool(TDM &)> check;
    };
    // iniIs compares the raw text of a [PARAM] key, to check what was written and not only what
    // was loaded.
    const auto iniIs = [](TDM &dm, const char *key, const char *v) {
        return dm.ini().readString(QStringLiteral("PARAM"), QString::fromUtf8(key)) == QString::fromUtf8(v);
    };
    const Case cases[] = {
        {"points amount 0 → 1", [](auto &f) { f.会员积分_金额 = QStringLiteral("0"); }, [](TDM &dm) { return dm.params.会员积分_金额 == 1.0; }},
        {"points amount 0.00 → 1", [](auto &f) { f.会员积分_金额 = QStringLiteral("0.00"); }, [](TDM &dm) { return dm.params.会员积分_金额 == 1.0; }},
        {"points amount blank → 1", [](auto &f) { f.会员积分_金额 = QStringLiteral(" "); }, [](TDM &dm) { return dm.params.会员积分_金额 == 1.0; }},
        {"points quantity 0 → 1", [](auto &f) { f.会员积分_数量 = QStringLiteral("0"); }, [](TDM &dm) { return dm.params.会员积分_数量 == 1; }},
        {"points quantity blank → 1", [](auto &f) { f.会员积分_数量.clear(); }, [](TDM &dm) { return dm.params.会员积分_数量 == 1; }},
        {"discount 0 → 100", [](auto &f) { f.促销打折_全场打折率 = QStringLiteral("0"); }, [](TDM &dm) { return dm.params.促销打折_全场打折率 == 100.0; }},
        {"discount blank → 100", [](auto &f) { f.促销打折_全场打折率.clear(); }, [](TDM &dm) { return dm.params.促销打折_全场打折率 == 100.0; }},
        {"page size blank → 0", [](auto &f) { f.Pagesize.clear(); }, [](TDM &dm) { return dm.params.Pagesize == 0; }},
        {"debt limit blank → 0", [](auto &f) { f.会员卡内的最高欠款额.clear(); }, [](TDM &dm) { return dm.params.会员卡内的最高欠款额.isZero(); }},
        {"till blank → 001", [](auto &f) { f.收银台编号 = QStringLiteral("  "); },
         [](TDM &dm) { return dm.TillNo == QStringLiteral("001") && dm.ini().readString(QStringLiteral("收银台"), QStringLiteral("编号")) == QStringLiteral("001"); }},
        {"printer number blank → 0", [](auto &f) { f.小票机编号.clear(); }, [&](TDM &dm) { return dm.params.小票机编号 == 0 && iniIs(dm, "小票机编号", "0"); }},
        {"font size blank → 10", [](auto &f) { f.小票机打印字体.clear(); }, [&](TDM &dm) { return dm.params.小票机打印字体 == 10 && iniIs(dm, "小票机打印字体", "10"); }},
        {"feed lines blank → 2", [](auto &f) { f.小票机走纸行数.clear(); }, [&](TDM &dm) { return dm.params.小票机走纸行数 == 2 && iniIs(dm, "小票机走纸行数", "2"); }},
        {"first track → 1", [](auto &f) { f.磁卡读写器磁道Index = 0; }, [&](TDM &dm) { return iniIs(dm, "磁卡读写器磁道", "1"); }},
        {"no track chosen → 0 in file, 2 once loaded", [](auto &f) { f.磁卡读写器磁道Index = -1; },
         [&](TDM &dm) { return dm.params.磁卡读写器磁道 == 2 && iniIs(dm, "磁卡读写器磁道", "2"); }},
    };
    // Each case starts from a fresh form whose amount and discount are set to 5 and 90, so a reset
    // to 1 or 100 can be seen.
    for (const Case &c : cases) {
        ParameterForm f = loadedForm();
        f.会员积分_金额 = QStringLiteral("5");
        f.促销打折_全场打折率 = QStringLiteral("90");
        c.edit(f);
        const OpResult r = SaveParameters(dm(), f);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.message.toStdString();
        EXPECT_TRUE(c.check(dm())) << c.what;
        LoadParameters(dm());   // and it survives a fresh load
        EXPECT_TRUE(c.check(dm())) << c.what << " (reloaded)";
    }
}

TEST_P(ParametersDb, NonNumericTextStopsTheSaveBeforeAnythingIsWritten)
{
    // member points to a QString field of ParameterForm, so one table can set any field through
    // f.*c.member.
    struct Case { QString ParameterForm::*member; const char *text; const char *field; const char *message; };
    // The refused texts include letters, units, a decimal where a whole number is wanted, a value
    // past the int range and a negative amount. Each message names the field's label.
    const Case cases[] = {
        {&ParameterForm::Pagesize, "abc", "Pagesize", "[每页显示记录数]必须是数字，请您重新输入"},
        {&ParameterForm::Pagesize, "12.5", "Pagesize", "[每页显示记录数]必须是数字，请您重新输入"},
        {&ParameterForm::Pagesize, "99999999999", "Pagesize", "[每页显示记录数]必须是数字，请您重新输入"},
        {&ParameterForm::会员积分_金额, "1.2.3", "会员积分_金额", "[按金额积分]必须是数字，请您重新输入"},
        {&ParameterForm::会员积分_数量, "1.5", "会员积分_数量", "[按数量积分]必须是数字，请您重新输入"},
        {&ParameterForm::会员卡内的最高欠款额, "十元", "会员卡内的最高欠款额", "[会员卡内的最高欠款额]必须是数字，请您重新输入"},
        {&ParameterForm::余额提醒限值, "-5", "余额提醒限值", "[余额提醒限值]必须是数字，请您重新输入"},
        {&ParameterForm::小票打印份数, "2份", "小票打印份数", "[小票打印份数]必须是数字，请您重新输入"},
        {&ParameterForm::促销打折_全场打折率, "8折", "促销打折_全场打折率", "[全场打折率]必须是数字，请您重新输入"},
        {&ParameterForm::小票机编号, "x", "小票机编号", "[小票打印机编号]必须是数字，请您重新输入"},
        {&ParameterForm::小票机打印字体, "大", "小票机打印字体", "[小票打印字体]必须是数字，请您重新输入"},
        {&ParameterForm::顾显波特率, "9600bps", "顾显波特率", "[顾显波特率]必须是数字，请您重新输入"},
    };
    LoadParameters(dm());
    const QString row = rowSnapshot();
    const QString file = fileText(iniPath());
    // Every case in the loop is refused, so the row, the file, TillNo and the log are checked once
    // after it.
    for (const Case &c : cases) {
        ParameterForm f = parameterFormFromLoaded(dm());
        // other edits that would be written if the save went ahead
        f.收银台编号 = QStringLiteral("999");
        f.小票标题1 = QStringLiteral("改过");
        f.是否有小票机 = true;
        // The bad field is set after the other edits, so the refusal has to stop those edits too.
        f.*c.member = QString::fromUtf8(c.text);
        const OpResult r = SaveParameters(dm(), f);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromUtf8(c.field));
    }
    EXPECT_EQ(rowSnapshot(), row);
    EXPECT_EQ(fileText(iniPath()), file);
    EXPECT_EQ(dm().TillNo, QStringLiteral("001"));
    EXPECT_EQ(logCount(QStringLiteral("修改[系统参数]")), 0);
}

TEST_P(ParametersDb, RefusedSaveChangesNothing)
{
    const ParameterForm base = loadedForm();
    const QString row = rowSnapshot();
    const QString file = fileText(iniPath());

    // With the right turned off, the save is refused before the form is looked at.
    dm().CurrentRights.flags[QStringLiteral("系统参数设置")] = false;
    ParameterForm f = base;
    f.Pagesize = QStringLiteral("30");
    EXPECT_EQ(SaveParameters(dm(), f).message, QStringLiteral("您没有这个权限!"));
    dm().CurrentRights.flags[QStringLiteral("系统参数设置")] = true;

    // a missing file is reported before the row is touched
    QFile::rename(iniPath(), iniPath() + QStringLiteral(".away"));
    EXPECT_EQ(SaveParameters(dm(), f).message, QStringLiteral("INI文件不存在,请先指定要访问的INI文件"));
    QFile::rename(iniPath() + QStringLiteral(".away"), iniPath());

    EXPECT_EQ(rowSnapshot(), row);
    EXPECT_EQ(fileText(iniPath()), file);
    // Pagesize keeps the seeded 100, because no save reached the reload.
    EXPECT_EQ(dm().params.Pagesize, 100);
}

// A workstation file that cannot be written leaves the row, the file and the loaded values
// as they were, and nothing is logged.
TEST_P(ParametersDb, UnwritableIniSavesNothing)
{
    const ParameterForm base = loadedForm();
    const QString row = rowSnapshot();
    const QString file = fileText(iniPath());
    ParameterForm f = base;
    f.Pagesize = QStringLiteral("30");
    f.收银台编号 = QStringLiteral("009");
    OpResult r;
    {
        // The lock is scoped so that the folder's mode and flag are restored before the checks
        // below and before the second save.
        ReadOnlyFolder lock(QFileInfo(iniPath()).absolutePath());
        // GTEST_SKIP returns from the test body, and the destructor still restores the folder.
        if (!lock.ok())
            GTEST_SKIP() << "cannot make the folder read-only here";
        // Only the folder is locked; the INI file's own mode is left unchanged.
        r = SaveParameters(dm(), f);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("系统参数没有保存："))) << r.message.toStdString();
    EXPECT_EQ(rowSnapshot(), row);
    EXPECT_EQ(fileText(iniPath()), file);
    EXPECT_EQ(dm().params.Pagesize, 100);
    EXPECT_EQ(logCount(QStringLiteral("修改[系统参数]")), 0);

    // Once the file can be written, the same save goes through whole.
    ASSERT_TRUE(SaveParameters(dm(), f).ok);
    EXPECT_EQ(dm().params.Pagesize, 30);
    EXPECT_EQ(ini(QStringLiteral("收银台"), QStringLiteral("编号")), QStringLiteral("009"));
}

TEST_P(ParametersDb, ShopInfoSave)
{
    LoadParameters(dm());
    struct Case { const char *number; const char *name; const char *message; const char *field; };
    // A shop number or name that is blank after trimming is refused, and the result points at that
    // field.
    const Case refusals[] = {
        {"", "店", "店铺编号不能为空,请您重新输入", "店铺编号"},
        {"   ", "店", "店铺编号不能为空,请您重新输入", "店铺编号"},
        {"0009", " ", "店铺名称不能为空,请您重新输入", "店铺名称"},
    };
    const QString row = rowSnapshot();
    for (const Case &c : refusals) {
        ShopInfo s = LoadShopInfo(dm());
        s.店铺编号 = QString::fromUtf8(c.number);
        s.店铺名称 = QString::fromUtf8(c.name);
        const OpResult r = SaveShopInfo(dm(), s);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromUtf8(c.field));
    }
    EXPECT_EQ(rowSnapshot(), row);

    ShopInfo s = LoadShopInfo(dm());
    EXPECT_EQ(s.店铺名称, QStringLiteral("维拓会员店"));
    // The padded number and name are trimmed on save, while the phone, postcode and note are kept
    // as typed, including the note's line break.
    s.店铺编号 = QStringLiteral(" 0009 ");
    s.店铺名称 = QStringLiteral(" 东街'店 ");
    s.联系电话 = QStringLiteral("010-12345678");
    s.邮编 = QStringLiteral("100000");
    s.备注 = QStringLiteral("第一行\n第二行");
    const OpResult r = SaveShopInfo(dm(), s);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("修改完成"));
    // SaveShopInfo updates the number and name in dm().params straight away.
    EXPECT_EQ(dm().params.店铺编号, QStringLiteral("0009"));
    EXPECT_EQ(dm().params.店铺名称, QStringLiteral("东街'店"));
    const ShopInfo stored = LoadShopInfo(dm());
    EXPECT_EQ(stored.店铺名称, QStringLiteral("东街'店"));
    EXPECT_EQ(stored.联系电话, QStringLiteral("010-12345678"));
    EXPECT_EQ(stored.备注, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(logCount(QStringLiteral("修改店铺信息")), 1);
    // the business parameters are not touched
    LoadParameters(dm());
    EXPECT_EQ(dm().params.Pagesize, 100);
    EXPECT_EQ(dm().params.店铺编号, QStringLiteral("0009"));

    dm().CurrentRights.flags[QStringLiteral("店铺信息设置")] = false;
    // The rights check applies even to a form that has just been saved successfully.
    EXPECT_EQ(SaveShopInfo(dm(), s).message, QStringLiteral("您没有这个权限!"));
}

// Registers the parameterized ParametersDb tests through the support header's macro.
VT_INSTANTIATE_DB_TEST(ParametersDb);
