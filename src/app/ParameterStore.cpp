/*
 * Builds the parameter window's form from the loaded parameters and workstation file, and saves
 * the form and the shop information back. The form's texts go through checkNumbers, where each
 * NumberCheck call parses one box in window order and stops at the first bad one. SaveParameters
 * stages every workstation key in an in-memory IniFile, updates the 系统参数 row inside a transaction,
 * writes the file before committing, and puts the old file back if the commit throws. After the
 * save it logs, reloads the parameters, and re-registers the workstation when the till number
 * changed. SaveShopInfo is simpler: one UPDATE in its own transaction, then the new values are
 * copied into dm.params.
 */
#include "ParameterStore.h"
#include "Workstations.h"
#include "TDM.h"
#include "framework/IniFile.h"
#include "framework/Schema.h"
#include "framework/TextHelpers.h"
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>
#include <limits>

namespace vt {

namespace {

const QString kParam = QStringLiteral("PARAM");
const QString kTill = QStringLiteral("收银台");
const QString kFilter = QStringLiteral("过滤项目");
const QString kNoRight = QStringLiteral("您没有这个权限!");

// With 15 significant digits, a stored 0.1 prints as "0.1" rather than its longer binary
// expansion, and whole values such as 2000000000 print without an exponent.
QString numberText(double v)
{
    return QString::number(v, 'g', 15);
}

// Parsed numeric inputs of the form, after the blank-to-default rules.
struct Numbers {
    double 会员积分_金额 = 1;
    int 会员积分_数量 = 1;
    Money 会员卡内的最高欠款额;
    int 是否给会员介绍人积分_积分值 = 0;
    int 每推荐会员一名一次性奖励积分 = 0;
    int Pagesize = 0;
    Money 余额提醒限值;
    int 会员生日提醒提前天数 = 0;
    int 会员卡到期提醒提前天数 = 0;
    int 小票打印份数 = 0;
    double 促销打折_全场打折率 = 100;
    int 小票机编号 = 0;
    int 小票机打印字体 = 10;
    int 小票机走纸行数 = 2;
    int ID卡读卡器波特率 = 0;
    int 顾显波特率 = 0;
};

// Keeps only the latest refusal in result; since checkNumbers chains the calls with &&, that is
// the first failing box.
class NumberCheck {
public:
    // Whole, non-negative numbers; blank becomes `blank`.
    bool whole(const QString &field, const QString &text, const QString &blank, int &out)
    {
        // A blank box takes the caller's default before validation, so a blank 小票机打印字体 is checked
        // and saved as 10.
        const QString t = text.trimmed().isEmpty() ? blank : text.trimmed();
        bool ok = IsDigitsOnly(t);
        // The text is parsed as a 64-bit value and then range-checked. For example, "3000000000"
        // parses but is above 2147483647 and is refused as not a number. A text too long even for
        // qlonglong fails toLongLong and gets the same refusal.
        const qlonglong n = ok ? t.toLongLong(&ok) : 0;
        if (!ok || n > std::numeric_limits<int>::max())
            return refuse(field);
        out = int(n);
        return true;
    }
    // Non-negative decimals; blank becomes "0".
    bool decimal(const QString &field, const QString &text, double &out)
    {
        const QString t = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
        bool ok = IsNumberText(t);
        const double d = ok ? t.toDouble(&ok) : 0;
        // Non-finite results from the conversion are refused as non-numbers, not as out of range.
        if (!ok || !std::isfinite(d))
            return refuse(field);
        // Beyond 15 digits a double no longer keeps the number as typed.
        if (d >= 1e15)
            return outOfRange(field);
        out = d;
        return true;
    }
    // Amounts are read as money text, never through a double.
    bool money(const QString &field, const QString &text, Money &out)
    {
        const QString t = text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed();
        if (!IsNumberText(t))
            return refuse(field);
        // The text already passed IsNumberText, so a failed Money::parse is reported as out of
        // range rather than as non-numeric.
        const auto m = Money::parse(t);
        if (!m)
            return outOfRange(field);
        out = *m;
        return true;
    }
    OpResult result;

private:
    bool refuse(const QString &field)
    {
        // The message shows the window's label for the box, while the raw member name goes with
        // the result so the window can focus that box.
        result = OpResult::fail(QStringLiteral("[%1]必须是数字，请您重新输入").arg(parameterFieldLabel(field)), field);
        return false;
    }
    bool outOfRange(const QString &field)
    {
        result = OpResult::fail(QStringLiteral("[%1]超出了允许的范围，请您重新输入").arg(parameterFieldLabel(field)), field);
        return false;
    }
};

std::optional<Numbers> checkNumbers(const ParameterForm &f, OpResult &refusal)
{
    Numbers n;
    NumberCheck c;
    const QString zero = QStringLiteral("0");
// #key makes the member name itself the field key. For example, VT_WHOLE(Pagesize, zero) checks
// f.Pagesize under the key "Pagesize" and fills n.Pagesize.
#define VT_WHOLE(key, blank) c.whole(QStringLiteral(#key), f.key, blank, n.key)
#define VT_DECIMAL(key) c.decimal(QStringLiteral(#key), f.key, n.key)
#define VT_MONEY(key) c.money(QStringLiteral(#key), f.key, n.key)
    // In the order of the window, so the first bad box is the one named.
    const bool ok = VT_DECIMAL(会员积分_金额) && VT_WHOLE(会员积分_数量, zero) && VT_MONEY(会员卡内的最高欠款额)
        && VT_WHOLE(是否给会员介绍人积分_积分值, zero) && VT_WHOLE(每推荐会员一名一次性奖励积分, zero)
        && VT_MONEY(余额提醒限值) && VT_WHOLE(会员生日提醒提前天数, zero) && VT_WHOLE(会员卡到期提醒提前天数, zero)
        && VT_WHOLE(小票打印份数, zero) && VT_DECIMAL(促销打折_全场打折率) && VT_WHOLE(Pagesize, zero)
        && VT_WHOLE(小票机编号, zero) && VT_WHOLE(小票机打印字体, QStringLiteral("10"))
        && VT_WHOLE(小票机走纸行数, QStringLiteral("2")) && VT_WHOLE(ID卡读卡器波特率, zero)
        && VT_WHOLE(顾显波特率, zero);
#undef VT_WHOLE
#undef VT_DECIMAL
#undef VT_MONEY
    if (!ok) {
        // Hands back the refusal from the first box that failed; later boxes were never checked.
        refusal = c.result;
        return std::nullopt;
    }
    // Zero would divide by zero wherever points or discounts are computed.
    if (n.会员积分_金额 == 0)
        n.会员积分_金额 = 1;
    if (n.会员积分_数量 == 0)
        n.会员积分_数量 = 1;
    // A blank 打折率 becomes "0" in decimal() and then 100 here, so both blank and zero are saved as
    // 100. Likewise, a 会员积分_数量 of "0" is saved as 1 without any message.
    if (n.促销打折_全场打折率 == 0)
        n.促销打折_全场打折率 = 100;
    return n;
}

// The UPDATEs have no WHERE clause, so zero affected rows means the table is empty. The exception
// is thrown before commit, and the callers turn it into a failure message.
void requireRow(const QSqlQuery &q)
{
    if (q.numRowsAffected() == 0)
        throw ParameterError(QStringLiteral("系统参数表中没有记录"));
}

} // namespace

int ReceiptPaperWidth(const IniSettings &ini)
{
    try {
        // Any stored value other than 80 (for example 70) gives 58, and a read error also gives
        // 58, so the result is always one of the two widths.
        return ini.readInteger(kParam, QStringLiteral("小票纸宽")) == 80 ? 80 : 58;
    } catch (const IniError &) {
        return 58;
    }
}

int LabelPrinterDpi(const IniSettings &ini)
{
    try {
        // Same rule as the paper width: only an exact 300 gives 300; every other value or a read
        // error gives 203.
        return ini.readInteger(kParam, QStringLiteral("条码打印机分辨率")) == 300 ? 300 : 203;
    } catch (const IniError &) {
        return 203;
    }
}

QString parameterFieldLabel(const QString &field)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("会员积分_金额"), QStringLiteral("按金额积分")},
        {QStringLiteral("会员积分_数量"), QStringLiteral("按数量积分")},
        {QStringLiteral("是否给会员介绍人积分_积分值"), QStringLiteral("介绍人积分")},
        {QStringLiteral("每推荐会员一名一次性奖励积分"), QStringLiteral("一次性奖励积分")},
        {QStringLiteral("促销打折_全场打折率"), QStringLiteral("全场打折率")},
        {QStringLiteral("Pagesize"), QStringLiteral("每页显示记录数")},
        {QStringLiteral("小票机编号"), QStringLiteral("小票打印机编号")},
        {QStringLiteral("小票机打印字体"), QStringLiteral("小票打印字体")},
        {QStringLiteral("小票机走纸行数"), QStringLiteral("走纸行数")},
    };
    // Fields without an entry are shown under their own name, for example "顾显波特率".
    return labels.value(field, field);
}

ParameterForm parameterFormFromLoaded(const TDM &dm)
{
    const Parameters &p = dm.params;
    ParameterForm f;
    f.会员积分方式 = p.会员积分方式;
    f.会员积分_金额 = numberText(p.会员积分_金额);
    f.会员积分_数量 = QString::number(p.会员积分_数量);
    f.会员是否允许欠款 = p.会员是否允许欠款;
    f.会员卡内的最高欠款额 = p.会员卡内的最高欠款额.toString();
    f.是否给会员介绍人积分 = p.是否给会员介绍人积分;
    f.是否给会员介绍人积分_积分值 = numberText(p.是否给会员介绍人积分_积分值);
    f.是否每推荐会员一名一次性奖励积分 = p.是否每推荐会员一名一次性奖励积分;
    f.每推荐会员一名一次性奖励积分 = numberText(p.每推荐会员一名一次性奖励积分);
    f.储值卡积分规则 = p.储值卡积分规则;
    f.储值卡会员是否享受按会员级别打折优惠 = p.储值卡会员是否享受按会员级别打折优惠;
    f.储值卡会员是否享受冲值增值优惠 = p.储值卡会员是否享受冲值增值优惠;
    f.计次卡会员是否享受冲次增次优惠 = p.计次卡会员是否享受冲次增次优惠;
    f.会员积分剩余金额累计到下次积分 = p.会员积分剩余金额累计到下次积分;
    f.退货时退货价的依据 = p.退货时退货价的依据;
    f.Pagesize = QString::number(p.Pagesize);
    // The till number is shown as the file holds it.
    f.收银台编号 = dm.TillNo;
    // The file's value replaces dm.TillNo only when the file exists and the read succeeds; a read
    // error is swallowed and dm.TillNo stays.
    if (dm.ini().fileExists()) {
        try {
            f.收银台编号 = dm.ini().readString(kTill, QStringLiteral("编号"));
        } catch (const IniError &) {
        }
    }
    f.启动显示库存报警信息 = p.启动显示库存报警信息;
    f.启动显示会员事件提醒 = p.启动显示会员事件提醒;
    f.启动显示欠款会员信息 = p.启动显示欠款会员信息;
    f.启动储值卡会员余额不足提醒 = p.启动储值卡会员余额不足提醒;
    f.余额提醒限值 = p.余额提醒限值.toString();
    f.启动显示会员生日提醒 = p.启动显示会员生日提醒;
    f.会员生日提醒提前天数 = QString::number(p.会员生日提醒提前天数);
    f.启动显示会员卡到期提醒 = p.启动显示会员卡到期提醒;
    f.会员卡到期提醒提前天数 = QString::number(p.会员卡到期提醒提前天数);
    f.会员销售时打印小票 = p.会员销售时打印小票;
    f.销售退货时打印小票 = p.销售退货时打印小票;
    f.会员充值时打印小票 = p.会员充值时打印小票;
    f.小票打印份数 = QString::number(p.小票打印份数);
    f.小票标题1 = p.小票标题1;
    f.小票标题2 = p.小票标题2;
    f.小票脚注1 = p.小票脚注1;
    f.小票脚注2 = p.小票脚注2;
    f.小票脚注3 = p.小票脚注3;
    f.当前是否促销 = p.当前是否促销;
    f.促销打折方式 = p.促销打折方式;
    f.促销打折_全场打折率 = numberText(p.促销打折_全场打折率);
    f.促销打折_会员打折方式 = p.促销打折_会员打折方式;
    f.过滤_编号 = p.过滤_编号;
    f.过滤_条形码 = p.过滤_条形码;
    f.过滤_辅助条码 = p.过滤_辅助条码;
    f.过滤_名称 = p.过滤_名称;
    f.过滤_拼音简码 = p.过滤_拼音简码;

    f.是否有小票机 = p.是否有小票机;
    f.小票机类型 = p.小票机类型;
    f.小票机编号 = QString::number(p.小票机编号);
    f.小票机打印字体 = QString::number(p.小票机打印字体);
    f.小票打印机端口 = p.小票打印机端口;
    f.小票机走纸行数 = QString::number(p.小票机走纸行数);
    f.小票机是否接钱箱 = p.小票机是否接钱箱;
    f.是否有磁卡读写器 = p.是否有磁卡读写器;
    f.磁卡读写器类型 = p.磁卡读写器类型;
    f.磁卡读写器端口 = p.磁卡读写器端口;
    f.磁卡读写器磁道Index = p.磁卡读写器磁道 - 1;
    f.是否有ID卡读卡器 = p.是否有ID卡读卡器;
    f.ID卡读卡器端口 = p.ID卡读卡器端口;
    f.ID卡读卡器波特率 = QString::number(p.ID卡读卡器波特率);
    f.是否有顾客显示器 = p.是否有顾客显示器;
    f.顾显类型 = p.顾显类型;
    f.顾显端口 = p.顾显端口;
    f.顾显波特率 = QString::number(p.顾显波特率);
    f.是否有条码打印机 = p.是否有条码打印机;
    f.条码打印机属性Index = p.条码打印机属性;
    f.条码打印机类型 = p.条码打印机类型;
    f.条码打印机端口 = p.条码打印机端口;
    // Width and resolution come from the workstation file, not from dm.params, through the same
    // fallbacks used elsewhere.
    f.小票纸宽 = ReceiptPaperWidth(dm.ini());
    f.条码打印机分辨率 = LabelPrinterDpi(dm.ini());
    return f;
}

OpResult SaveParameters(TDM &dm, const ParameterForm &f)
{
    // The right is checked before any box, so an operator without it never sees a field refusal.
    if (!dm.HasRight(QStringLiteral("系统参数设置")))
        return OpResult::fail(kNoRight);
    OpResult refusal;
    const std::optional<Numbers> n = checkNumbers(f, refusal);
    if (!n)
        return refusal;
    // Nothing is written when the workstation file is gone: the row and the file change together.
    if (!dm.ini().fileExists())
        return OpResult::fail(IniSettings::missingFileMessage());

    // Each pair holds a pointer to the form's text; the first title or footer whose trimmed text
    // fails schema::checkText is returned before anything is written.
    for (const auto &[label, text] : {std::pair{QStringLiteral("小票标题1"), &f.小票标题1}, std::pair{QStringLiteral("小票标题2"), &f.小票标题2},
                                      std::pair{QStringLiteral("小票脚注1"), &f.小票脚注1}, std::pair{QStringLiteral("小票脚注2"), &f.小票脚注2},
                                      std::pair{QStringLiteral("小票脚注3"), &f.小票脚注3}})
        if (const OpResult r = schema::checkText(text->trimmed(), label); !r)
            return r;

    // A blank till number is written as "001".
    QString till = f.收银台编号.trimmed();
    if (till.isEmpty())
        till = QStringLiteral("001");

    // The row and the file are saved together or not at all: the file is prepared first,
    // written (atomically) inside the row's transaction, and put back if the commit fails.
    const QString notSaved = QStringLiteral("系统参数没有保存：");
    // Both objects point at the same path. before becomes a copy of the file as loaded, and is
    // used to restore the file if the commit fails.
    IniFile file(dm.ini().path());
    IniFile before(dm.ini().path());
    try {
        // All workstation keys in one file write: the file holds either the old or the new set.
        if (!file.load())
            throw IniError(IniSettings::missingFileMessage());
        before = file;
        // A rejected section or key throws before the transaction is opened and before the file is
        // saved, so neither store changes.
        const auto put = [&](const QString &section, const QString &key, const QString &value) {
            if (!file.setValue(section, key, value))
                throw IniError(QStringLiteral("INI节名或键名无效:[%1] %2").arg(section, key));
        };
        const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        put(kTill, QStringLiteral("编号"), till);
        put(kParam, QStringLiteral("是否有小票机"), flag(f.是否有小票机));
        put(kParam, QStringLiteral("小票机类型"), f.小票机类型.trimmed());
        put(kParam, QStringLiteral("小票机编号"), QString::number(n->小票机编号));
        put(kParam, QStringLiteral("小票机打印字体"), QString::number(n->小票机打印字体));
        put(kParam, QStringLiteral("小票打印机端口"), f.小票打印机端口.trimmed());
        put(kParam, QStringLiteral("小票机走纸行数"), QString::number(n->小票机走纸行数));
        put(kParam, QStringLiteral("小票机是否接钱箱"), flag(f.小票机是否接钱箱));
        // The width and the resolution are written only as one of their two allowed values; any
        // other form value falls back to 58 or 203.
        put(kParam, QStringLiteral("小票纸宽"), f.小票纸宽 == 80 ? QStringLiteral("80") : QStringLiteral("58"));
        put(kParam, QStringLiteral("是否有磁卡读写器"), flag(f.是否有磁卡读写器));
        put(kParam, QStringLiteral("磁卡读写器类型"), f.磁卡读写器类型.trimmed());
        put(kParam, QStringLiteral("磁卡读写器端口"), f.磁卡读写器端口.trimmed());
        // The form holds a zero-based list index, so index 2 is written as track 3.
        put(kParam, QStringLiteral("磁卡读写器磁道"), QString::number(f.磁卡读写器磁道Index + 1));
        put(kParam, QStringLiteral("是否有ID卡读卡器"), flag(f.是否有ID卡读卡器));
        put(kParam, QStringLiteral("ID卡读卡器端口"), f.ID卡读卡器端口.trimmed());
        put(kParam, QStringLiteral("ID卡读卡器波特率"), QString::number(n->ID卡读卡器波特率));
        put(kParam, QStringLiteral("是否有顾客显示器"), flag(f.是否有顾客显示器));
        put(kParam, QStringLiteral("顾显类型"), f.顾显类型.trimmed());
        put(kParam, QStringLiteral("顾显端口"), f.顾显端口.trimmed());
        put(kParam, QStringLiteral("顾显波特率"), QString::number(n->顾显波特率));
        put(kParam, QStringLiteral("是否有条码打印机"), flag(f.是否有条码打印机));
        put(kParam, QStringLiteral("条码打印机属性"), QString::number(f.条码打印机属性Index));
        put(kParam, QStringLiteral("条码打印机类型"), f.条码打印机类型.trimmed());
        put(kParam, QStringLiteral("条码打印机端口"), f.条码打印机端口.trimmed());
        put(kParam, QStringLiteral("条码打印机分辨率"), f.条码打印机分辨率 == 300 ? QStringLiteral("300") : QStringLiteral("203"));
        put(kFilter, QStringLiteral("编号"), flag(f.过滤_编号));
        put(kFilter, QStringLiteral("条形码"), flag(f.过滤_条形码));
        put(kFilter, QStringLiteral("辅助条码"), flag(f.过滤_辅助条码));
        put(kFilter, QStringLiteral("名称"), flag(f.过滤_名称));
        put(kFilter, QStringLiteral("拼音简码"), flag(f.过滤_拼音简码));
        Database &db = dm.db();
        // The transaction opens only after every file key has been staged, so staging errors never
        // touch the database.
        Transaction tx(db);
        // The table holds one row; every row is kept equal so that "the first row" is unambiguous.
        requireRow(db.run(QStringLiteral(
            "UPDATE 系统参数 SET 会员积分方式=?, 会员积分_金额=?, 会员积分_数量=?, 会员是否允许欠款=?, 会员卡内的最高欠款额=?, "
            "是否给会员介绍人积分=?, 是否给会员介绍人积分_积分值=?, 是否每推荐会员一名一次性奖励积分=?, 每推荐会员一名一次性奖励积分=?, "
            "储值卡积分规则=?, 储值卡会员是否享受按会员级别打折优惠=?, 储值卡会员是否享受冲值增值优惠=?, 计次卡会员是否享受冲次增次优惠=?, "
            "会员积分剩余金额累计到下次积分=?, 退货时退货价的依据=?, Pagesize=?, "
            "启动显示库存报警信息=?, 启动显示会员事件提醒=?, 启动显示欠款会员信息=?, 启动储值卡会员余额不足提醒=?, 余额提醒限值=?, "
            "启动显示会员生日提醒=?, 会员生日提醒提前天数=?, 启动显示会员卡到期提醒=?, 会员卡到期提醒提前天数=?, "
            "会员销售时打印小票=?, 销售退货时打印小票=?, 会员充值时打印小票=?, 小票打印份数=?, "
            "小票标题1=?, 小票标题2=?, 小票脚注1=?, 小票脚注2=?, 小票脚注3=?, "
            "当前是否促销=?, 促销打折方式=?, 促销打折_全场打折率=?, 促销打折_会员打折方式=?"),
            {f.会员积分方式, n->会员积分_金额, n->会员积分_数量, f.会员是否允许欠款, n->会员卡内的最高欠款额.toDouble(),
             f.是否给会员介绍人积分, n->是否给会员介绍人积分_积分值, f.是否每推荐会员一名一次性奖励积分, n->每推荐会员一名一次性奖励积分,
             f.储值卡积分规则, f.储值卡会员是否享受按会员级别打折优惠, f.储值卡会员是否享受冲值增值优惠, f.计次卡会员是否享受冲次增次优惠,
             f.会员积分剩余金额累计到下次积分, f.退货时退货价的依据, n->Pagesize,
             f.启动显示库存报警信息, f.启动显示会员事件提醒, f.启动显示欠款会员信息, f.启动储值卡会员余额不足提醒, n->余额提醒限值.toDouble(),
             f.启动显示会员生日提醒, n->会员生日提醒提前天数, f.启动显示会员卡到期提醒, n->会员卡到期提醒提前天数,
             f.会员销售时打印小票, f.销售退货时打印小票, f.会员充值时打印小票, n->小票打印份数,
             f.小票标题1.trimmed(), f.小票标题2.trimmed(), f.小票脚注1.trimmed(), f.小票脚注2.trimmed(), f.小票脚注3.trimmed(),
             f.当前是否促销, f.促销打折方式, n->促销打折_全场打折率, f.促销打折_会员打折方式}));
        // The file is written after the UPDATE but before the commit. If the write fails, the
        // IniError leaves the transaction uncommitted.
        if (!file.save())
            throw IniError(QStringLiteral("INI文件无法写入:") + dm.ini().path());
        try {
            tx.commit();
        } catch (const DbError &) {
            // When the commit throws, the old file is written back and the DbError is rethrown, to
            // be reported below as not saved. If the restore itself fails, the message instead
            // says that the file already holds the new settings.
            if (!before.save())
                return OpResult::fail(QStringLiteral("数据库中的系统参数没有保存，但 %1 已经写入了新的外设和收银台设置")
                                          .arg(dm.ini().path()));
            throw;
        }
    } catch (const DbError &e) {
        return OpResult::fail(notSaved + e.message());
    } catch (const IniError &e) {
        return OpResult::fail(notSaved + e.message());
    } catch (const ParameterError &e) {
        return OpResult::fail(notSaved + e.message());
    }
    // Logged only after both the row and the file were saved. A reload failure below still returns
    // a failure, but the message says the parameters were saved.
    dm.WriteOperationLog(QStringLiteral("修改[系统参数]"));
    const QString reloadFailed = QStringLiteral("系统参数已经保存，但重新读取时出错：");
    // Taken before LoadParameters so it can be compared with the till number that LoadParameters
    // reloads.
    const QString tillBefore = dm.TillNo.trimmed();
    try {
        LoadParameters(dm);
    } catch (const DbError &e) {
        return OpResult::fail(reloadFailed + e.message());
    } catch (const IniError &e) {
        return OpResult::fail(reloadFailed + e.message());
    } catch (const ParameterError &e) {
        return OpResult::fail(reloadFailed + e.message());
    }
    // The register of workstations follows a changed till number (the warnings window reads it).
    if (dm.TillNo.trimmed() != tillBefore) {
        try {
            // Every exception from registering is swallowed, so the save still reports success.
            RegisterWorkstation(dm);
        } catch (...) {
        }
    }
    return OpResult::success(QStringLiteral("系统参数保存完毕"));
}

ShopInfo LoadShopInfo(TDM &dm)
{
    // Takes the first row returned. SaveParameters and SaveShopInfo update every row, which keeps
    // all rows the same.
    QSqlQuery q = dm.db().run(QStringLiteral("SELECT 店铺编号, 店铺名称, 联系电话, 传真号码, 邮编, 所在地址, 备注 FROM 系统参数"));
    if (!q.next())
        throw ParameterError(QStringLiteral("系统参数表中没有记录"));
    // A NULL column gives an empty text rather than the string form of a null QVariant.
    const auto text = [&](int i) { return q.value(i).isNull() ? QString() : q.value(i).toString(); };
    return ShopInfo{text(0), text(1), text(2), text(3), text(4), text(5), text(6)};
}

OpResult SaveShopInfo(TDM &dm, const ShopInfo &info)
{
    if (!dm.HasRight(QStringLiteral("店铺信息设置")))
        return OpResult::fail(kNoRight);
    // Only the number and the name are trimmed. The other texts are checked, written and copied
    // exactly as typed.
    const QString number = info.店铺编号.trimmed();
    const QString name = info.店铺名称.trimmed();
    if (number.isEmpty())
        return OpResult::fail(QStringLiteral("店铺编号不能为空,请您重新输入"), QStringLiteral("店铺编号"));
    if (name.isEmpty())
        return OpResult::fail(QStringLiteral("店铺名称不能为空,请您重新输入"), QStringLiteral("店铺名称"));
    const OpResult lengths = schema::checkTextColumns(
        QStringLiteral("系统参数"),
        {QStringLiteral("店铺编号"), QStringLiteral("店铺名称"), QStringLiteral("联系电话"), QStringLiteral("传真号码"),
         QStringLiteral("邮编"), QStringLiteral("所在地址")},
        {number, name, info.联系电话, info.传真号码, info.邮编, info.所在地址});
    if (!lengths)
        return lengths;
    try {
        Database &db = dm.db();
        Transaction tx(db);
        requireRow(db.run(QStringLiteral("UPDATE 系统参数 SET 店铺编号=?, 店铺名称=?, 联系电话=?, 传真号码=?, 邮编=?, 所在地址=?, 备注=?"),
                          {number, name, info.联系电话, info.传真号码, info.邮编, info.所在地址, info.备注}));
        tx.commit();
    } catch (const DbError &e) {
        return OpResult::fail(e.message());
    } catch (const ParameterError &e) {
        return OpResult::fail(e.message());
    }
    // dm.params changes only after a successful commit, so a refused or failed save leaves the
    // loaded values as they were.
    dm.params.店铺编号 = number;
    dm.params.店铺名称 = name;
    dm.params.联系电话 = info.联系电话;
    dm.params.传真号码 = info.传真号码;
    dm.params.邮编 = info.邮编;
    dm.params.所在地址 = info.所在地址;
    dm.params.备注 = info.备注;
    dm.WriteOperationLog(QStringLiteral("修改店铺信息"));
    return OpResult::success(QStringLiteral("修改完成"));
}

} // namespace vt
