/*
 * Loads the shop's business parameters from the first row of the 系统参数 table, and this
 * workstation's device, till and goods-filter settings from the ini file. Everything is read into
 * a copy of dm.params. RowReader converts each column by its kind and throws ParameterError when a
 * column is absent, when a non-text value is NULL, or when a value does not convert. The copy and
 * the till number reach dm only after every read has succeeded. A blank track or till number is
 * replaced and written back to the ini file before that point.
 */
#include "Parameters.h"
#include "TDM.h"
#include <QSqlRecord>

namespace vt {

// The QString is kept alongside the UTF-8 text given to runtime_error, so message() returns the
// original Unicode text unchanged.
ParameterError::ParameterError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// The three ini sections read below: device settings, the till number, and the goods-lookup filter
// flags.
const QString kParam = QStringLiteral("PARAM");
const QString kTill = QStringLiteral("收银台");
const QString kFilter = QStringLiteral("过滤项目");

// Reads the columns of the one parameter row; a column the loader does not guard must
// hold a value of its type, otherwise the whole load fails.
class RowReader {
public:
    // The reader keeps only a reference, so the record must outlive it; LoadParameters declares
    // rec just before the reader in the same scope.
    explicit RowReader(const QSqlRecord &rec) : m_rec(rec) {}

    // A missing column and a NULL value throw different messages. Every typed reader except text()
    // goes through this check.
    QVariant required(const QString &column) const
    {
        const int i = m_rec.indexOf(column);
        if (i < 0)
            throw ParameterError(QStringLiteral("系统参数表缺少字段[%1]").arg(column));
        const QVariant v = m_rec.value(i);
        if (v.isNull())
            throw ParameterError(QStringLiteral("系统参数[%1]没有值").arg(column));
        return v;
    }
    // NULL reads as empty text.
    QString text(const QString &column) const
    {
        // A missing column still throws here; only NULL is tolerated.
        const int i = m_rec.indexOf(column);
        if (i < 0)
            throw ParameterError(QStringLiteral("系统参数表缺少字段[%1]").arg(column));
        return m_rec.value(i).isNull() ? QString() : m_rec.value(i).toString();
    }
    int integer(const QString &column) const
    {
        const QVariant v = required(column);
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw bad(column);
        return int(d < 0 ? d - 0.5 : d + 0.5);
    }
    double number(const QString &column) const
    {
        bool ok = false;
        const double d = required(column).toDouble(&ok);
        if (!ok)
            throw bad(column);
        return d;
    }
    Money money(const QString &column) const
    {
        const QVariant v = required(column);
        bool ok = false;
        // The value is checked as a number first, so only numeric values ever reach
        // Money::fromVariant.
        v.toDouble(&ok);
        if (!ok)
            throw bad(column);
        return Money::fromVariant(v);
    }
    bool flag(const QString &column) const
    {
        // Accepts a real bool, any integer (0 is false, 2 is true), or "true"/"t"/"false"/"f" in
        // any case with surrounding spaces. Anything else, such as "yes", throws.
        const QVariant v = required(column);
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        // SQLite keeps booleans as 0/1 (and a hand-edited file may hold "true"/"false").
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (ok)
            return n != 0;
        const QString s = v.toString().trimmed().toLower();
        if (s == QLatin1String("true") || s == QLatin1String("t"))
            return true;
        if (s == QLatin1String("false") || s == QLatin1String("f"))
            return false;
        throw bad(column);
    }

private:
    // Returns the error rather than throwing it, so callers write throw bad(column).
    static ParameterError bad(const QString &column)
    {
        return ParameterError(QStringLiteral("系统参数[%1]的值无效").arg(column));
    }
    const QSqlRecord &m_rec;
};

} // namespace

void LoadParameters(TDM &dm)
{
    // Works on a copy, so a throw anywhere below leaves dm.params as it was.
    Parameters p = dm.params;
    {
        QSqlQuery q = dm.db().run(QStringLiteral("SELECT * FROM 系统参数"));
        // Only the first row the query returns is used; any further rows are ignored.
        if (!q.next())
            throw ParameterError(QStringLiteral("系统参数表中没有记录"));
        const QSqlRecord rec = q.record();
        const RowReader r(rec);
// The member name is stringized into the column name, so each member must be spelled exactly like
// its column. For example, VT_P(flag, 当前是否促销) reads the column "当前是否促销".
#define VT_P(kind, key) p.key = r.kind(QStringLiteral(#key))
        p.店铺编号 = r.text(QStringLiteral("店铺编号")).trimmed();
        // A blank or NULL shop number falls back to the struct's own default; unlike the ini
        // defaults, it is not written back.
        if (p.店铺编号.isEmpty())
            p.店铺编号 = QStringLiteral("0001");
        p.店铺名称 = r.text(QStringLiteral("店铺名称")).trimmed();
        VT_P(integer, 会员积分方式);
        VT_P(number, 会员积分_金额);
        VT_P(integer, 会员积分_数量);
        VT_P(flag, 会员是否允许欠款);
        VT_P(money, 会员卡内的最高欠款额);
        VT_P(flag, 启动显示库存报警信息);
        VT_P(flag, 启动显示会员事件提醒);
        VT_P(flag, 启动显示欠款会员信息);
        VT_P(flag, 启动储值卡会员余额不足提醒);
        VT_P(money, 余额提醒限值);
        VT_P(flag, 启动显示会员生日提醒);
        VT_P(integer, 会员生日提醒提前天数);
        VT_P(flag, 启动显示会员卡到期提醒);
        VT_P(integer, 会员卡到期提醒提前天数);
        VT_P(flag, 会员销售时打印小票);
        VT_P(flag, 销售退货时打印小票);
        VT_P(flag, 会员充值时打印小票);
        VT_P(integer, 小票打印份数);
        VT_P(text, 小票标题1);
        VT_P(text, 小票标题2);
        VT_P(text, 小票脚注1);
        VT_P(text, 小票脚注2);
        VT_P(text, 小票脚注3);
        VT_P(integer, Pagesize);
        VT_P(flag, 当前是否促销);
        VT_P(integer, 促销打折方式);
        VT_P(number, 促销打折_全场打折率);
        VT_P(integer, 促销打折_会员打折方式);
        VT_P(integer, 退货时退货价的依据);
        VT_P(flag, 是否允许零库存销售);
        VT_P(flag, 是否给会员介绍人积分);
        VT_P(number, 是否给会员介绍人积分_积分值);
        VT_P(flag, 是否每推荐会员一名一次性奖励积分);
        VT_P(number, 每推荐会员一名一次性奖励积分);
        VT_P(integer, 储值卡积分规则);
        VT_P(flag, 储值卡会员是否享受按会员级别打折优惠);
        VT_P(flag, 储值卡会员是否享受冲值增值优惠);
        VT_P(flag, 计次卡会员是否享受冲次增次优惠);
        VT_P(flag, 会员积分剩余金额累计到下次积分);
        VT_P(flag, 是否允许会员多级积分);
        VT_P(text, 联系电话);
        VT_P(text, 传真号码);
        VT_P(text, 邮编);
        VT_P(text, 所在地址);
        VT_P(text, 备注);
#undef VT_P
    }

    IniSettings &ini = dm.ini();
// Same pattern as VT_P: the ini key in section [PARAM] is spelled exactly like the member.
#define VT_INI(kind, key) p.key = ini.kind(kParam, QStringLiteral(#key))
    VT_INI(readBool, 是否有小票机);
    VT_INI(readString, 小票机类型);
    VT_INI(readInteger, 小票机编号);
    VT_INI(readInteger, 小票机打印字体);
    VT_INI(readString, 小票打印机端口);
    VT_INI(readInteger, 小票机走纸行数);
    VT_INI(readBool, 小票机是否接钱箱);
    VT_INI(readBool, 是否有磁卡读写器);
    VT_INI(readString, 磁卡读写器类型);
    VT_INI(readString, 磁卡读写器端口);
    VT_INI(readInteger, 磁卡读写器磁道);
    VT_INI(readBool, 是否有ID卡读卡器);
    VT_INI(readString, ID卡读卡器端口);
    VT_INI(readInteger, ID卡读卡器波特率);
    VT_INI(readBool, 是否有顾客显示器);
    VT_INI(readString, 顾显类型);
    VT_INI(readString, 顾显端口);
    VT_INI(readInteger, 顾显波特率);
    VT_INI(readBool, 是否有条码打印机);
    VT_INI(readInteger, 条码打印机属性);
    VT_INI(readString, 条码打印机类型);
    VT_INI(readString, 条码打印机端口);
#undef VT_INI
    // A track of 0 becomes 2, both in memory and in the file, so later loads read 2 directly.
    if (p.磁卡读写器磁道 == 0) {
        p.磁卡读写器磁道 = 2;
        ini.writeInteger(kParam, QStringLiteral("磁卡读写器磁道"), 2);
    }

    // A blank till number becomes "001" and is saved under [收银台] 编号.
    QString till = ini.readString(kTill, QStringLiteral("编号")).trimmed();
    if (till.isEmpty()) {
        till = QStringLiteral("001");
        ini.writeString(kTill, QStringLiteral("编号"), till);
    }

    p.过滤_编号 = ini.readBool(kFilter, QStringLiteral("编号"));
    p.过滤_条形码 = ini.readBool(kFilter, QStringLiteral("条形码"));
    p.过滤_辅助条码 = ini.readBool(kFilter, QStringLiteral("辅助条码"));
    p.过滤_名称 = ini.readBool(kFilter, QStringLiteral("名称"));
    p.过滤_拼音简码 = ini.readBool(kFilter, QStringLiteral("拼音简码"));

    // Reached only when nothing above threw; the params and the till number are assigned together.
    dm.params = p;
    dm.TillNo = till;
}

} // namespace vt
