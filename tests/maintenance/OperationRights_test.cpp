// Every operation that changes data or writes files checks the operator's rights itself:
// called straight, as another program or a window that forgot its check would, it refuses
// with the program's message and changes nothing unless every right it needs is on.
#include "LedgerPostings.h"
#include "accounts/Cancellation.h"
#include "accounts/CountTopUp.h"
#include "accounts/Deposits.h"
#include "accounts/PointsGift.h"
#include "accounts/TopUp.h"
#include "app/Backup.h"
#include "app/Dictionary.h"
#include "app/Operators.h"
#include "app/RightCheck.h"
#include "app/ParameterStore.h"
#include "framework/ExcelImport.h"
#include "maintenance/Exchange.h"
#include "maintenance/Ledger.h"
#include "maintenance/Mail.h"
#include "maintenance/Maintenance.h"
#include "funds/DailyIo.h"
#include "members/CardStatus.h"
#include "members/Dictionaries.h"
#include "members/MemberPhoto.h"
#include "members/MemberRules.h"
#include "members/Members.h"
#include "sales/ParkedTickets.h"
#include "stock/Goods.h"
#include "stock/GoodsClasses.h"
#include "stock/StockDocuments.h"
#include "support/TableDigests.h"
#include "support/TestDb.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace vt;

namespace {

// Converts a UTF-8 literal to QString. Every Chinese table, column and value name in this file is
// passed through it.
QString S(const char *s) { return QString::fromUtf8(s); }

// A database fixture run as a TEST_P for each parameter that VT_INSTANTIATE_DB_TEST supplies.
// SetUp leaves the admin logged in and the ledger seeded, plus the members, rights type, operator,
// photo file, backup and workbook that the rows of the rights table act on.
class RightsDb : public test::DbTest {
public:
    // The table's rows reach the fixture through a reference.
    using DbTest::db;
    using DbTest::dm;
    using DbTest::m_module;

protected:
    // The steps run as the logged-in administrator. Several of them (goods class, dictionary
    // entry, rights type, operator, backup) are operations that this test shows refuse without
    // rights, so the login must come first.
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        test::ledgerParameters(dm());
        test::seedLedger(dm());
        // D and E are active stored-value members with every amount at zero. D is the target of
        // card loss and deletion, E of cancellation and recovery with zero amounts.
        for (const char *no : {"D", "E"})
            db().run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,卡内次数,积分,办卡押金) "
                                    "VALUES (?,?,?,?,'普通',?,0,0,0,0)"),
                     {S(no), S("K") + S(no), S("会员") + S(no), kCardStored, kStatusActive});
        // Gives A 100 points so that the points-gift row, which gives away 10, has points to
        // spend.
        db().run(QStringLiteral("UPDATE 会员档案 SET 积分=100 WHERE 编号='A'"));
        // The goods row sets 类型 to 食品, and the daily-income row uses the 房租 entry, so both must
        // exist beforehand.
        ASSERT_TRUE(SaveGoodsClass(dm(), 0, kAttrGoods, S("食品")).ok);
        ASSERT_TRUE(SaveDictionaryEntry(dm(), DailyIoTypeDictionary(), 0, S("房租")).ok);
        memberA = db().scalar(QStringLiteral("SELECT ID FROM 会员档案 WHERE 编号='A'")).toLongLong();

        // id receives the new row's ID from each Save call in turn. It is copied out before it is
        // reused.
        int id = 0;
        // The 收银 rights type is saved with an empty rights map. The "every right to a type" row
        // later rewrites it by cashierType, and the cashier operator of this type is the one the
        // "delete operator" row removes.
        ASSERT_TRUE(SaveRightsType(dm(), 0, S("收银"), {}, true, &id).ok);
        cashierType = id;
        ASSERT_TRUE(SaveOperator(dm(), {0, QString(), S("收银员"), S("收银")}, true, S("1"), &id).ok);
        cashier = id;
        // Puts a file that begins with the PNG signature into Images/. It is the editor's own copy
        // that the photo-path row and the second test point at.
        QFile photo(dm().folder().imagesDir() + S("MEM0001A.png"));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("\x89PNG\r\n\x1A\n");
        photo.close();
        // The backup is taken after all setup data exists. The last row, "restore", therefore
        // brings the database back to this state.
        backup = m_module->scratch.folder() + S("/restore.vtbak");
        ASSERT_TRUE(BackupData(dm(), backup).ok);
        workbook = m_module->scratch.folder() + S("/import.xlsx");
        writeWorkbook();
    }

public:
    // Two sheets: members (编号, 卡号, 姓名) and goods (编号, 条形码, 辅助条码, 名称, 进货价).
    void writeWorkbook()
    {
        // QFile::encodeName turns the path into the local 8-bit file name that the C library
        // expects.
        lxw_workbook *wb = workbook_new(QFile::encodeName(workbook).constData());
        // Each list is a header row followed by one data row of the same width. The members list
        // has 6 cells, so width is 3. The goods list has 8 cells, so width is 4, and X1, 691, 692,
        // 导入商品 fall under 编号, 条形码, 辅助条码, 名称.
        const QList<QStringList> sheets{{S("编号"), S("卡号"), S("姓名"), S("X1"), S("KX1"), S("导入会员")},
                                        {S("编号"), S("条形码"), S("辅助条码"), S("名称"), S("X1"), S("691"), S("692"), S("导入商品")}};
        const char *names[] = {"members", "goods"};
        for (int i = 0; i < 2; ++i) {
            lxw_worksheet *ws = workbook_add_worksheet(wb, names[i]);
            const QStringList &cells = sheets.at(i);
            const int width = cells.size() / 2;
            // Cell c goes to row c / width, column c % width. For goods, c = 5 gives row 1, column
            // 1, which places 691 under 条形码.
            for (int c = 0; c < cells.size(); ++c)
                worksheet_write_string(ws, c / width, c % width, cells.at(c).toUtf8().constData(), nullptr);
        }
        // workbook_close writes the file. A failed ASSERT here only returns from this void
        // function, and SetUp goes on.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }

    // Imports one sheet, matching rows on 编号. It folds ExcelImportResult into an OpResult so that
    // every row of the table returns the same type.
    OpResult import(const ExcelImportSettings &s, const char *sheet)
    {
        ExcelImportRequest r;
        r.fileName = workbook;
        r.sheet = S(sheet);
        r.keyFields = {S("编号")};
        const ExcelImportResult res = ImportFromExcel(db(), s, r);
        return res.ok ? OpResult::success() : OpResult::fail(res.message);
    }

    // A sale of one G1 to member A, its line entered as the till's switches make it.
    enum class Line { Priced, Gift, TypedPrice, TypedRate };
    // The checks inside use EXPECT rather than ASSERT, because gtest's ASSERT can only return from
    // a void function. A failed step is recorded and the ticket is still returned.
    SaleTicket ticket(Line how)
    {
        SaleTicket t;
        t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo), QDateTime::currentDateTime(), dm().TillNo,
                dm().CurrentOperatorName);
        EXPECT_TRUE(t.setMember(test::ledgerMember(dm(), S("A"))).ok);
        const GoodsItem g = *LoadGoods(db(), S("G1"));
        // Priced and Gift lines go through addPriced with the gift flag. TypedPrice and TypedRate
        // stage the goods with setPending and then type either the price 9.50 or the rate 90.
        if (how == Line::Priced || how == Line::Gift) {
            EXPECT_TRUE(t.addPriced(TicketRules::from(dm().params), g, Quantity::whole(1), how == Line::Gift, 100).ok);
        } else {
            t.setPending(g, Quantity::whole(1));
            EXPECT_TRUE((how == Line::TypedPrice ? t.enterPrice(S("9.50")) : t.enterRate(S("90"))).ok);
        }
        return t;
    }
    // The settlement is checked first, with the amount paid given as the ticket total's own text.
    // If the check fails, that failure is returned and PostSale is never called.
    OpResult sell(Line how)
    {
        const SaleTicket t = ticket(how);
        Settlement s;
        const OpResult paid = CheckSettlement(dm().params, t.total(), t.member().balance, false, t.total().toString(),
                                              S("0"), QString(), &s);
        return paid ? PostSale(dm(), t, s).status : paid;
    }

    // The table name is spliced into the SQL text, while the number is bound as a parameter.
    qint64 id(const char *table, const char *number)
    {
        return db().scalar(QStringLiteral("SELECT ID FROM %1 WHERE 编号=?").arg(S(table)), {S(number)}).toLongLong();
    }

    // The rights on, every other right off.
    void only(const QStringList &rights)
    {
        // Clears the rights, then writes every right column explicitly as true or false. A right
        // left out of the list is therefore off rather than merely absent.
        dm().CurrentRights = OperatorRights{};
        for (const QString &c : schema::rightColumns())
            dm().CurrentRights.flags.insert(c, rights.contains(c));
    }

    // Name, size and content digest of every file under the data folder and the scratch folder
    // outside the database itself.
    QMap<QString, QByteArray> files()
    {
        // Each file is hashed with SHA-1, including hidden files and files in subfolders. Any path
        // containing /test.db is skipped, which also drops that database's side files; tables are
        // compared separately through tableDigests. A file that cannot be read is still listed,
        // under a marker value.
        QMap<QString, QByteArray> out;
        QDirIterator it(m_module->scratch.folder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.contains(S("/test.db")))
                continue;
            QFile file(f);
            out.insert(f, file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                                         : QByteArray("unreadable"));
        }
        return out;
    }

    // entry and newType are written by one row and read by a later one: the ID-document save, then
    // its deletion; add rights type, then delete rights type. The rows must therefore keep this
    // order.
    qint64 memberA = 0, entry = 0;
    int cashierType = 0, cashier = 0, newType = 0;
    QString backup, workbook;
};

// One row of the rights table: a label for SCOPED_TRACE, the rights to withhold one at a time, and
// the call to make.
struct Guarded {
    const char *what;
    QStringList rights;                        // every right it needs
    std::function<OpResult(RightsDb &)> run;   // with valid input: succeeds once its rights are on
};

} // namespace

// Each operation without one of its rights: the no-right message, no table, setting or file
// touched; with exactly its rights: done.
TEST_P(RightsDb, EveryChangingOperationChecksItsOwnRights)
{
    const QString admins = kOperatorsRight, types = kRightsTypesRight, maintain = kMaintainRight;
    const QString sale = kSaleRight;
    // Rows run in order against one database, and each successful row's changes remain for the
    // rows after it. Examples: card loss comes before D is deleted, and cancellation of E comes
    // before its recovery.
    const QList<Guarded> table{
        {"operator password", {admins}, [](RightsDb &t) { return SetOperatorPassword(t.dm(), S("收银员"), S("2")); }},
        {"administrator password", {admins}, [](RightsDb &t) { return SetOperatorPassword(t.dm(), schema::kAdminName, S("x")); }},
        {"add operator", {admins},
         [](RightsDb &t) { return SaveOperator(t.dm(), {0, QString(), S("新管理员"), schema::kAdminRightsType}, true, S("p")); }},
        {"check operator", {admins},
         [](RightsDb &t) { return ValidateOperator(t.dm(), {0, QString(), S("又一个"), S("收银")}, true); }},
        {"delete operator", {admins}, [](RightsDb &t) { return DeleteOperator(t.dm(), t.cashier); }},
        {"add rights type", {types}, [](RightsDb &t) { return SaveRightsType(t.dm(), 0, S("店长"), {}, true, &t.newType); }},
        {"every right to a type", {types},
         [](RightsDb &t) {
             // Sets every right column to true on the existing 收银 type. The false argument, like
             // the 0 ID in the save rows, sets it apart from a new entry.
             QMap<QString, bool> all;
             for (const QString &c : schema::rightColumns())
                 all.insert(c, true);
             return SaveRightsType(t.dm(), t.cashierType, S("收银"), all, false);
         }},
        {"delete rights type", {types}, [](RightsDb &t) { return DeleteRightsType(t.dm(), t.newType); }},
        {"system parameters", {S("系统参数设置")}, [](RightsDb &t) { return SaveParameters(t.dm(), parameterFormFromLoaded(t.dm())); }},
        {"shop information", {S("店铺信息设置")},
         [](RightsDb &t) {
             // Starts from the stored shop information and changes only its number and name.
             ShopInfo s = LoadShopInfo(t.dm());
             s.店铺编号 = S("0001");
             s.店铺名称 = S("本店");
             return SaveShopInfo(t.dm(), s);
         }},
        {"ID document type", {S("证件类型设置")},
         [](RightsDb &t) { return SaveDictionaryEntry(t.dm(), PaperClassDictionary(), 0, S("护照"), &t.entry); }},
        {"ID document type deleted", {S("证件类型设置")},
         [](RightsDb &t) { return DeleteDictionaryEntry(t.dm(), PaperClassDictionary(), t.entry); }},
        {"member", {kMemberWriteRight},
         [](RightsDb &t) {
             // Begins from the defaults for a stored-value card and adds the number, name and
             // level the save needs.
             MemberEdit e;
             e.values = NewMemberDefaults(t.dm(), kCardStored);
             e.values.insert(S("编号"), S("N1"));
             e.values.insert(S("姓名"), S("新会员"));
             e.values.insert(S("级别"), S("普通"));
             return SaveMember(t.dm(), e);
         }},
        {"member photo path", {kMemberWriteRight},
         [](RightsDb &t) { return SetMemberPhotoPath(t.dm(), t.memberA, t.dm().folder().imagesDir() + S("MEM0001A.png")); }},
        {"member import", {kMemberWriteRight}, [](RightsDb &t) { return t.import(MemberImportSettings(t.dm()), "members"); }},
        {"card loss", {S("会员挂失及恢复管理")}, [](RightsDb &t) { return ReportLoss(t.dm(), S("D"), false); }},
        {"member deleted", {kMemberWriteRight}, [](RightsDb &t) { return DeleteMember(t.dm(), t.id("会员档案", "D")); }},
        {"card replacement", {S("会员换卡管理_读写")}, [](RightsDb &t) { return ReplaceCard(t.dm(), {S("B"), S("KB2"), {}}); }},
        {"top-up", {S("会员充值_读写")}, [](RightsDb &t) { return TopUp(t.dm(), {S("B"), S("100"), {}, {}}).status; }},
        {"count top-up", {S("会员充次_读写")},
         [](RightsDb &t) { return CountTopUp(t.dm(), {S("C"), S("5"), {}, {}, S("50"), {}}).status; }},
        {"deposit", {S("会员办卡押金处理_读写")},
         [](RightsDb &t) { return MoveDeposit(t.dm(), {S("B"), false, S("20"), {}}).status; }},
        {"points gift", {S("会员积分送礼_读写")},
         [](RightsDb &t) { return GivePointsGift(t.dm(), {S("A"), S("10"), {}, {}}).status; }},
        {"cancellation", {S("会员注销管理_读写")}, [](RightsDb &t) { return CancelMember(t.dm(), {S("E"), S("0"), S("0")}); }},
        {"recovery", {S("会员注销管理_读写")}, [](RightsDb &t) { return RecoverMember(t.dm(), {S("E"), S("0"), S("0")}); }},
        {"goods", {kGoodsWriteRight, kPurchasePriceRight},
         [](RightsDb &t) {
             // Needs the goods class 食品 made in SetUp. Besides the goods write right, saving the
             // goods also needs the purchase-price right.
             GoodsEdit e;
             e.values = NewGoodsDefaults(t.dm(), kAttrGoods);
             e.values[S("编号")] = S("N1");
             e.values[S("名称")] = S("新商品");
             e.values[S("条形码")] = S("6900");
             e.values[S("类型")] = S("食品");
             e.values[S("零售价")] = S("3");
             return SaveGoods(t.dm(), e);
         }},
        {"goods import", {kGoodsWriteRight, kPurchasePriceRight},
         [](RightsDb &t) { return t.import(GoodsImportSettings(t.dm()), "goods"); }},
        {"goods pinyin", {kGoodsWriteRight}, [](RightsDb &t) { return FillMissingGoodsPinyin(t.dm()); }},
        {"goods cancelled", {kGoodsWriteRight},
         [](RightsDb &t) { return SetGoodsCancelled(t.dm(), {t.id("商品档案", "S1")}, true); }},
        {"goods class", {kGoodsClassRight}, [](RightsDb &t) { return SaveGoodsClass(t.dm(), 0, kAttrGoods, S("饮料")); }},
        {"stock in", {kInOutWriteRight},
         [](RightsDb &t) {
             // Posts a stock-in of 2 × G1 at 4 from 供应商甲.
             InOutLine l;
             l.supplier = S("供应商甲");
             l.goodsNumber = S("G1");
             l.quantity = S("2");
             l.price = S("4");
             return PostInOutLine(t.dm(), l);
         }},
        {"damage", {kDamageWriteRight}, [](RightsDb &t) { return PostDamage(t.dm(), {S("G1"), S("1"), {}}); }},
        {"stocktaking", {kCountWriteRight}, [](RightsDb &t) { return PostCount(t.dm(), {S("G1"), S("20"), {}}); }},
        {"daily income", {kDailyIoRight},
         [](RightsDb &t) {
             // The type 房租 comes from the dictionary entry made in SetUp, and the date is today's,
             // in ISO form.
             return SaveDailyIo(t.dm(), {0, QDate::currentDate().toString(Qt::ISODate), S("房租"), S("100"), {}, S("张三")});
         }},
        {"sale", {sale}, [](RightsDb &t) { return t.sell(Line::Priced); }},
        {"sale with a gift line", {sale, kSaleGiftRight}, [](RightsDb &t) { return t.sell(Line::Gift); }},
        {"sale at a typed price", {sale, kSalePriceRight}, [](RightsDb &t) { return t.sell(Line::TypedPrice); }},
        {"sale at a typed rate", {sale, kSaleRateRight}, [](RightsDb &t) { return t.sell(Line::TypedRate); }},
        {"parked at a typed price", {sale, kSalePriceRight},
         [](RightsDb &t) {
             // Parking a ticket that has a typed price needs the price right, just as a sale does.
             QString number;
             return ParkSale(t.dm(), t.ticket(Line::TypedPrice), &number);
         }},
        {"sale return", {sale},
         [](RightsDb &t) { return test::postLedgerReturn(t.dm(), S("A"), S("G1"), S("1"), S("10.10"), S("0")); }},
        {"mail settings", {maintain},
         [](RightsDb &t) {
             return SaveMailSettings(t.dm(), {S("shop@example.com"), S("shop"), S("secret"), S("店"), S("127.0.0.1"), {}});
         }},
        {"mail recipients", {maintain},
         [](RightsDb &t) { return SaveRecipients(t.dm(), {{S("总店"), S("hq@example.com")}}); }},
        {"export path", {maintain}, [](RightsDb &t) { return SaveExportPath(t.dm(), S("/tmp/elsewhere")); }},
        {"backup to a chosen file", {maintain},
         [](RightsDb &t) {
             const BackupResult b = BackupData(t.dm(), t.m_module->scratch.folder() + S("/copy.vtbak"));
             return b.ok ? OpResult::success() : OpResult::fail(b.message);
         }},
        {"exchange export", {maintain},
         [](RightsDb &t) {
             // mkpath runs even on the refused attempts. That does not upset the files check,
             // because files() lists files only and an empty folder adds none.
             ExchangeExportRequest r;
             r.from = r.to = QDate::currentDate();
             r.folder = t.m_module->scratch.folder() + S("/exchange");
             QDir().mkpath(r.folder);
             r.tables = ExchangeTables();
             return ExportExchange(t.dm(), r).status;
         }},
        {"cleanup", {maintain},
         [](RightsDb &t) {
             // Cleans every category, but only over two days in 2000.
             return CleanupData(t.dm(), {QDate(2000, 1, 1), QDate(2000, 1, 2), CleanupCategories()});
         }},
        {"initialization", {maintain}, [](RightsDb &t) { return InitializeData(t.dm(), {S("日常收支信息")}); }},
        {"stock cleared", {kGoodsWriteRight}, [](RightsDb &t) { return ClearGoodsStock(t.dm()); }},
        {"day totals rebuild", {maintain},
         [](RightsDb &t) {
             // RebuildDayTotals reports failure as error text; empty text counts as success.
             const QString e = RebuildDayTotals(t.dm());
             return e.isEmpty() ? OpResult::success() : OpResult::fail(e);
         }},
        {"restore", {maintain},
         [](RightsDb &t) {
             // Restores the backup taken in SetUp.
             const RestoreResult r = restoreDatabase(t.dm(), t.backup);
             return r.ok ? OpResult::success() : OpResult::fail(r.message);
         }},
    };

    // For each needed right, every other right of the row is turned on and that one is withheld.
    // For a row with a single right, the list is empty, so all rights are off. Tables and files
    // are captured just before the call and must be unchanged after the refusal.
    for (const Guarded &g : table) {
        SCOPED_TRACE(g.what);
        for (const QString &missing : g.rights) {
            QStringList some = g.rights;
            some.removeAll(missing);
            only(some);
            const auto tables = test::tableDigests(db());
            const auto before = files();
            const OpResult r = g.run(*this);
            EXPECT_FALSE(r.ok) << "without " << missing.toStdString();
            EXPECT_EQ(r.message, kMsgNoRight);
            EXPECT_EQ(test::tableDigests(db()), tables) << "without " << missing.toStdString();
            EXPECT_EQ(files(), before) << "without " << missing.toStdString();
        }
        // Running with exactly the listed rights and nothing else shows that the row needs no
        // right beyond them.
        only(g.rights);
        const OpResult r = g.run(*this);
        EXPECT_TRUE(r.ok) << r.message.toStdString();
    }
}

// With the member right, a photo path is only ever the editor's own copy in Images/: any
// other file, a path climbing out of it or a link inside it leading elsewhere is refused.
TEST_P(RightsDb, MemberPhotoPathStaysInsideImages)
{
    only({kMemberWriteRight});
    const QString images = dm().folder().imagesDir();
    // Creates a symbolic link inside Images/ that leads outside it, for the last case below.
    ASSERT_TRUE(QFile::link(S("/etc/passwd"), images + S("link.png")));
    // The cases are an absolute path outside, a path that climbs out with .., a subfolder, a bare
    // file name with no folder, and the link.
    for (const QString &path : {S("/etc/shadow"), images + S("../vtsystem.vt"), images + S("sub/x.png"), S("MEM0001A.png"),
                                images + S("link.png")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(SetMemberPhotoPath(dm(), memberA, path).message, kMsgPhotoOutside);
        // The same path is sent through a full member save, starting from A's stored values, so
        // that the editor's save path refuses it as well.
        MemberEdit e;
        e.id = memberA;
        e.values = LoadMember(db(), memberA);
        e.oldNumber = S("A");
        e.oldCard = S("KA");
        e.oldName = S("会员A");
        e.values.insert(S("照片"), path);
        EXPECT_EQ(SaveMember(dm(), e).message, kMsgPhotoOutside);
    }
    // After all ten refusals, A's 照片 is still empty.
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT 照片 FROM 会员档案 WHERE ID=?"), {memberA}).toString().isEmpty());
    // An existing file directly in Images/ is accepted, and an empty path is accepted too.
    EXPECT_TRUE(SetMemberPhotoPath(dm(), memberA, images + S("MEM0001A.png")).ok);
    EXPECT_TRUE(SetMemberPhotoPath(dm(), memberA, QString()).ok);
}

// Runs every TEST_P of RightsDb for each parameter this macro supplies.
VT_INSTANTIATE_DB_TEST(RightsDb);
