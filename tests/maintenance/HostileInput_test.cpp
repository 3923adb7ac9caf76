// Hostile texts and numbers through every operation that takes typed or scanned input:
// each is stored exactly or refused with the program's own message, never a database
// error or a crash, and nothing outside the operation changes.
#include "LedgerPostings.h"
#include "accounts/Cancellation.h"
#include "accounts/CountTopUp.h"
#include "accounts/Deposits.h"
#include "accounts/MonthlyPackages.h"
#include "accounts/PointsGift.h"
#include "accounts/TopUp.h"
#include "sales/PostReturn.h"
#include "sales/PostSale.h"
#include "sales/SaleTicket.h"
#include "stock/StockDocuments.h"
#include "app/Dictionary.h"
#include "app/Operators.h"
#include "app/ParameterStore.h"
#include "framework/Dialect.h"
#include "framework/ExcelImport.h"
#include "framework/QueryCondition.h"
#include "framework/TextHelpers.h"
#include "framework/Schema.h"
#include "funds/DailyIo.h"
#include "maintenance/Ledger.h"
#include "members/CardStatus.h"
#include "members/Dictionaries.h"
#include "members/Levels.h"
#include "members/MemberPick.h"
#include "members/MemberRules.h"
#include "members/Members.h"
#include "stock/Goods.h"
#include "stock/GoodsClasses.h"
#include "stock/GoodsDictionaries.h"
#include "stock/GoodsLookup.h"
#include "support/TableDigests.h"
#include "support/TestDb.h"
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace vt;

namespace {

// Turns a UTF-8 literal into a QString. Every Chinese table name, column name and hostile text in
// these tests goes through it, so multibyte characters reach Qt intact instead of being read as
// Latin-1.
QString S(const char *s) { return QString::fromUtf8(s); }

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
// Builds the 255- and 256-character Chinese texts, the 10000-character text and the 300 nines.
QString repeated(const QString &piece, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// One hostile input. The label goes into SCOPED_TRACE, so a failure names the case instead of
// printing a 10000-character or invisible text.
struct Hostile {
    const char *label;
    QString text;
};

// What a cashier can type, paste or scan into a text field.
QList<Hostile> hostileTexts()
{
    // Split literals such as "a\x01" "b" stop the hex escape from swallowing the b, because \x
    // takes every hex digit after it. The NUL and lone-surrogate texts are built from QChar,
    // because a C string ends at its NUL and UTF-8 cannot encode an unpaired surrogate.
    return {
        {"quote", S("O'Brien")},
        {"double quote", S("\"x\"")},
        {"backtick", S("`x`")},
        {"percent", S("%")},
        {"underscore", S("_")},
        {"backslash", S("a\\b\\")},
        {"comment", S("x--")},
        {"semicolon", S("x;")},
        {"or 1=1", S("' or 1=1 --")},
        {"drop", S("x'); DROP TABLE 会员档案; --")},
        {"NUL", QString(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"))},
        {"tab", S("a\tb")},
        {"CR", S("a\rb")},
        {"LF", S("a\nb")},
        {"SOH", S("a\x01" "b")},
        {"DEL", S("a\x7f" "b")},
        {"bad UTF-8", QString::fromUtf8("a\xff\xfe\xc3(b")},
        {"RTL mark", S("\u202Eabc")},
        {"zero width", S("a\u200Bb\uFEFF")},
        {"emoji", S("会员😀")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")},
        {"255", repeated(S("长"), 255)},
        {"256", repeated(S("长"), 256)},
        {"10000", repeated(S("x"), 10000)},
        {"1e308", S("1e308")},
        {"NaN", S("NaN")},
        {"-0", S("-0")},
        {"full-width", S("１２３")},
        {"spaces", S(" 12 ")},
    };
}

// What can be typed into an amount or a quantity field.
QStringList hostileNumbers()
{
    // Exponents, NaN and infinity spellings, signed zero, hex, digit grouping, full-width and
    // Arabic-Indic digits, surrounding blanks, more decimals than cents hold, SQL fragments, and
    // embedded NUL, tab and invisible marks. It also has 300 nines, a 20-digit value beyond the
    // 64-bit range (about 9.22e18), explicit signs and an empty field.
    return {S("1e308"), S("-1e308"), S("NaN"), S("nan"), S("inf"), S("-inf"), S("-0"), S("0x10"), S("1,000"),
            S("１２３"), S("٣"), S(" 12 "), S("12.345"), S("'"), S("1;"), S("1--"), S("%"), S("1' or 1=1 --"),
            QString(QStringLiteral("1") + QChar(u'\0') + QStringLiteral("2")), S("1\t2"), S("\u202E12"),
            S("1\u200B2"), repeated(S("9"), 300), S("99999999999999999999"), S("-5"), S("+5"), S("")};
}

// A refusal in the program's words: Chinese, no database or driver text.
::testing::AssertionResult ownRefusal(const OpResult &r)
{
    // Callers pass only results they expect to be refusals, so an accepted result fails the check.
    if (r.ok)
        return ::testing::AssertionFailure() << "accepted";
    // Substrings that would betray database or driver text reaching the user. QString::contains is
    // case-sensitive by default, which is why several spellings of the same word are listed.
    static const char *foreign[] = {"SQL", "sql", "syntax", "ERROR", "Error", "error", "QPSQL", "QSQLITE", "invalid",
                                    "constraint", "UNIQUE", "column", "Unable", "unable", "relation", "encoding"};
    for (const char *f : foreign)
        if (r.message.contains(QLatin1String(f)))
            return ::testing::AssertionFailure() << "driver text: " << r.message.toStdString();
    // The message must hold at least one character from U+4E00 to U+9FFF. A message of only ASCII,
    // digits or punctuation counts as foreign even without any listed word.
    bool chinese = false;
    for (const QChar c : r.message)
        chinese = chinese || (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
    if (!chinese)
        return ::testing::AssertionFailure() << "not our message: " << r.message.toStdString();
    return ::testing::AssertionSuccess();
}

// Stored exactly as typed, or trimmed of the blanks around it as every form does.
::testing::AssertionResult storedAs(const QVariant &stored, const QString &typed)
{
    // A null QVariant reads as an empty string, so a missing row passes only when the typed text
    // is empty or all blanks.
    const QString s = stored.toString();
    // QString::trimmed drops whitespace at both ends, including tab, CR and LF. For example, " 12
    // " stored as "12" passes, but "a\tb" must come back with its inner tab.
    if (s == typed || s == typed.trimmed())
        return ::testing::AssertionSuccess();
    // Both strings are cut to 60 characters so that the long cases keep the failure output
    // readable.
    return ::testing::AssertionFailure() << "stored " << s.left(60).toStdString() << " for " << typed.left(60).toStdString();
}

// The shape of a number every amount and quantity field takes: ASCII digits, one point,
// a leading minus; no exponent, no grouping, no other digits or invisible characters.
bool plainNumber(const QString &typed)
{
    // Compiled once for all calls. Anchored at both ends and run on the trimmed text, so " 12 ",
    // "-0" and "12.345" match. "+5", "1e308", "0x10", "1,000" and "١٢٣" do not, because [0-9]
    // covers ASCII digits only.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return re.match(typed.trimmed()).hasMatch();
}

// TEST_P fixture: each test below runs once for every database that the instantiation macro at the
// end of the file supplies.
class HostileDb : public test::DbTest {
protected:
    // Each test starts from the DbTest database with the administrator logged in, the ledger
    // parameters and seed data in place, and the goods class every goods entry below uses.
    void SetUp() override
    {
        DbTest::SetUp();
        // ASSERT_TRUE inside SetUp ends the test before its body if login fails, so no test runs
        // without an operator in dm().
        ASSERT_TRUE(Login(dm(), schema::kAdminName, QString()).ok);
        test::ledgerParameters(dm());
        test::seedLedger(dm());
        // The goods test and the Excel goods importer name this class, so it must exist before
        // them.
        ASSERT_TRUE(SaveGoodsClass(dm(), 0, kAttrGoods, S("食品")).ok);
    }

    // A digest of every table but the log, per table.
    QMap<QString, QByteArray> snapshot()
    {
        // Per-table digests over the whole database. The log table is removed so that a logged
        // attempt, refused or not, never counts as a change.
        QMap<QString, QByteArray> out = test::tableDigests(db());
        out.remove(S("操作日志"));
        return out;
    }

    // Runs one operation on one input: it must return normally, and on success only the
    // tables it owns may change; a refusal changes nothing. The books balance after it.
    OpResult guarded(const QString &what, const QStringList &owned, const std::function<OpResult()> &op)
    {
        // The digest is taken before the operation so that any table write, including a partial
        // one left by a refusal, shows up in the comparison.
        const auto before = snapshot();
        OpResult r;
        // Only std::exception is caught. A throw is recorded as a failure and returns early with a
        // plain result, which skips the table comparison and the message check.
        try {
            r = op();
        } catch (const std::exception &e) {
            ADD_FAILURE() << what.toStdString() << " threw: " << e.what();
            return OpResult::fail(S("threw"));
        }
        const auto after = snapshot();
        // Only tables present before the operation are compared. A table is allowed to differ only
        // when the operation succeeded and the caller listed it as owned; after a refusal every
        // table must be identical.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const bool mayChange = r.ok && owned.contains(it.key());
            if (!mayChange)
                EXPECT_EQ(it.value(), after.value(it.key())) << what.toStdString() << " changed " << it.key().toStdString()
                                                             << (r.ok ? "" : " while refusing");
        }
        // A refusal must also read as the program's own Chinese message, not driver text.
        if (!r.ok)
            EXPECT_TRUE(ownRefusal(r)) << what.toStdString();
        return r;
    }

    void expectBalanced()
    {
        // CheckLedger re-derives the books from the whole database; its report text is printed
        // when they do not balance.
        const LedgerReport report = CheckLedger(db());
        EXPECT_TRUE(report.balanced()) << report.text().toStdString();
    }

    // Shorthand for a single-value query with positional "?" binds; hostile values are bound here,
    // never pasted into the SQL.
    QVariant value(const QString &sql, const QVariantList &binds = {}) { return db().scalar(sql, binds); }
};

} // namespace

// Member archive: every hostile text as a name and an address is stored exactly or
// refused; a stored one is found again, and only it, by the pick list and by number.
TEST_P(HostileDb, MemberTextsAreStoredExactlyOrRefusedAndFoundLiterally)
{
    // The write right is granted in memory so that a missing right can never be the cause of a
    // refusal; any refusal then comes from the input.
    dm().CurrentRights.flags[kMemberWriteRight] = true;
    int serial = 0;
    const QStringList owned{S("会员档案")};
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        // Each text gets its own H number and K card, so a duplicate number or card never causes a
        // refusal. The later FindMember check relies on the H prefix.
        const QString number = QStringLiteral("H%1").arg(++serial);
        MemberEdit e;
        // The defaults fill every other column for a stored-value card, so the only unusual values
        // are the three text fields.
        e.values = NewMemberDefaults(dm(), kCardStored);
        e.values.insert(S("编号"), number);
        e.values.insert(S("卡号"), QStringLiteral("K%1").arg(serial));
        e.values.insert(S("级别"), S("普通"));
        e.values.insert(S("姓名"), h.text);
        e.values.insert(S("住址"), h.text);
        e.values.insert(S("备注"), h.text);
        qint64 id = 0;
        // Adding a member may change only the member table; a refusal must change nothing.
        const OpResult r = guarded(S("member add"), owned, [&] { return SaveMember(dm(), e, &id); });
        // Refused texts skip the read-back; guarded has already checked that the refusal was the
        // program's own.
        if (!r.ok)
            continue;
        const MemberRow row = LoadMember(db(), id);
        EXPECT_TRUE(storedAs(row.value(S("姓名")), h.text));
        EXPECT_TRUE(storedAs(row.value(S("住址")), h.text));
        // The pick list finds the name as typed, as plain characters.
        if (!h.text.trimmed().isEmpty()) {
            // The empty first argument leaves that filter unset, and the text is the typed search.
            // The last column of each returned row is the member ID, which the loops below read
            // with v.last().
            MemberPickQuery pick(db(), QString(), h.text);
            const auto page = pick.firstPage(50);
            bool found = false;
            for (const QVariantList &v : page.rows)
                found = found || v.last().toLongLong() == id;
            EXPECT_TRUE(found);
            // Every picked row must contain the trimmed text in its name, number or card. A "%" or
            // "_" acting as a wildcard would pull in members that fail this check.
            for (const QVariantList &v : page.rows) {
                const MemberRow m = LoadMember(db(), v.last().toLongLong());
                const QString t = h.text.trimmed();
                EXPECT_TRUE(m.value(S("姓名")).toString().contains(t, Qt::CaseInsensitive)
                            || m.value(S("编号")).toString().contains(t, Qt::CaseInsensitive)
                            || m.value(S("卡号")).toString().contains(t, Qt::CaseInsensitive))
                    << "picked " << m.value(S("编号")).toString().toStdString();
            }
        }
        // Renaming the member back carries through, renaming to the text again is a no-op.
        MemberEdit edit;
        // The edit starts from the loaded row and carries the stored number, card and name as the
        // old values, so only the name differs.
        edit.id = id;
        edit.values = row;
        edit.oldNumber = number;
        edit.oldCard = row.value(S("卡号")).toString();
        edit.oldName = row.value(S("姓名")).toString();
        // The prefix makes the new name differ from the stored one and adds two characters. A text
        // that only just fit may now be refused, which is accepted as long as guarded finds the
        // refusal is the program's own.
        edit.values.insert(S("姓名"), S("改名") + h.text);
        const OpResult renamed = guarded(S("member edit"), owned, [&] { return SaveMember(dm(), edit); });
        if (renamed.ok)
            EXPECT_TRUE(storedAs(LoadMember(db(), id).value(S("姓名")), S("改名") + h.text));
    }
    // Finding a member by a hostile text finds none of the seeded ones and throws nothing.
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        // Only std::exception is caught; anything else would end the test run.
        try {
            const MemberRow m = FindMember(db(), h.text);
            if (!m.isEmpty())
                EXPECT_TRUE(m.value(S("编号")).toString().startsWith(QLatin1Char('H')));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "FindMember threw: " << e.what();
        }
    }
    expectBalanced();
}

// Goods archive and the goods lookup: names and barcodes as hostile texts; prices and
// stock as hostile numbers.
TEST_P(HostileDb, GoodsTextsAndNumbersAreStoredExactlyOrRefused)
{
    int serial = 0;
    const QStringList owned{S("商品档案")};
    // Builds one goods entry with a fresh HG number, the class created in SetUp and a fixed
    // purchase price of 2, and saves it through guarded. Only the goods table may change.
    auto goods = [&](const QString &name, const QString &barcode, const QString &price, const QString &stock,
                     qint64 *id) {
        GoodsEdit e;
        e.values = NewGoodsDefaults(dm(), kAttrGoods);
        e.values[S("编号")] = QStringLiteral("HG%1").arg(++serial);
        e.values[S("名称")] = name;
        e.values[S("条形码")] = barcode;
        e.values[S("类型")] = S("食品");
        e.values[S("零售价")] = price;
        e.values[S("进货价")] = S("2");
        e.values[S("库存数量")] = stock;
        return guarded(S("goods"), owned, [&] { return SaveGoods(dm(), e, id); });
    };
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        qint64 id = 0;
        // The text goes in as the name and, after a B, as the barcode, with a plain price and zero
        // stock, so only the texts can cause a refusal.
        const OpResult r = goods(h.text, S("B") + h.text, S("3.50"), S("0"), &id);
        if (!r.ok)
            continue;
        const GoodsRow row = LoadGoods(db(), id);
        EXPECT_TRUE(storedAs(row.value(S("名称")), h.text));
        EXPECT_TRUE(storedAs(row.value(S("条形码")), S("B") + h.text));
        // The lookup finds it by its name and by its barcode, as plain characters.
        for (const QString &typed : {h.text, S("B") + h.text}) {
            if (typed.trimmed().isEmpty())
                continue;
            // Up to 200 goods numbers matched by the lookup SQL; the new entry's number must be
            // among them.
            const QStringList found = goodsNumbers(db(), FindGoodsSql(dm(), typed), 200);
            EXPECT_TRUE(found.contains(row.value(S("编号")).toString())) << typed.left(40).toStdString();
            // The pick list shows the same rows.
            const auto page = GoodsPickQuery(db(), FindGoodsSql(dm(), typed)).firstPage(200);
            QStringList picked;
            for (const QVariantList &r : page.rows)
                picked << db().scalar(S("SELECT 编号 FROM 商品档案 WHERE ID=?"), {r.last()}).toString();
            // Compared as sets, so row order and repeats do not matter, only which goods both
            // lists show.
            EXPECT_EQ(QSet<QString>(picked.begin(), picked.end()), QSet<QString>(found.begin(), found.end()));
            for (const QString &no : found) {
                const QString name = db().scalar(S("SELECT 名称 FROM 商品档案 WHERE 编号=?"), {no}).toString();
                const QString pinyin = db().scalar(S("SELECT 拼音简码 FROM 商品档案 WHERE 编号=?"), {no}).toString();
                const QString bar = db().scalar(S("SELECT 条形码 FROM 商品档案 WHERE 编号=?"), {no}).toString();
                const QString t = typed.trimmed();
                // Name and pinyin code may contain the text, while barcode and number must equal
                // it exactly. A wildcard or ignored character would bring in rows that fail all
                // four checks.
                EXPECT_TRUE(name.contains(t, Qt::CaseInsensitive) || pinyin.contains(t, Qt::CaseInsensitive) || bar == t || no == t)
                    << "found " << no.toStdString();
            }
        }
    }
    // Each hostile number is tried once as the price and once as the stock, with the other field
    // plain, so each refusal is tied to a single field.
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        qint64 id = 0;
        // The name uses the serial before goods() increments it, and the 存 entry uses the next
        // one, so every name here is different. The barcode is left empty.
        const OpResult price = goods(S("价") + QString::number(serial), QString(), n, S("0"), &id);
        if (price.ok) {
            // An accepted price must be something Money can read, and the stored value must equal
            // what Money reads. For example, "12.345" must be stored as 12.35.
            const auto typed = Money::parse(n);
            ASSERT_TRUE(typed.has_value()) << "accepted a price Money does not read";
            EXPECT_EQ(Money::fromVariant(value(S("SELECT 零售价 FROM 商品档案 WHERE ID=?"), {id})), *typed);
        }
        const OpResult stock = goods(S("存") + QString::number(serial), QString(), S("1"), n, &id);
        if (stock.ok) {
            bool number = false;
            // EXPECT_EQ on two NaN doubles always fails because NaN never equals itself, so an
            // accepted "NaN" stock fails here as well as through the conversion flag.
            EXPECT_EQ(value(S("SELECT 库存数量 FROM 商品档案 WHERE ID=?"), {id}).toDouble(), n.trimmed().toDouble(&number));
            EXPECT_TRUE(number) << "accepted as stock";
        }
    }
    expectBalanced();
}

// The small tables every form names by text: dictionaries, goods classes, levels,
// operators and rights types, the shop and the receipt texts.
TEST_P(HostileDb, NamesOfDictionariesLevelsOperatorsAndShopAreStoredExactlyOrRefused)
{
    // Each hostile text is tried as an entry name in every member dictionary and in the four
    // dictionaries added here.
    QList<DictionaryKind> kinds = MemberDictionaries();
    kinds << AreaClassDictionary() << PosClassDictionary() << ProviderDictionary() << DailyIoTypeDictionary();
    int serial = 0;
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        for (const DictionaryKind &kind : kinds) {
            SCOPED_TRACE(kind.table.toStdString());
            qint64 id = 0;
            QStringList extra;
            // Each extra column a dictionary declares also receives the hostile text.
            for (int i = 0; i < kind.extraColumns.size(); ++i)
                extra << h.text;
            // OpResult converts to true on success. The query's column and table names come from
            // DictionaryKind; the text reaches it only as the bound ID.
            if (guarded(S("dictionary"), {kind.table}, [&] { return SaveDictionaryEntry(dm(), kind, 0, h.text, &id, extra); }))
                EXPECT_TRUE(storedAs(value(QStringLiteral("SELECT %1 FROM %2 WHERE ID=?").arg(kind.nameColumn, kind.table), {id}),
                                     h.text));
        }
        qint64 id = 0;
        // A new goods class may also write the category discount table, so both tables are owned.
        if (guarded(S("goods class"), {S("商品类型"), S("销售分类打折信息")},
                    [&] { return SaveGoodsClass(dm(), 0, kAttrGoods, h.text, &id); }))
            EXPECT_TRUE(storedAs(value(S("SELECT 类型名称 FROM 商品类型 WHERE ID=?"), {id}), h.text));
        ++serial;
        // The bounds grow with the serial: serial 1 gives 1000010 to 1000015 and serial 2 gives
        // 1000020 to 1000025. These ranges never overlap, so only the name can cause a refusal.
        // The rate is a plain 90.
        const LevelEdit level{0, h.text, QString::number(1000000 + serial * 10), QString::number(1000005 + serial * 10),
                              S("90"), QString()};
        if (guarded(S("level"), {S("会员级别")}, [&] { return SaveLevel(dm(), level, &id); }))
            EXPECT_TRUE(storedAs(value(S("SELECT 级别名称 FROM 会员级别 WHERE ID=?"), {id}), h.text));
        // One ID variable serves both the operator and the rights type; each read-back uses the ID
        // just written.
        int opId = 0;
        const OperatorInput op{0, QString(), h.text, schema::kAdminRightsType};
        if (guarded(S("operator"), {S("管理员档案")}, [&] { return SaveOperator(dm(), op, true, QString(), &opId); }))
            EXPECT_TRUE(storedAs(value(S("SELECT 姓名 FROM 管理员档案 WHERE ID=?"), {opId}), h.text));
        if (guarded(S("rights type"), {S("操作权限")}, [&] { return SaveRightsType(dm(), 0, h.text, {}, true, &opId); }))
            EXPECT_TRUE(storedAs(value(S("SELECT 类型名称 FROM 操作权限 WHERE ID=?"), {opId}), h.text));
        // Name, address and remark all take the text; the shop info lives in the parameter table,
        // the only one owned.
        ShopInfo shop = LoadShopInfo(dm());
        shop.店铺名称 = h.text;
        shop.所在地址 = h.text;
        shop.备注 = h.text;
        if (guarded(S("shop"), {S("系统参数")}, [&] { return SaveShopInfo(dm(), shop); })) {
            // Reloaded from the database rather than read from the edited struct, so the stored
            // value is what gets checked.
            EXPECT_TRUE(storedAs(LoadShopInfo(dm()).店铺名称, h.text));
            EXPECT_TRUE(storedAs(LoadShopInfo(dm()).备注, h.text));
        }
        // The form starts from the loaded parameters, so only the two receipt texts differ. The
        // check reads dm().params, so it passes only if saving also refreshes the loaded
        // parameters.
        ParameterForm form = parameterFormFromLoaded(dm());
        form.小票标题1 = h.text;
        form.小票脚注1 = h.text;
        if (guarded(S("receipt texts"), {S("系统参数")}, [&] { return SaveParameters(dm(), form); }))
            EXPECT_TRUE(storedAs(dm().params.小票标题1, h.text));
    }
    // Numbers typed into the level bounds and rate, the category discount and the
    // parameter form: whole numbers or plain decimals in range, or refused.
    const qint64 classId = value(S("SELECT ID FROM 销售分类打折信息 ORDER BY ID")).toLongLong();
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        ++serial;
        qint64 id = 0;
        // The hostile value is the lower bound, with a fixed upper bound and a name unique to the
        // serial. An accepted bound must read back as the whole number the trimmed text converts
        // to.
        const LevelEdit lower{0, QStringLiteral("级%1a").arg(serial), n, S("2000000000"), S("90"), QString()};
        if (guarded(S("level lower"), {S("会员级别")}, [&] { return SaveLevel(dm(), lower, &id); }))
            EXPECT_EQ(value(S("SELECT \"积分区间(下限)\" FROM 会员级别 WHERE ID=?"), {id}).toLongLong(), n.trimmed().toLongLong());
        // The bounds 0 to 1 are plain, so only the hostile rate can cause a refusal.
        const LevelEdit rate{0, QStringLiteral("级%1b").arg(serial), S("0"), S("1"), n, QString()};
        if (guarded(S("level rate"), {S("会员级别")}, [&] { return SaveLevel(dm(), rate, &id); }))
            EXPECT_EQ(value(S("SELECT 折扣率 FROM 会员级别 WHERE ID=?"), {id}).toLongLong(), n.trimmed().toLongLong());
        double stored = 0;
        if (guarded(S("category discount"), {S("销售分类打折信息"), S("商品类型")},
                    [&] { return SaveCategoryDiscount(dm(), classId, n, &stored); }))
        {
            // An accepted rate text must be plain or blank, and the value stored must be finite,
            // above 0 and at most 100, whatever the text was.
            EXPECT_TRUE(plainNumber(n) || n.trimmed().isEmpty()) << "accepted as a rate";
            EXPECT_TRUE(std::isfinite(stored) && stored > 0 && stored <= 100) << stored;
        }
        ParameterForm form = parameterFormFromLoaded(dm());
        // All three parameter fields get the same text in one save. On success the points amount
        // must be finite, and the maximum debt must equal what Money reads, or zero for a blank.
        form.会员积分_金额 = n;
        form.会员卡内的最高欠款额 = n;
        form.促销打折_全场打折率 = n;
        if (guarded(S("parameters"), {S("系统参数")}, [&] { return SaveParameters(dm(), form); })) {
            EXPECT_TRUE(std::isfinite(dm().params.会员积分_金额));
            EXPECT_EQ(dm().params.会员卡内的最高欠款额, Money::parse(n).value_or(Money()));
        }
    }
    expectBalanced();
}

// Daily income and expense: texts as the type, the note and the handler; amounts as typed.
TEST_P(HostileDb, DailyIncomeAndExpenseEntries)
{
    // The right is granted in memory so that rights never cause a refusal; the type 房租 is created
    // so that a valid type exists for every entry.
    dm().CurrentRights.flags[kDailyIoRight] = true;
    ASSERT_TRUE(SaveDictionaryEntry(dm(), DailyIoTypeDictionary(), 0, S("房租")).ok);
    const QStringList owned{S("日常收支信息")};
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        qint64 id = 0;
        DailyIoInput in;
        in.date = S("2026-01-02");
        in.type = S("房租");
        // A fixed plain amount, so in the first save only the note and handler vary.
        in.amount = S("-12.50");
        in.info = h.text;
        in.handler = h.text;
        if (guarded(S("daily io text"), owned, [&] { return SaveDailyIo(dm(), in, &id); })) {
            EXPECT_TRUE(storedAs(value(S("SELECT 收支信息 FROM 日常收支信息 WHERE ID=?"), {id}), h.text));
            EXPECT_TRUE(storedAs(value(S("SELECT 经手人 FROM 日常收支信息 WHERE ID=?"), {id}), h.text));
        }
        // The texts are cleared so that the next save varies only the type. A hostile type may be
        // stored or refused; guarded checks either way.
        in.info.clear();
        in.handler.clear();
        in.type = h.text;
        guarded(S("daily io type"), owned, [&] { return SaveDailyIo(dm(), in, &id); });
        in.type = S("房租");
        // None of the hostile texts is a date, so every one must be refused here.
        in.date = h.text;
        EXPECT_FALSE(guarded(S("daily io date"), owned, [&] { return SaveDailyIo(dm(), in, &id); }).ok);
    }
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        qint64 id = 0;
        DailyIoInput in;
        in.date = S("2026-01-02");
        in.type = S("房租");
        in.amount = n;
        // An accepted amount must be readable by Money and stored exactly as Money reads it.
        if (guarded(S("daily io amount"), owned, [&] { return SaveDailyIo(dm(), in, &id); })) {
            ASSERT_TRUE(Money::parse(n).has_value());
            EXPECT_EQ(Money::fromVariant(value(S("SELECT 收支金额 FROM 日常收支信息 WHERE ID=?"), {id})), *Money::parse(n));
        }
    }
    expectBalanced();
}

// The entry checks shared by the till, the return window and the account windows: only
// plain numbers pass, none of them as NaN, infinity or a value beyond its field.
TEST(HostileNumbers, EntryChecksTakeOnlyPlainNumbersInRange)
{
    // Every message is Chinese, so any refusal these checks produce would also pass ownRefusal.
    const TicketMessages m{S("没有会员"), S("数量不能为空"), S("数量不能为空"), S("数量必须是数字"), S("数量必须大于0"),
                           S("单价不能为空"), S("单价必须是数字"), S("折率不能为空"), S("折率必须是数字"), S("折率超出范围")};
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        // Money amounts may also carry a leading plus, so "+5" counts as plain here. The quantity
        // and rate checks below use plainNumber alone, which rejects it.
        const bool plain = plainNumber(n) || (n.trimmed().startsWith(QLatin1Char('+')) && plainNumber(n.trimmed().mid(1)));
        // A readable amount must be plain and below 10^17 cents in size. For example,
        // 99999999999999999999 must be refused rather than wrap around.
        if (const auto money = Money::parse(n)) {
            EXPECT_TRUE(plain);
            EXPECT_LT(std::llabs(money->cents()), 100000000000000000LL);
        }
        if (Quantity::parse(n))
            EXPECT_TRUE(plainNumber(n));
        // ParseQuantity must return the whole number the trimmed text converts to; "12" must give
        // 12.
        if (const auto q = ParseQuantity(n)) {
            EXPECT_TRUE(plainNumber(n));
            EXPECT_EQ(*q, n.trimmed().toLongLong());
        }
        Quantity q;
        // A ticket quantity must be plain and above zero, so "-5", "0" and "-0" cannot pass.
        if (ParseTicketQuantity(m, n, &q)) {
            EXPECT_TRUE(plainNumber(n));
            EXPECT_TRUE(q.isPositive());
        }
        Money price;
        // A ticket price may carry a plus but must be neither negative nor above kSaleMaxPrice.
        if (ParseTicketPrice(m, n, &price)) {
            EXPECT_TRUE(plain);
            EXPECT_FALSE(price.isNegative());
            EXPECT_LE(price, kSaleMaxPrice);
        }
        // The value starts at -1, so a success that leaves it unwritten fails the range check.
        double rate = -1;
        if (ParseTicketRate(m, n, &rate)) {
            EXPECT_TRUE(plainNumber(n));
            EXPECT_TRUE(std::isfinite(rate) && rate >= 0 && rate <= 100) << rate;
        }
        Settlement st;
        Parameters p;
        // With default parameters and a 100-cent total, the hostile text is the cash. If accepted,
        // it must be plain or blank, and the settled cash must equal Money's reading or zero.
        if (CheckSettlement(p, Money::fromCents(100), Money(), false, n, QString(), QString(), &st)) {
            EXPECT_TRUE(plain || n.trimmed().isEmpty());
            EXPECT_EQ(st.cash, Money::parse(n).value_or(Money()));
        }
        ReturnSettlement rs;
        // When the text is readable the amount due is that same value, so the cash exactly meets
        // it; otherwise 100 cents is due.
        const Money due = Money::parse(n).value_or(Money::fromCents(100));
        if (CheckReturnSettlement(due, false, n, QString(), QString(), &rs)) {
            EXPECT_TRUE(plain || n.trimmed().isEmpty());
            EXPECT_EQ(rs.cash, Money::parse(n).value_or(Money()));
        }
    }
    // A remark with a control character is refused by both settlements.
    Settlement st;
    ReturnSettlement rs;
    // The split literal keeps ESC (0x1b) apart from the b. Both settlements must refuse it in
    // their own words.
    EXPECT_TRUE(ownRefusal(CheckSettlement(Parameters(), Money(), Money(), true, S("0"), QString(), S("a\x1b" "b"), &st)));
    EXPECT_TRUE(ownRefusal(CheckReturnSettlement(Money(), true, S("0"), QString(), S("a\x1b" "b"), &rs)));
    // Values that look alike pass alike.
    EXPECT_EQ(Money::parse(S(" 12 ")), Money::fromCents(1200));
    // Negative zero reads as the same amount as zero.
    EXPECT_EQ(Money::parse(S("-0")), Money());
    // The third decimal is rounded to cents, the half going up: 12.345 becomes 1235 cents.
    EXPECT_EQ(Money::parse(S("12.345")), Money::fromCents(1235));
    // Quantities keep three decimals, so 12.345 is exactly 12345 thousandths.
    EXPECT_EQ(Quantity::parse(S("12.345")), Quantity::fromMilli(12345));
}

// Top-ups, count top-ups, points gifts and a sale: amounts as typed and remarks as hostile
// texts; the member's account moves by exactly what was stored, or not at all.
TEST_P(HostileDb, AccountAndSalePostingsTakeHostileAmountsAndRemarks)
{
    const QStringList topUpTables{S("会员充值"), S("会员档案")};
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        // Member B is part of the seeded ledger; its balance is read before each round.
        const Money before = Money::fromVariant(value(S("SELECT 卡内金额 FROM 会员档案 WHERE 编号='B'")));
        // The hostile number fills both amount fields. An accepted top-up must raise the balance
        // by exactly Money's reading; for example, "12.345" adds 12.35.
        if (guarded(S("top-up"), topUpTables, [&] { return TopUp(dm(), {S("B"), n, n, QString()}).status; })) {
            ASSERT_TRUE(Money::parse(n).has_value());
            EXPECT_EQ(Money::fromVariant(value(S("SELECT 卡内金额 FROM 会员档案 WHERE 编号='B'"))), before + *Money::parse(n));
        }
        // The number is tried as the count and then as the amount of a count top-up. Only the
        // guarded rules and the balance check apply here.
        guarded(S("count top-up"), {S("会员充次"), S("会员档案")},
                [&] { return CountTopUp(dm(), {S("C"), n, QString(), QString(), S("10"), QString()}).status; });
        guarded(S("count top-up amount"), {S("会员充次"), S("会员档案")},
                [&] { return CountTopUp(dm(), {S("C"), S("1"), QString(), QString(), n, QString()}).status; });
        // Points are reset before each gift so that earlier rounds never leave B short of points;
        // only the typed value decides a refusal.
        db().run(S("UPDATE 会员档案 SET 积分=1000 WHERE 编号='B'"));
        // A gift may also write member points and goods stock, so those tables are owned.
        guarded(S("points gift"), {S("会员积分送礼信息"), S("会员档案"), S("商品档案")},
                [&] { return GivePointsGift(dm(), {S("B"), n, QString(), QString()}).status; });
        // Checked every round, so an imbalance is tied to the number that caused it.
        expectBalanced();
    }
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        if (guarded(S("top-up remark"), topUpTables, [&] { return TopUp(dm(), {S("B"), S("1"), QString(), h.text}).status; }))
            EXPECT_TRUE(storedAs(value(S("SELECT 备注 FROM 会员充值 ORDER BY ID DESC")), h.text));
        guarded(S("count top-up remark"), {S("会员充次"), S("会员档案")},
                [&] { return CountTopUp(dm(), {S("C"), S("1"), QString(), QString(), S("1"), h.text}).status; });
        db().run(S("UPDATE 会员档案 SET 积分=1000 WHERE 编号='B'"));
        guarded(S("points gift remark"), {S("会员积分送礼信息"), S("会员档案")},
                [&] { return GivePointsGift(dm(), {S("B"), S("1"), QString(), h.text}).status; });
        // A cash sale whose remark is the text.
        const OpResult sold = guarded(S("sale remark"), {S("销售单"), S("销售单信息"), S("会员档案"), S("商品档案")}, [&] {
            // A one-line cash sale to the walk-in customer: an addition or settlement refusal is
            // returned as is, so guarded checks its wording too.
            SaleTicket t;
            t.start(NewTicketNumber(db(), dm().CurrentOperatorNo, dm().TillNo), QDateTime::currentDateTime(), dm().TillNo,
                    dm().CurrentOperatorName);
            t.setMember(WalkInMember(db()));
            const OpResult added = t.addPriced(TicketRules::from(dm().params), *LoadGoods(db(), S("S1")), Quantity::whole(1), false, 100);
            if (!added)
                return added;
            Settlement st;
            // The ticket's own total, written as text, is the cash, so the amount always covers
            // the sale and only the remark can cause a refusal.
            const OpResult checked = CheckSettlement(dm().params, t.total(), Money(), true, t.total().toString(), QString(), h.text, &st);
            if (!checked)
                return checked;
            return PostSale(dm(), t, st).status;
        });
        if (sold)
            EXPECT_TRUE(storedAs(value(S("SELECT 备注 FROM 销售单 ORDER BY ID DESC")), h.text));
    }
    expectBalanced();
}

// Deposits, cancellation and recovery, monthly packages and card replacement: amounts as
// typed and remarks, ranges and card numbers as hostile texts.
TEST_P(HostileDb, CardAndDepositOperationsTakeHostileAmountsAndTexts)
{
    // All four rights are granted in memory so that rights never cause a refusal.
    for (const QString &right : {kDepositRight, kCancelRight, kPackageRight, kReplaceCardRight})
        dm().CurrentRights.flags[right] = true;
    // D is cancelled and recovered over and over; its balance is set between rounds.
    db().run(S("INSERT INTO 会员档案 (编号,卡号,姓名,类型,级别,状态,卡内金额,办卡押金) VALUES ('D','KD','会员D',?,'普通',?,0,0)"),
             {kCardStored, kStatusActive});
    const QStringList depositTables{S("会员办卡押金处理"), S("会员档案")};
    const QStringList cancelTables{S("会员注销信息"), S("会员档案")};
    const QStringList packageTables{S("会员包月"), S("会员档案")};
    auto depositOf = [&](const char *no) { return Money::fromVariant(value(S("SELECT 办卡押金 FROM 会员档案 WHERE 编号=?"), {S(no)})); };
    // Sells B a package starting today and ending one month later. The same fee text fills each
    // fee field.
    auto package = [&](const QString &range, const QString &months, const QString &fee) {
        const OpResult r = guarded(S("package"), packageTables, [&] {
            PackageRequest p{S("B"), range, months, fee, fee, QDate::currentDate(), PackageEndDate(QDate::currentDate(), 1),
                             0, fee, S("0")};
            return SellPackage(dm(), p).status;
        });
        if (r)   // finished, so the next round may sell again
            db().run(S("UPDATE 会员包月 SET 是否结束=? WHERE 是否结束=?"), {true, false});
        return r;
    };
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        // Each number is tried as a deposit paid in and as one given back.
        for (const bool giveBack : {false, true}) {
            const Money before = depositOf("B");
            if (guarded(S("deposit"), depositTables, [&] { return MoveDeposit(dm(), {S("B"), giveBack, n, QString()}).status; })) {
                ASSERT_TRUE(Money::parse(n).has_value());
                // The deposit moves by the size of the amount whatever its sign. For example, "-5"
                // paid in must raise it by 5.00.
                const Money size = Money::parse(n)->isNegative() ? -*Money::parse(n) : *Money::parse(n);
                EXPECT_EQ(depositOf("B"), giveBack ? before - size : before + size);
            }
        }
        for (const int field : {0, 1}) {
            // Each round restores D's balance and deposit to 100, so a hostile amount is judged
            // against the same state.
            db().run(S("UPDATE 会员档案 SET 卡内金额=100, 办卡押金=100 WHERE 编号='D'"));
            // The number goes into one refund field at a time, with the other at "0".
            const QString deposit = field == 0 ? n : S("0"), balance = field == 1 ? n : S("0");
            if (guarded(S("cancel"), cancelTables, [&] { return CancelMember(dm(), {S("D"), deposit, balance}); })) {
                ASSERT_TRUE(Money::parse(n).has_value());
                // Since the other field is zero, the two refunds together must equal Money's
                // reading of the number.
                EXPECT_EQ(Money::fromVariant(value(S("SELECT 返还办卡押金+返还卡内余额 FROM 会员注销信息 ORDER BY ID DESC"))),
                          *Money::parse(n));
            } else {
                // A refused cancellation is followed by a plain one, so that recovery is always
                // tried on a cancelled member. ASSERT stops the test if even that fails.
                ASSERT_TRUE(CancelMember(dm(), {S("D"), S("0"), S("0")}).ok);
            }
            if (guarded(S("recover"), cancelTables, [&] { return RecoverMember(dm(), {S("D"), deposit, balance}); })) {
                // After recovery, D's deposit and balance together must equal Money's reading of
                // the number, or zero for a blank.
                EXPECT_EQ(depositOf("D") + Money::fromVariant(value(S("SELECT 卡内金额 FROM 会员档案 WHERE 编号='D'"))),
                          Money::parse(n).value_or(Money()));
            } else {
                // A refused recovery is followed by a plain one, so that D is active again for the
                // next round.
                ASSERT_TRUE(RecoverMember(dm(), {S("D"), S("0"), S("0")}).ok);
            }
        }
        // The hostile text is the fee; the stored total fee must equal Money's reading, or zero.
        if (package(kPackageAllServices, S("1"), n))
            EXPECT_EQ(Money::fromVariant(value(S("SELECT 总费用 FROM 会员包月 ORDER BY ID DESC"))),
                      Money::parse(n).value_or(Money()));
        // The hostile text is the month count; the stored count must equal the whole number the
        // trimmed text converts to.
        if (package(kPackageAllServices, n, S("0")))
            EXPECT_EQ(value(S("SELECT 包月月数 FROM 会员包月 ORDER BY ID DESC")).toLongLong(), n.trimmed().toLongLong());
        expectBalanced();
    }
    // Every table that copies a card number follows a replaced card.
    QStringList cardTables{S("会员换卡信息"), S("会员档案")};
    // Every table with a card-number column is owned by a card replacement, so its rewritten
    // copies are not flagged as unexpected changes.
    for (const TableDef &t : schema::tables())
        for (const ColumnDef &c : t.columns)
            if (c.name == S("会员卡号") || c.name == S("介绍人卡号"))
                cardTables << t.name;
    int serial = 0;
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        // Remarks and ranges have no length limit but take no control character.
        const bool storable = !HasForbiddenChars(h.text);
        const OpResult depositRemark =
            guarded(S("deposit remark"), depositTables, [&] { return MoveDeposit(dm(), {S("B"), false, S("1"), h.text}).status; });
        // Accepted exactly when the text is storable: every storable text must pass and every
        // other one must be refused.
        EXPECT_EQ(depositRemark.ok, storable);
        if (depositRemark)
            EXPECT_TRUE(storedAs(value(S("SELECT 备注 FROM 会员办卡押金处理 ORDER BY ID DESC")), h.text));
        const OpResult range = package(h.text, S("1"), S("0"));
        EXPECT_EQ(range.ok, storable);
        if (range)
            EXPECT_TRUE(storedAs(value(S("SELECT 有效范围 FROM 会员包月 ORDER BY ID DESC")), h.text));
        const OpResult newCard = guarded(S("new card"), cardTables, [&] { return ReplaceCard(dm(), {S("A"), h.text, QString()}); });
        // A card number is refused when it has forbidden characters or its trimmed length, as the
        // schema counts it, exceeds kTextLength. Other refusals are left to guarded's checks.
        if (!storable || schema::textLength(h.text.trimmed()) > schema::kTextLength)
            EXPECT_FALSE(newCard.ok);
        if (newCard) {
            EXPECT_TRUE(storedAs(value(S("SELECT 卡号 FROM 会员档案 WHERE 编号='A'")), h.text));
            // The member is found again by the new card, as plain characters.
            EXPECT_EQ(FindMember(db(), h.text.trimmed()).value(S("编号")).toString(), S("A"));
        }
        // A fresh R card each round, so only the remark can cause a refusal.
        const QString card = QStringLiteral("R%1").arg(++serial);
        const OpResult cardRemark = guarded(S("card remark"), cardTables, [&] { return ReplaceCard(dm(), {S("A"), card, h.text}); });
        EXPECT_EQ(cardRemark.ok, storable);
        if (cardRemark)
            EXPECT_TRUE(storedAs(value(S("SELECT 备注 FROM 会员换卡信息 ORDER BY ID DESC")), h.text));
    }
    expectBalanced();
}

// Stock documents: quantities and prices as typed, supplier and number as hostile texts.
TEST_P(HostileDb, StockDocumentsTakeHostileQuantitiesPricesAndTexts)
{
    // A delivery's number is claimed for this workstation with its first line.
    const QStringList inTables{S("商品进货信息"), S("商品档案"), S("单据编号")};
    // Each number is tried as the quantity and as the price of a purchase, as the quantity of a
    // supplier return, and as a damage and a count on G1. Only the guarded rules and the ledger
    // apply.
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        guarded(S("purchase quantity"), inTables, [&] {
            return PostInOutLine(dm(), {InOut::Purchase, S("J1"), S("供应商"), S("G1"), n, S("4"), {}});
        });
        guarded(S("purchase price"), inTables, [&] {
            return PostInOutLine(dm(), {InOut::Purchase, S("J1"), S("供应商"), S("G1"), S("1"), n, {}});
        });
        guarded(S("supplier return"), {S("商品退货信息"), S("商品档案"), S("单据编号")}, [&] {
            return PostInOutLine(dm(), {InOut::Return, S("T1"), S("供应商"), S("G1"), n, S("4"), {}});
        });
        guarded(S("damage"), {S("商品报损"), S("商品档案")}, [&] { return PostDamage(dm(), {S("G1"), n, {}}); });
        guarded(S("count"), {S("商品盘点"), S("商品档案")}, [&] { return PostCount(dm(), {S("G1"), n, {}}); });
        // MAX over an empty table is NULL, which reads as 0, so a correction is tried only after a
        // damage or count row exists.
        const qint64 lastDamage = value(S("SELECT MAX(ID) FROM 商品报损")).toLongLong();
        if (lastDamage > 0)
            guarded(S("damage correction"), {S("商品报损"), S("商品档案")}, [&] { return CorrectDamage(dm(), lastDamage, n); });
        const qint64 lastCount = value(S("SELECT MAX(ID) FROM 商品盘点")).toLongLong();
        if (lastCount > 0)
            guarded(S("count correction"), {S("商品盘点"), S("商品档案")}, [&] { return CorrectCount(dm(), lastCount, n); });
        expectBalanced();
    }
    for (const Hostile &h : hostileTexts()) {
        SCOPED_TRACE(h.label);
        // Filled by the posting with the new row's ID, which the read-back uses.
        InOutPosted posted;
        if (guarded(S("purchase texts"), inTables, [&] {
                // The text fills both the document number and the supplier, with a plain goods
                // number, quantity and price.
                return PostInOutLine(dm(), {InOut::Purchase, h.text, h.text, S("G1"), S("1"), S("4"), {}}, &posted);
            })) {
            EXPECT_TRUE(storedAs(value(S("SELECT 供应商 FROM 商品进货信息 WHERE ID=?"), {posted.id}), h.text));
            EXPECT_TRUE(storedAs(value(S("SELECT 单号 FROM 商品进货信息 WHERE ID=?"), {posted.id}), h.text));
        }
        // A hostile goods number names no goods.
        EXPECT_FALSE(guarded(S("purchase goods"), inTables, [&] {
            // No goods carries a hostile text as its number, so every one of these postings must
            // be refused.
            return PostInOutLine(dm(), {InOut::Purchase, S("J"), S("供应商"), h.text, S("1"), S("4"), {}});
        }).ok);
    }
    expectBalanced();
}

// Excel import of goods and of members: one sheet per hostile cell, as a name, a code and
// the numbers; each sheet is imported whole or not at all.
TEST_P(HostileDb, ExcelImportCellsAreStoredExactlyOrTheSheetIsRefused)
{
    dm().CurrentRights.flags[kMemberWriteRight] = true;
    // Per importer: its table, the sheet's captions (number, name, code, an empty text
    // column, a money column, a number column, a fixed class) and that class.
    struct Importer {
        const char *label;
        QString table;
        QStringList heads;
        QString fixedClass;
        ExcelImportSettings settings;
    };
    // Captions in order: number, name, code, an empty text column, money, number and the fixed
    // class.
    const QList<Importer> importers{
        {"goods", S("商品档案"), {S("编号"), S("名称"), S("条形码"), S("辅助条码"), S("零售价"), S("库存数量"), S("类型")},
         S("食品"), GoodsImportSettings(dm())},
        {"members", S("会员档案"), {S("编号"), S("姓名"), S("卡号"), S("住址"), S("卡内金额"), S("卡内次数"), S("级别")},
         S("普通"), MemberImportSettings(dm())},
    };
    // The directory and the file in it are removed when the test ends; each importer rewrites the
    // same file.
    QTemporaryDir dir;
    const QString file = dir.filePath(S("hostile.xlsx"));
    struct Sheet {
        QString name, code;
        std::optional<double> money, number;   // number cells
        QString moneyText, numberText;         // text cells otherwise
    };
    QList<Sheet> sheets;
    for (const Hostile &h : hostileTexts())
        if (!h.text.contains(QChar(u'\0')) && !h.text.contains(QChar(0xD800)))   // a workbook cannot carry these
            sheets << Sheet{h.text, S("B") + h.text, 1.5, 2, {}, {}};
    for (const QString &n : hostileNumbers())
        if (!n.contains(QChar(u'\0')))
            sheets << Sheet{S("数") + QString::number(sheets.size()), S("C") + QString::number(sheets.size()), {}, {}, n, n};
    // Numeric cells: the double extremes, 1e15 at the bound checked below, 2^31 (one past the
    // 32-bit maximum), negative zero and a third decimal.
    for (double d : {1e308, -1e308, 1e15, 123456789012.0, 2147483648.0, -0.0, 12.345})
        sheets << Sheet{S("数") + QString::number(sheets.size()), S("C") + QString::number(sheets.size()), d, d, {}, {}};
    for (const Importer &im : importers) {
        SCOPED_TRACE(im.label);
        {
            // The workbook is written and closed inside this block; closing writes the file, which
            // must succeed before any import reads it.
            lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
            for (int i = 0; i < sheets.size(); ++i) {
                // One sheet per case, named s0, s1 and so on: row 0 holds the captions, row 1 the
                // data, and column 3 stays empty.
                lxw_worksheet *ws = workbook_add_worksheet(wb, QStringLiteral("s%1").arg(i).toUtf8().constData());
                for (int c = 0; c < im.heads.size(); ++c)
                    worksheet_write_string(ws, 0, c, im.heads.at(c).toUtf8().constData(), nullptr);
                const Sheet &sh = sheets.at(i);
                // Each sheet's row gets the number X plus its index; the same numbers are reused
                // by the second importer in its own table.
                worksheet_write_string(ws, 1, 0, QStringLiteral("X%1").arg(i).toUtf8().constData(), nullptr);
                worksheet_write_string(ws, 1, 1, sh.name.toUtf8().constData(), nullptr);
                worksheet_write_string(ws, 1, 2, sh.code.toUtf8().constData(), nullptr);
                worksheet_write_string(ws, 1, 6, im.fixedClass.toUtf8().constData(), nullptr);
                if (sh.money) {
                    worksheet_write_number(ws, 1, 4, *sh.money, nullptr);
                    worksheet_write_number(ws, 1, 5, *sh.number, nullptr);
                } else {
                    worksheet_write_string(ws, 1, 4, sh.moneyText.toUtf8().constData(), nullptr);
                    worksheet_write_string(ws, 1, 5, sh.numberText.toUtf8().constData(), nullptr);
                }
            }
            ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
        }
        auto cell = [&](int column, const QString &number) {
            // Reads the column whose caption is at that position from the importer's table, for
            // the row with the given number.
            return value(QStringLiteral("SELECT %1 FROM %2 WHERE 编号=?").arg(im.heads.at(column), im.table), {number});
        };
        for (int i = 0; i < sheets.size(); ++i) {
            const Sheet &sh = sheets.at(i);
            SCOPED_TRACE(sh.name.left(20).toStdString() + " / " + (sh.money ? QString::number(*sh.money) : sh.moneyText).toStdString());
            ExcelImportRequest request;
            request.fileName = file;
            request.sheet = QStringLiteral("s%1").arg(i);
            // 编号 is the key, so each sheet is matched on its X number.
            request.keyFields = QStringList{S("编号")};
            ExcelImportResult result;
            // Only the importer's table may change; the result is captured for the inserted count
            // below.
            const OpResult r = guarded(S("excel import"), {im.table}, [&] {
                result = ImportFromExcel(db(), im.settings, request);
                return result.ok ? OpResult::success() : OpResult::fail(result.message);
            });
            if (!r.ok)
                continue;
            // A whole sheet holds one data row, so an accepted import inserts exactly one.
            EXPECT_EQ(result.inserted, 1);
            const QString number = QStringLiteral("X%1").arg(i);
            EXPECT_TRUE(storedAs(cell(1, number), sh.name));
            EXPECT_TRUE(storedAs(cell(2, number), sh.code));
            const Money money = Money::fromVariant(cell(4, number));
            const double stored = cell(5, number).toDouble();
            if (sh.money) {
                // A numeric money cell must equal Money's conversion of the double, and the number
                // column the exact double.
                EXPECT_EQ(money, Money::fromDouble(*sh.money));
                EXPECT_EQ(stored, *sh.number);
            } else {
                // An accepted text amount must be blank or readable; the stored value is Money's
                // reading or zero, and the number column the trimmed text as a double.
                ASSERT_TRUE(sh.moneyText.trimmed().isEmpty() || Money::parse(sh.moneyText).has_value());
                EXPECT_EQ(money, Money::parse(sh.moneyText).value_or(Money()));
                EXPECT_EQ(stored, sh.numberText.trimmed().toDouble());
            }
            // Every accepted number must be finite and below 1e15 in size, so the 1e308, -1e308
            // and 1e15 sheets must all be refused.
            EXPECT_TRUE(std::isfinite(stored) && std::fabs(stored) < 1e15);
        }
    }
    expectBalanced();
}

// The query dialogs paste typed values into a condition: whatever is typed, the condition
// runs, matches literally, and a number field takes only numbers.
TEST_P(HostileDb, QueryConditionsRunAndMatchLiterally)
{
    // A's address is given every character that could act as a quote, wildcard, escape or
    // statement break, so that a literal match can find it.
    db().run(S("UPDATE 会员档案 SET 住址=? WHERE 编号='A'"), {S("O'Brien 50% a_b \\ `x` ; --")});
    const QueryCondition qc(db().dialect());
    // The member count before any condition runs; a dropped or emptied table would change it.
    const int members = db().scalar(S("SELECT count(*) FROM 会员档案")).toInt();
    QStringList values;
    for (const Hostile &h : hostileTexts())
        values << h.text;
    // The whole address and its wildcard and escape fragments are added to the hostile texts.
    values << S("O'Brien 50% a_b \\ `x` ; --") << S("50%") << S("a_b") << S("\\");
    for (const QString &v : values) {
        SCOPED_TRACE(v.left(30).toStdString());
        // Every text operator is tried on every value. A refusal must be the program's own; an
        // accepted condition must run.
        for (const QString &op : operatorsFor(kinds::Text)) {
            const ConditionResult c = qc.row({QString(), S("住址"), kinds::Text, op, v});
            if (!c) {
                EXPECT_TRUE(ownRefusal(OpResult::fail(c.message)));
                continue;
            }
            try {
                // The condition is appended after WHERE; it may match at most every member, and
                // the member count afterwards must be unchanged.
                const int n = db().scalar(S("SELECT count(*) FROM 会员档案 WHERE ") + c.sql).toInt();
                EXPECT_LE(n, members);
                EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 会员档案")).toInt(), members);   // nothing dropped
            } catch (const std::exception &e) {
                ADD_FAILURE() << op.toStdString() << " failed: " << e.what();
            }
        }
        const ConditionResult contains = qc.row({QString(), S("住址"), kinds::Text, S("包含"), v});
        // When the value, stripped of forbidden characters, is part of A's address, "包含" must
        // match exactly one row. For example, "50%" matches A alone, not every member as a LIKE
        // wildcard would.
        if (contains && !v.trimmed().isEmpty() && S("O'Brien 50% a_b \\ `x` ; --").contains(WithoutForbiddenChars(v)))
            EXPECT_EQ(db().scalar(S("SELECT count(*) FROM 会员档案 WHERE ") + contains.sql).toInt(), 1);
    }
    for (const QString &n : hostileNumbers()) {
        SCOPED_TRACE(n.toStdString());
        // A number condition must either run or be refused with exactly the not-a-number message.
        const ConditionResult c = qc.row({QString(), S("卡内金额"), kinds::Number, S(">="), n});
        if (!c) {
            EXPECT_EQ(c.message, queryMessages::NotNumber);
            continue;
        }
        try {
            db().scalar(S("SELECT count(*) FROM 会员档案 WHERE ") + c.sql);
        } catch (const std::exception &e) {
            ADD_FAILURE() << "failed: " << e.what();
        }
    }
}

// A NUL that reaches a statement is refused alike on both databases, before anything is
// sent (PostgreSQL's client would cut the statement short at it).
TEST_P(HostileDb, NulInABoundValueIsRefusedBeforeTheStatement)
{
    // A three-character text with a NUL in the middle.
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    const int before = value(S("SELECT count(*) FROM 会员档案")).toInt();
    // Both paths are tried: the plain run first, then the prepared one.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                db().run(S("UPDATE 会员档案 SET 姓名=? WHERE 编号='A'"), {nul});
            else
                db().runPrepared(S("UPDATE 会员档案 SET 姓名=? WHERE 编号='A'"), {nul});
            // Reached only if the statement did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(ownRefusal(OpResult::fail(e.message())));
        }
    }
    // A's name and the member count are unchanged, so neither path wrote part of the text or a
    // row.
    EXPECT_EQ(value(S("SELECT 姓名 FROM 会员档案 WHERE 编号='A'")).toString(), S("会员A"));
    EXPECT_EQ(value(S("SELECT count(*) FROM 会员档案")).toInt(), before);
}

// Creates the HostileDb test instances, one for each database the macro supplies.
VT_INSTANTIATE_DB_TEST(HostileDb);
