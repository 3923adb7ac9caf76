/*
 * Describes the whole database in code and brings a live database up to it. Tables are declared in
 * a compact "name:type" notation parsed by def, and indexes by buildIndexes. Rights columns,
 * numbered documents, text indexes and seed rows are static lists built on first use. ensure first
 * runs isComplete, which only reads, and returns if the version matches and everything is present.
 * Otherwise it takes a transaction, re-reads the version, creates missing tables, columns and
 * indexes, runs the version upgrades in a fixed order, seeds default rows and stamps the version.
 * checkText and checkTextColumns use the same definitions to refuse text a column cannot store.
 */
#include "Schema.h"
#include "ConnectionFacts.h"
#include "DayTotals.h"
#include "PinyinSearch.h"
#include "RecordNumber.h"
#include "TextHelpers.h"
#include <QDate>
#include <QDateTime>
#include "Money.h"
#include <cmath>
#include <functional>
#include <QSqlQuery>

namespace vt {

// Case-insensitive, as are the column comparisons in ensure and isComplete.
bool TableDef::hasColumn(const QString &c) const
{
    for (const auto &col : columns)
        if (col.name.compare(c, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace schema {

namespace {

// Compact column notation: "名称:t". Types: a autonumber, t text, m memo, i integer,
// n number, $ money, b boolean, d date, dt date-time, bin binary.
TableDef def(const QString &name, const QString &spec)
{
    TableDef t{name, {}};
    // Columns are separated by spaces, so a column name can never contain one. Repeated spaces,
    // such as the padding around memberCopy and goodsCopy, are skipped.
    const QStringList parts = spec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        // The split is at the last colon, so everything before it is the name, parentheses
        // included. A part without a colon yields itself as both name and type, and so reaches the
        // fatal branch unless the whole part is a type letter.
        const int colon = p.lastIndexOf(QLatin1Char(':'));
        const QString col = p.left(colon);
        const QString ty = p.mid(colon + 1);
        ColType ct = ColType::Text;
        if (ty == QLatin1String("a")) ct = ColType::AutoNumber;
        else if (ty == QLatin1String("t")) ct = ColType::Text;
        else if (ty == QLatin1String("m")) ct = ColType::Memo;
        else if (ty == QLatin1String("i")) ct = ColType::Integer;
        else if (ty == QLatin1String("n")) ct = ColType::Number;
        else if (ty == QLatin1String("$")) ct = ColType::Money;
        else if (ty == QLatin1String("b")) ct = ColType::Boolean;
        else if (ty == QLatin1String("d")) ct = ColType::Date;
        else if (ty == QLatin1String("dt")) ct = ColType::DateTime;
        else if (ty == QLatin1String("bin")) ct = ColType::Binary;
        else qFatal("bad column type in schema: %s", qPrintable(p));
        t.columns.append({col, ct});
    }
    return t;
}

// Column runs shared by many tables. The leading and trailing spaces let them be joined straight
// after "ID:a" and before the next column.
QString memberCopy() { return QStringLiteral(" 店号:t 会员编号:t 会员卡号:t 会员姓名:t "); }
QString goodsCopy() { return QStringLiteral(" 商品编号:t 商品条形码:t 商品辅助条码:t 商品名称:t 商品属性:t 商品类型:t "); }

QStringList buildRights()
{
    // Each listed area gets a _读写 and a _浏览 column, followed by single-purpose rights. This order
    // is the column order of the 操作权限 table and of the admin rights row inserted by the seed.
    QStringList r;
    const char *pairs[] = {"商品档案", "商品报损管理", "商品盘点管理", "分店调拨管理", "会员档案", "会员充值",
                           "会员充次", "会员换卡管理", "会员积分送礼", "会员办卡押金处理", "会员注销管理",
                           "进货及退货管理", "销售及退货管理", "会员事件提醒", "日常收支管理", "信息统计管理",
                           "会员包月"};
    for (const char *p : pairs) {
        r << QString::fromUtf8(p) + QStringLiteral("_读写") << QString::fromUtf8(p) + QStringLiteral("_浏览");
    }
    r << QStringLiteral("操作权限设置") << QStringLiteral("管理员设置") << QStringLiteral("允许销售时指定单价")
      << QStringLiteral("允许销售时指定赠送") << QStringLiteral("允许销售时指定折率") << QStringLiteral("查看进货价及利润")
      << QStringLiteral("会员挂失及恢复管理") << QStringLiteral("系统数据维护") << QStringLiteral("查看操作日志信息")
      << QStringLiteral("查看资金汇总信息") << QStringLiteral("排行榜信息查询") << QStringLiteral("销售分类打折设置")
      << QStringLiteral("分店信息设置") << QStringLiteral("商品类型设置") << QStringLiteral("产地类型设置")
      << QStringLiteral("货位设置") << QStringLiteral("供应商信息设置") << QStringLiteral("日常收支类型设置")
      << QStringLiteral("证件类型设置") << QStringLiteral("会员级别设置") << QStringLiteral("会员单位类型设置")
      << QStringLiteral("会员部门类型设置") << QStringLiteral("店铺信息设置") << QStringLiteral("系统参数设置");
    return r;
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;
    // Every rights column is appended to 操作权限 as a boolean, so that table grows with rightColumns.
    QString rights = QStringLiteral("ID:a 类型名称:t");
    for (const QString &r : rightColumns())
        rights += QLatin1Char(' ') + r + QStringLiteral(":b");

    t << def(QStringLiteral("系统参数"),
             QStringLiteral("店铺编号:t 店铺名称:t 会员积分方式:i 会员积分_金额:n 会员积分_数量:i 会员是否允许欠款:b "
                            "会员卡内的最高欠款额:n 启动显示库存报警信息:b 启动显示会员事件提醒:b 启动显示欠款会员信息:b "
                            "启动储值卡会员余额不足提醒:b 余额提醒限值:n 启动显示会员生日提醒:b 会员生日提醒提前天数:i "
                            "启动显示会员卡到期提醒:b 会员卡到期提醒提前天数:i 会员销售时打印小票:b 销售退货时打印小票:b "
                            "会员充值时打印小票:b 小票打印份数:i 小票标题1:t 小票标题2:t 小票脚注1:t 小票脚注2:t 小票脚注3:t "
                            "Pagesize:i 当前是否促销:b 促销打折方式:i 促销打折_全场打折率:n 促销打折_会员打折方式:i "
                            "退货时退货价的依据:i 是否允许零库存销售:b 是否给会员介绍人积分:b 是否给会员介绍人积分_积分值:n "
                            "是否每推荐会员一名一次性奖励积分:b 每推荐会员一名一次性奖励积分:n 储值卡积分规则:i "
                            "储值卡会员是否享受按会员级别打折优惠:b 储值卡会员是否享受冲值增值优惠:b 计次卡会员是否享受冲次增次优惠:b "
                            "会员积分剩余金额累计到下次积分:b 是否允许会员多级积分:b 联系电话:t 传真号码:t 邮编:t 所在地址:t 备注:m"))
      << def(QStringLiteral("管理员档案"), QStringLiteral("ID:a 编号:t 姓名:t 密码:t 权限类型:t"))
      << def(QStringLiteral("操作权限"), rights)
      << def(QStringLiteral("操作日志"), QStringLiteral("ID:a 操作时间:dt 操作员:t 收银机:t 事件:m"))
      << def(QStringLiteral("店面信息"), QStringLiteral("ID:a 编号:t 名称:t 地址:t 分店地址:t 联系人:t 联系电话:t 联系手机:t 传真号码:t 联系邮箱:t 备注:m"))
      << def(QStringLiteral("收件邮箱"), QStringLiteral("ID:a 邮箱名称:t 邮箱地址:t"))
      << def(QStringLiteral("邮箱设置"), QStringLiteral("发件电子邮箱:t 邮箱帐户名称:t 邮箱登录密码:t 邮件中采用的名称:t SMTP服务器:t 文本内容:m 加密方式:t"))
      << def(QStringLiteral("数据导入导出"), QStringLiteral("导出路径:t 最后一次导出操作员:t 最后一次导入操作员:t 最后一次导出时间:dt 最后一次导入时间:dt"))
      // dictionaries
      << def(QStringLiteral("商品类型"), QStringLiteral("ID:a 类型属性:t 类型名称:t"))
      << def(QStringLiteral("产地类型"), QStringLiteral("ID:a 类型名称:t"))
      << def(QStringLiteral("货位类型"), QStringLiteral("ID:a 类型名称:t"))
      << def(QStringLiteral("供应商档案"), QStringLiteral("ID:a 名称:t 地址:t 联系人:t 联系电话:t 联系传真:t 联系手机:t 联系邮箱:t 备注:m"))
      << def(QStringLiteral("销售分类打折信息"), QStringLiteral("ID:a 类型属性:t 类型名称:t 打折率:n"))
      << def(QStringLiteral("会员级别"), QStringLiteral("ID:a 级别名称:t 积分区间(下限):i 积分区间(上限):i 折扣率:i"))
      << def(QStringLiteral("证件类型"), QStringLiteral("ID:a 类型名称:t"))
      << def(QStringLiteral("会员单位类型"), QStringLiteral("ID:a 类型名称:t"))
      << def(QStringLiteral("会员部门类型"), QStringLiteral("ID:a 类型名称:t"))
      << def(QStringLiteral("日常收支类型"), QStringLiteral("ID:a 类型名称:t"))
      // members
      << def(QStringLiteral("会员档案"),
             QStringLiteral("ID:a 编号:t 卡号:t 姓名:t 店号:t 性别:t 出生日期:d 类型:t 级别:t 所在单位:t 所在部门:t "
                            "有效证件:t 证件号码:t 联系电话:t 联系手机:t 联系邮箱:t 其它联系方式:t 住址:t 登记日期:d "
                            "操作员:t 办卡押金:$ 卡内金额:$ 卡内次数:n 是否根据积分自动升级:b 是否有期限限制:b 到期日期:d "
                            "介绍人编号:t 介绍人卡号:t 介绍人姓名:t 积分:n 积分余数:n 备注:m 状态:t 照片:t IMAGE:bin 密码:t "
                            "购买数量:n 购买总额:$ 充值次数:n 充值总额:$ 充次次数:n 充次总额:$"))
      << def(QStringLiteral("会员充值"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("操作员:t 备注:m 卡内余额:$ 充值金额:$ 赠送金额:$ 实充总额:$ 充值日期:d"))
      << def(QStringLiteral("会员充次"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("操作员:t 备注:m 卡内余次:n 充次次数:n 赠送次数:n 实充次数:n 充次金额:$ 充次日期:d"))
      << def(QStringLiteral("会员包月"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("操作员:t 有效范围:m 单月费用:$ 包月月数:i 总费用:$ 现金支付:$ 卡内支付:$ 找零金额:$ 开始日期:d 结束日期:d 登记日期:d 是否结束:b"))
      << def(QStringLiteral("会员积分送礼信息"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("操作员:t 备注:m 原积分:n 减少积分:n 商品编号:t 商品条形码:t 商品辅助条码:t 商品名称:t 商品属性:t 商品价值:$ 操作日期:d"))
      << def(QStringLiteral("会员办卡押金处理"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("操作员:t 备注:m 操作属性:t 金额:$ 处理日期:d"))
      << def(QStringLiteral("会员注销信息"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("注销操作员:t 注销日期:d 返还办卡押金:$ 返还卡内余额:$ 是否恢复:b 恢复日期:d 恢复操作员:t 收取办卡押金:$ 收取充值金额:$"))
      << def(QStringLiteral("会员换卡信息"), QStringLiteral("ID:a") + memberCopy() + QStringLiteral("操作员:t 备注:m 原卡号:t 新卡号:t 换卡日期:d"))
      << def(QStringLiteral("会员事件提醒"),
             QStringLiteral("ID:a 会员编号:t 会员卡号:t 会员姓名:t 编号:t 联系电话:t 联系手机:t 联系邮箱:t 其它联系方式:t 住址:t "
                            "提醒内容:m 提醒状态:t 联系结果:t 提醒方式:t 提醒时间:d 星期一:b 星期二:b 星期三:b 星期四:b 星期五:b "
                            "星期六:b 星期日:b 每月提醒日期:i 每年提醒月份:i 每年提醒日期:i 登记日期:d"))
      // goods and stock
      << def(QStringLiteral("商品档案"),
             QStringLiteral("ID:a 编号:t 名称:t 条形码:t 辅助条码:t 拼音简码:t 属性:t 类型:t 产地:t 货位:t 供应商:t "
                            "库存数量:n 库存下限:n 进货价:$ 零售价:$ 最低售价:$ 简介:m 是否参与积分:b 是否参与打折:b "
                            "是否参与计次:b 登记日期:d 操作员:t 进货数量:n 进货总额:$ 销售数量:n 销售总额:$ 报损数量:n "
                            "报损总额:$ 盘亏数量:n 盘亏总额:$ 盘盈数量:n 盘盈总额:$ 是否注销:b"))
      << def(QStringLiteral("商品进货信息"), QStringLiteral("ID:a 店号:t 操作员:t") + goodsCopy() + QStringLiteral("单号:t 供应商:t 进货数:n 进货价:$ 进货总额:$ 进货日期:d"))
      << def(QStringLiteral("商品退货信息"), QStringLiteral("ID:a 店号:t 操作员:t") + goodsCopy() + QStringLiteral("单号:t 供应商:t 退货数:n 退货价:$ 退货总额:$ 退货日期:d"))
      << def(QStringLiteral("商品报损"), QStringLiteral("ID:a 店号:t 操作员:t") + goodsCopy() + QStringLiteral("报损数量:n 进货价:$ 损失金额:$ 报损日期:d"))
      << def(QStringLiteral("商品盘点"), QStringLiteral("ID:a 店号:t 操作员:t") + goodsCopy() + QStringLiteral("电脑记录库存数量:n 实际盘点库存数量:n 进货价:$ 零售价:$ 盘盈数量:n 盘盈金额:$ 盘亏数量:n 盘亏金额:$ 盘点日期:d"))
      // sales
      << def(QStringLiteral("销售单"),
             QStringLiteral("ID:a 单号:t 开单时间:dt 店号:t 操作员:t 付款方式:t 会员编号:t 会员卡号:t 会员姓名:t 会员类型:t "
                            "原卡内金额:$ 原卡内次数:n 数量:n 扣计次总数:n 总金额:$ 原总金额:$ 折让金额:$ 整单打折率:n "
                            "总利润:$ 应收金额:$ 现金支付:$ 卡内支付:$ 找零金额:$ 现卡内余额:$ 现卡内余次:n 备注:m"))
      << def(QStringLiteral("销售单信息"), QStringLiteral("ID:a 销售单号:t 销售时间:dt") + goodsCopy() +
                 QStringLiteral("数量:n 单价:$ 合计金额:$ 原零售价:$ 原合计金额:$ 打折率:n 折让金额:$ 进货单价:$ 合计利润:$ 扣计次数:n 是否赠送:b"))
      << def(QStringLiteral("退货单"),
             QStringLiteral("ID:a 单号:t 开单时间:dt 店号:t 操作员:t 付款方式:t 会员编号:t 会员卡号:t 会员姓名:t 会员类型:t "
                            "原卡内金额:$ 数量:n 总金额:$ 总减少利润:$ 应退金额:$ 退付现金:$ 退回卡内:$ 现卡内余额:$ 备注:m"))
      << def(QStringLiteral("退货单信息"), QStringLiteral("ID:a 退货单号:t 退货时间:dt") + goodsCopy() +
                 QStringLiteral("数量:n 单价:$ 合计金额:$ 原零售价:$ 原合计金额:$ 进货单价:$ 减少利润:$ 原销售单号:t"))
      << def(QStringLiteral("销售挂单"),
             QStringLiteral("ID:a 单号:t 挂单时间:dt 操作员:t 会员编号:t 会员卡号:t 会员姓名:t 会员类型:t 会员级别:t 卡内金额:$ "
                            "卡内次数:n 累计积分:n 会员打折率:n 总数量:n 扣计次总数:n 总金额:$ 是否失效:b"))
      << def(QStringLiteral("销售挂单信息"), QStringLiteral("ID:a 挂单单号:t") + goodsCopy() +
                 QStringLiteral("数量:n 原单价:$ 单价:$ 打折率:n 折让金额:$ 原合计金额:$ 合计金额:$ 进货价:$ 最低售价:$ 利润:$ "
                                "扣计次数:n 是否赠送:b 是否参与打折:b 是否参与积分:b 是否参与计次:b"))
      << def(QStringLiteral("退货挂单"),
             QStringLiteral("ID:a 单号:t 挂单时间:dt 操作员:t 会员编号:t 会员卡号:t 会员姓名:t 会员类型:t 会员级别:t 卡内金额:$ "
                            "卡内次数:n 累计积分:n 会员打折率:n 总数量:n 总金额:$ 是否失效:b"))
      << def(QStringLiteral("退货挂单信息"), QStringLiteral("ID:a 挂单单号:t") + goodsCopy() +
                 QStringLiteral("数量:n 单价:$ 原零售价:$ 原合计金额:$ 合计金额:$ 进货价:$ 减少利润:$ 是否参与打折:b 是否参与积分:b 是否参与计次:b 原销售单号:t"))
      // funds
      << def(QStringLiteral("日常收支信息"), QStringLiteral("ID:a 店号:t 收支日期:d 收支类型:t 收支金额:$ 经手人:t 收支信息:m 登记日期:d 操作员:t"))
      << def(QStringLiteral("信息统计"),
             QStringLiteral("ID:a 统计名称:t 统计属性:t 统计店面:t 开始日期:d 结束日期:d "
                            "(销售信息)销售总数:n (销售信息)销售总额:$ (销售信息)现金支付金额:$ (销售信息)卡内支付金额:$ "
                            "(销售信息)扣计次次数:n (销售退货)退货总数:n (销售退货)退货总额:$ (销售退货)现金退还金额:$ "
                            "(销售退货)卡内退还金额:$ (销售汇总)实售总数:n (销售汇总)实售总额:$ (销售汇总)现金实付金额:$ "
                            "(销售汇总)卡内实付金额:$ (销售汇总)扣计次总次数:n (销售汇总)利润总额:$ (进货信息)进货总数:n "
                            "(进货信息)进货总额:$ (进货信息)退货总数:n (进货信息)退货总额:$ (盘点信息)盘盈总数:n "
                            "(盘点信息)盘盈总额:$ (盘点信息)盘亏总数:n (盘点信息)盘亏总额:$ (报损信息)损失总数:n "
                            "(报损信息)损失总额:$ (会员信息)办卡数量:n (会员信息)办卡押金总额:$ (会员信息)销卡数量:n "
                            "(会员信息)销卡退还总额:$ (会员信息)复卡数量:n (会员信息)复卡收取总额:$ (会员信息)充值总额:$ "
                            "(会员信息)充次总额:$ (日常收支)日常收入:$ (日常收支)日常支出:$ (日常收支)汇总金额:$ "
                            "合计金额:$ 合计现金总额:$ 合计卡付总额:$"))
      // wrong passwords in a row per operator name and workstation, for the login's delay
      << def(QStringLiteral("登录失败"), QStringLiteral("ID:a 操作员:t 收银机:t 失败次数:i 最后失败时间:dt"))
      // kept through initialization; no window uses it yet
      // the workstations that use this database, one row each (kept through initialization)
      << def(QStringLiteral("收款机"), QStringLiteral("ID:a 编号:t 名称:t 备注:m 标识:t 最后启动:dt"))
      // who took a stock document's number: lines of one delivery share it, other tills
      // get another one
      << def(QStringLiteral("单据编号"), QStringLiteral("ID:a 单据类型:t 单号:t 收银机:t"));
    return t;
}

QList<IndexDef> buildIndexes()
{
    // ix turns UTF-8 literals into an IndexDef, and ux marks it unique. Because indexName derives
    // the name from the table and columns, changing the columns here yields a new index name
    // rather than altering an existing index.
    auto ix = [](const char *t, std::initializer_list<const char *> cols) {
        IndexDef d{QString::fromUtf8(t), {}};
        for (const char *c : cols)
            d.columns << QString::fromUtf8(c);
        return d;
    };
    // Document numbers are unique by the database itself, whatever the tills do.
    auto ux = [&ix](const char *t, std::initializer_list<const char *> cols) {
        IndexDef d = ix(t, cols);
        d.unique = true;
        return d;
    };
    return {
        ix("管理员档案", {"姓名"}),
        ix("操作权限", {"类型名称"}),
        ix("操作日志", {"操作时间"}),
        // The funds totals read a period of each document table as a range on its date
        // column and sum a few columns per shop and operator. These indexes start with the
        // date and hold what is summed, so a period is read from the index alone, without
        // a row lookup per document. They serve every read of the plain date index too.
        ix("会员档案", {"编号"}), ix("会员档案", {"卡号"}), ix("会员档案", {"姓名"}),
        // The pick list's walk in number order tests short terms on this index and reads a
        // member's row only when it matches (a tenth of the time of a walk over the rows).
        ix("会员档案", {"编号", "ID", "卡号", "姓名"}),
        ix("会员档案", {"类型", "级别"}), ix("会员档案", {"登记日期", "店号", "操作员", "办卡押金"}), ix("会员档案", {"状态", "到期日期"}),
        ix("会员充值", {"会员编号"}), ix("会员充值", {"充值日期", "店号", "操作员", "充值金额"}),
        ix("会员充次", {"会员编号"}), ix("会员充次", {"充次日期", "店号", "操作员", "充次金额"}),
        ix("会员包月", {"会员编号"}), ix("会员包月", {"登记日期"}), ix("会员包月", {"是否结束", "结束日期"}),
        ix("会员积分送礼信息", {"操作日期"}),
        ix("会员办卡押金处理", {"处理日期", "店号", "操作员", "金额"}),
        ix("会员注销信息", {"注销日期", "店号", "注销操作员", "返还办卡押金", "返还卡内余额"}),
        ix("会员注销信息", {"恢复日期", "店号", "恢复操作员", "是否恢复", "收取办卡押金", "收取充值金额"}),
        ix("会员换卡信息", {"换卡日期"}),
        ix("会员事件提醒", {"编号"}), ix("会员事件提醒", {"提醒时间"}),
        ix("商品档案", {"编号"}), ix("商品档案", {"条形码"}), ix("商品档案", {"辅助条码"}),
        ix("商品档案", {"拼音简码"}), ix("商品档案", {"名称"}),
        ix("商品进货信息", {"单号"}), ix("商品进货信息", {"进货日期", "店号", "操作员", "进货数", "进货总额"}),
        ix("商品退货信息", {"单号"}), ix("商品退货信息", {"退货日期", "店号", "操作员", "退货数", "退货总额"}),
        ix("商品报损", {"报损日期", "店号", "操作员", "报损数量", "损失金额"}),
        ix("商品盘点", {"盘点日期", "店号", "操作员", "盘盈数量", "盘盈金额", "盘亏数量", "盘亏金额"}),
        ux("销售单", {"单号"}), ix("销售单", {"会员编号"}),
        ix("销售单", {"开单时间", "店号", "操作员", "数量", "总金额", "扣计次总数", "总利润", "现金支付", "找零金额", "卡内支付"}),
        ix("销售单信息", {"销售单号"}), ix("销售单信息", {"销售时间"}), ix("销售单信息", {"商品编号"}),
        ux("退货单", {"单号"}), ix("退货单", {"开单时间", "店号", "操作员", "数量", "总金额", "总减少利润", "退付现金", "退回卡内"}),
        ix("退货单信息", {"退货单号"}), ix("退货单信息", {"退货时间"}), ix("退货单信息", {"原销售单号"}),
        ux("销售挂单", {"单号"}), ix("销售挂单信息", {"挂单单号"}),
        ux("退货挂单", {"单号"}), ix("退货挂单信息", {"挂单单号"}),
        ux("单据编号", {"单据类型", "单号"}), ix("收款机", {"编号"}),
        ix("日常收支信息", {"收支日期"}), ix("日常收支信息", {"登记日期", "店号", "操作员", "收支金额"}),
        ix("信息统计", {"开始日期"}),
    };
}

QString indexName(const IndexDef &ix)
{
    // Prefix, table and columns are joined with underscores, for example ux_销售单_单号. ensure and
    // isComplete compare this name after storedName truncation.
    return (ix.unique ? QStringLiteral("ux_") : QStringLiteral("ix_")) + ix.table + QLatin1Char('_') +
           ix.columns.join(QLatin1Char('_'));
}

} // namespace

const QStringList &rightColumns()
{
    // Built on the first call and shared by reference afterwards; tables() and indexes() below
    // work the same way.
    static const QStringList r = buildRights();
    return r;
}

const QList<TableDef> &tables()
{
    static const QList<TableDef> t = buildTables();
    return t;
}

const TableDef *table(const QString &name)
{
    // Linear search by exact, case-sensitive name that returns null for an unknown table. The
    // pointer aims into the static list, so it stays valid for the program's lifetime.
    for (const auto &t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}

const QList<IndexDef> &indexes()
{
    static const QList<IndexDef> i = buildIndexes();
    return i;
}

const QList<NumberedDocument> &numberedDocuments()
{
    // Each entry pairs a header table (time, amount and quantity columns) with its line table (key
    // column holding the header number, then time, amount and quantity columns), followed by the
    // linesFirst flag. The held documents have no line time, so their lines are placed only by
    // amounts or by neighbouring IDs.
    static const QList<NumberedDocument> d{
        {QStringLiteral("销售单"), QStringLiteral("开单时间"), QStringLiteral("总金额"), QStringLiteral("数量"),
         QStringLiteral("销售单信息"), QStringLiteral("销售单号"), QStringLiteral("销售时间"), QStringLiteral("合计金额"),
         QStringLiteral("数量"), true},
        {QStringLiteral("退货单"), QStringLiteral("开单时间"), QStringLiteral("总金额"), QStringLiteral("数量"),
         QStringLiteral("退货单信息"), QStringLiteral("退货单号"), QStringLiteral("退货时间"), QStringLiteral("合计金额"),
         QStringLiteral("数量"), true},
        {QStringLiteral("销售挂单"), QStringLiteral("挂单时间"), QStringLiteral("总金额"), QStringLiteral("总数量"),
         QStringLiteral("销售挂单信息"), QStringLiteral("挂单单号"), QString(), QStringLiteral("合计金额"),
         QStringLiteral("数量"), false},
        {QStringLiteral("退货挂单"), QStringLiteral("挂单时间"), QStringLiteral("总金额"), QStringLiteral("总数量"),
         QStringLiteral("退货挂单信息"), QStringLiteral("挂单单号"), QString(), QStringLiteral("合计金额"),
         QStringLiteral("数量"), false},
    };
    return d;
}

const QStringList &claimedDocumentTables()
{
    // Stock tables whose numbers the version 4 upgrade records in 单据编号.
    static const QStringList t{QStringLiteral("商品进货信息"), QStringLiteral("商品退货信息")};
    return t;
}

int textLength(const QString &text)
{
    // Counts code points: a surrogate pair counts once, so one supplementary character is 1, not
    // 2. A lone surrogate also counts as one.
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

OpResult checkCharacters(const QString &value, const QString &label, const QString &field)
{
    // The failure names field as the one to blame, or label when field is empty.
    if (!HasForbiddenChars(value))
        return OpResult::success();
    return OpResult::fail(QStringLiteral("[%1]中含有不能保存的控制字符，请您重新输入").arg(label),
                          field.isEmpty() ? label : field);
}

OpResult checkText(const QString &value, const QString &label, const QString &field)
{
    // The character check runs first, so text with forbidden characters reports that message even
    // when it is also too long. The limit is kTextLength code points, as counted by textLength.
    if (const OpResult r = checkCharacters(value, label, field); !r)
        return r;
    if (textLength(value) <= kTextLength)
        return OpResult::success();
    return OpResult::fail(QStringLiteral("[%1]的内容太长，最多只能输入%2个字，请您重新输入").arg(label).arg(kTextLength),
                          field.isEmpty() ? label : field);
}

OpResult checkTextColumns(const QString &tableName, const QStringList &columns, const QVariantList &values)
{
    // Columns and values are paired by position and the loop stops at the shorter list. An unknown
    // table passes everything. Only Text and Memo columns are checked, matched case-insensitively,
    // and the first failure is returned.
    const TableDef *t = table(tableName);
    for (qsizetype i = 0; t && i < columns.size() && i < values.size(); ++i) {
        for (const ColumnDef &c : t->columns) {
            if ((c.type != ColType::Text && c.type != ColType::Memo) || c.name.compare(columns.at(i), Qt::CaseInsensitive) != 0)
                continue;
            // Memo columns have no length limit, but the same characters are refused.
            const QString v = values.at(i).toString();
            const OpResult r = c.type == ColType::Text ? checkText(v, c.name) : checkCharacters(v, c.name);
            if (!r)
                return r;
        }
    }
    return OpResult::success();
}

const QList<TextIndex> &textIndexes()
{
    // Table and column lists handed to textsearch::ensure and checked by textsearch::current.
    static const QList<TextIndex> i{
        {QStringLiteral("商品档案"), {QStringLiteral("名称"), QStringLiteral("拼音简码")}},
        {QStringLiteral("会员档案"), {QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名")}},
    };
    return i;
}

const QList<GramIndex> &gramIndexes()
{
    // Each entry also names one column, which is handed with the others to
    // textsearch::ensureGrams.
    static const QList<GramIndex> i{
        {QStringLiteral("会员档案"), {QStringLiteral("编号"), QStringLiteral("卡号"), QStringLiteral("姓名")}, QStringLiteral("编号")},
    };
    return i;
}

const QList<DigitRunBound> &digitRunBounds()
{
    // Handed to textsearch::ensureDigitBound and checked by textsearch::digitBoundKept.
    static const QList<DigitRunBound> b{
        {QStringLiteral("商品档案"), {QStringLiteral("名称"), QStringLiteral("拼音简码")}},
    };
    return b;
}

QString columnSql(const Dialect &d, ColType t)
{
    // SQLite gets affinity names and PostgreSQL gets sized types. For example, Text is TEXT on
    // SQLite but VARCHAR(kTextLength) on PostgreSQL, and Money is NUMERIC against NUMERIC(18,2).
    // AutoNumber carries the primary-key clause itself, so a table's key is its ID:a column.
    const bool lite = d.isSqlite();
    switch (t) {
    case ColType::AutoNumber: return lite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("SERIAL PRIMARY KEY");
    case ColType::Text: return lite ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(kTextLength);
    case ColType::Memo: return QStringLiteral("TEXT");
    case ColType::Integer: return QStringLiteral("INTEGER");
    case ColType::Number: return lite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    case ColType::Money: return lite ? QStringLiteral("NUMERIC") : QStringLiteral("NUMERIC(18,2)");
    case ColType::Boolean: return lite ? QStringLiteral("BOOLEAN") : QStringLiteral("BOOLEAN");
    case ColType::Date: return lite ? QStringLiteral("DATE") : QStringLiteral("DATE");
    case ColType::DateTime: return lite ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP(0)");
    case ColType::Binary: return lite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("TEXT");
}

bool isNumberedColumn(const ColumnDef &c)
{
    // Only text columns named exactly 编号 or 单号 count as record-number columns.
    return c.type == ColType::Text && (c.name == QStringLiteral("编号") || c.name == QStringLiteral("单号"));
}

QString createTableSql(const Dialect &d, const TableDef &t)
{
    QStringList cols;
    for (const auto &c : t.columns) {
        // Names pass through Dialect::ident, so names with parentheses such as "(销售信息)销售总数" remain
        // legal identifiers.
        QString col = Dialect::ident(c.name) + QLatin1Char(' ') + columnSql(d, c.type);
        // Record numbers are compared in byte order (as SQLite does) so their plain
        // index serves the numbering look-up whatever the server's locale.
        if (d.isPostgres() && isNumberedColumn(c))
            col += QStringLiteral(" COLLATE \"C\"");
        cols << col;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(Dialect::ident(t.name), cols.join(QStringLiteral(", ")));
}

int version(const Database &db)
{
    // A database without vt_schema has never been stamped by ensure and reads as version 0, so
    // every upgrade step runs.
    if (!db.tableExists(QStringLiteral("vt_schema")))
        return 0;
    return db.scalar(QStringLiteral("SELECT version FROM vt_schema")).toInt();
}

namespace {

bool rowExists(Database &db, const QString &sql, const QVariantList &binds = {})
{
    // A look-up counts as found when scalar's result is valid.
    return db.scalar(sql, binds).isValid();
}

// The seed rows, each with the look-up that tells whether it is there.
struct SeedRow {
    // A query that yields a value when the seed row is already present.
    QString exists;
    QVariantList binds;
    // Called only when the look-up found nothing.
    void (*insert)(Database &db);
};

void insertWalkInLevel(Database &db)
{
    // A level named kWalkInName with a points range of 0..0 and a discount rate of 100.
    db.run(QStringLiteral("INSERT INTO 会员级别 (级别名称,\"积分区间(下限)\",\"积分区间(上限)\",折扣率) VALUES (?,0,0,100)"), {kWalkInName});
}

void insertWalkInMember(Database &db)
{
    // The walk-in member: number 00000, registered today by kAdminName, with zero balances; 姓名, 类型
    // and 级别 all take kWalkInName. Its presence is tested by 类型, not by number.
    const QString walkIn = kWalkInName;
    db.run(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,类型,级别,登记日期,操作员,办卡押金,卡内金额,卡内次数,"
                          "是否根据积分自动升级,是否有期限限制,积分,积分余数,状态,购买数量,购买总额,充值次数,充值总额,充次次数,充次总额) "
                          "VALUES ('00000','',?, '0001', ?, ?, ?, ?, 0,0,0,?,?,0,0,?,0,0,0,0,0,0)"),
           {walkIn, walkIn, walkIn, dateText(QDate::currentDate()), kAdminName, false, false, QStringLiteral("生效中")});
}

void insertParameters(Database &db)
{
    // The nineteen booleans bind positionally to the ? marks in the VALUES list. Adding a boolean
    // parameter therefore means adding a column name, a ? and a value at the matching positions.
    db.run(QStringLiteral(
               "INSERT INTO 系统参数 (店铺编号,店铺名称,会员积分方式,会员积分_金额,会员积分_数量,会员是否允许欠款,会员卡内的最高欠款额,"
               "启动显示库存报警信息,启动显示会员事件提醒,启动显示欠款会员信息,启动储值卡会员余额不足提醒,余额提醒限值,"
               "启动显示会员生日提醒,会员生日提醒提前天数,启动显示会员卡到期提醒,会员卡到期提醒提前天数,会员销售时打印小票,"
               "销售退货时打印小票,会员充值时打印小票,小票打印份数,小票标题1,小票标题2,小票脚注1,小票脚注2,小票脚注3,Pagesize,"
               "当前是否促销,促销打折方式,促销打折_全场打折率,促销打折_会员打折方式,退货时退货价的依据,是否允许零库存销售,"
               "是否给会员介绍人积分,是否给会员介绍人积分_积分值,是否每推荐会员一名一次性奖励积分,每推荐会员一名一次性奖励积分,"
               "储值卡积分规则,储值卡会员是否享受按会员级别打折优惠,储值卡会员是否享受冲值增值优惠,计次卡会员是否享受冲次增次优惠,"
               "会员积分剩余金额累计到下次积分,是否允许会员多级积分,联系电话,传真号码,邮编,所在地址,备注) VALUES "
               "('0001','维拓会员店',0,1,1,?,0, ?,?,?,?,10, ?,7,?,7,?, ?,?,1,'欢迎光临','','谢谢惠顾','欢迎再次光临','',100,"
               "?,0,100,0,0,?, ?,10,?,0, 0,?,?,?, ?,?,'','','','','')"),
           {false, false, false, false, false, false, false, true, true, true,
            false, true, false, false, true, false, false, true, false});
}

void insertRightsType(Database &db)
{
    // Columns and marks are built from rightColumns, so the single rights type kAdminRightsType
    // holds true in every rights column however that list changes.
    QStringList cols{QStringLiteral("类型名称")};
    QStringList marks{QStringLiteral("?")};
    QVariantList vals{kAdminRightsType};
    for (const QString &r : rightColumns()) {
        cols << r;
        marks << QStringLiteral("?");
        vals << true;
    }
    db.run(QStringLiteral("INSERT INTO 操作权限 (%1) VALUES (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))), vals);
}

void insertOperator(Database &db)
{
    // Takes the first rights type by ID. On a fresh database this is the row insertRightsType has
    // just made, because seedRows runs that entry before this one. The operator gets a NULL
    // password.
    const QString type = db.scalar(QStringLiteral("SELECT 类型名称 FROM 操作权限 ORDER BY ID")).toString();
    db.run(QStringLiteral("INSERT INTO 管理员档案 (编号,姓名,密码,权限类型) VALUES ('0001',?,NULL,?)"), {kAdminName, type});
}

const QList<SeedRow> &seedRows()
{
    // The order matters, because insertOperator reads the rights type seeded by the row before it.
    // Each row inserts only when its look-up finds nothing, so seeding can run on every upgrade
    // without duplicating rows.
    static const QList<SeedRow> rows{
        {QStringLiteral("SELECT ID FROM 会员级别 WHERE 级别名称=?"), {kWalkInName}, insertWalkInLevel},
        {QStringLiteral("SELECT ID FROM 会员档案 WHERE 类型=?"), {kWalkInName}, insertWalkInMember},
        {QStringLiteral("SELECT 1 FROM 系统参数"), {}, insertParameters},
        {QStringLiteral("SELECT ID FROM 操作权限"), {}, insertRightsType},
        {QStringLiteral("SELECT ID FROM 管理员档案"), {}, insertOperator},
    };
    return rows;
}

// PostgreSQL keeps at most 63 bytes of a name, cut at a character boundary.
QString storedName(const Database &db, const QString &name)
{
    // Other dialects keep names whole.
    if (!db.dialect().isPostgres())
        return name;
    QString out;
    int bytes = 0;
    // Walks code points, adding each one's UTF-8 length, and stops before the first one that would
    // pass 63 bytes. A name made only of 3-byte characters keeps 21 of them.
    for (const uint cp : name.toUcs4()) {
        const QString ch = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        bytes += int(ch.toUtf8().size());
        if (bytes > 63)
            break;
        out += ch;
    }
    return out;
}

QStringList existingIndexes(const Database &db)
{
    QStringList out;
    // All index names in sqlite_master on SQLite, or only the current schema's on PostgreSQL.
    QSqlQuery q = db.run(db.dialect().isSqlite()
                             ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'")
                             : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname=current_schema()"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// PostgreSQL: numbered columns in a locale's collation (made before numbered columns got
// byte order) that lack their byte-order index, as (table, column, index name).
QList<QStringList> numberedColumnsWithoutByteOrderIndex(const Database &db, const QStringList &existing)
{
    QList<QStringList> out;
    // Empty on SQLite, where numbered columns already compare in byte order.
    if (!db.dialect().isPostgres())
        return out;
    QList<QStringList> lacking;
    QList<std::pair<QString, QString>> asked;
    for (const auto &t : tables())
        for (const auto &c : t.columns) {
            if (!isNumberedColumn(c))
                continue;
            // The expected index is ix_<table>_<column>_c, truncated the way PostgreSQL stores it.
            const QString name = storedName(db, QStringLiteral("ix_%1_%2_c").arg(t.name, c.name));
            if (!existing.contains(name, Qt::CaseInsensitive)) {
                lacking << QStringList{t.name, c.name, name};
                asked.append({t.name, c.name});
            }
        }
    // A single call covers every lacking column. Its results line up with asked by position, which
    // is why lacking and asked always grow together.
    const QList<bool> byteOrder = PgColumnsSortInByteOrder(db, asked);
    for (qsizetype i = 0; i < lacking.size(); ++i)
        if (!byteOrder.at(i))
            out << lacking.at(i);
    return out;
}

// The key under which connectionfacts remembers that the log function exists.
QByteArray logFunctionKey() { return QByteArrayLiteral("vt_log_function"); }

bool lookUpLogFunction(const Database &db)
{
    // Looks only in the current schema, so a function of the same name elsewhere does not count.
    return db.scalar(QStringLiteral("SELECT 1 FROM pg_proc WHERE proname=? AND pronamespace=current_schema()::regnamespace"),
                     {kLogFunction})
        .isValid();
}

void ensureLogFunction(Database &db)
{
    // The function inserts one 操作日志 row and returns false instead of raising on any error. A
    // failed CREATE, for example for lack of permission, is undone to the savepoint alone, so the
    // enclosing transaction continues.
    if (!db.dialect().isPostgres() || lookUpLogFunction(db))
        return;
    // A user who may not create functions keeps the savepoint: the start must not fail for it.
    Savepoint sp(db);
    if (db.tryExec(QStringLiteral("CREATE OR REPLACE FUNCTION %1(t timestamp, op text, till text, ev text) RETURNS boolean "
                                  "LANGUAGE plpgsql AS $vtlog$ BEGIN "
                                  "INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (t,op,till,ev); RETURN true; "
                                  "EXCEPTION WHEN OTHERS THEN RETURN false; END $vtlog$")
                       .arg(Dialect::ident(kLogFunction)))) {
        sp.release();
        // Records success so hasLogFunction can answer from the cache without querying pg_proc.
        connectionfacts::remember(db, logFunctionKey(), true);
    } else {
        sp.rollback();
    }
}

// Everything ensure() would create, looked up without writing: a database that is
// complete opens without the write lock, so a till can start while another one posts.
bool isComplete(Database &db)
{
    // Read once for all tables and looked up by lower-cased table name.
    const QHash<QString, QStringList> existing = db.columnsOfAllTables();
    for (const auto &t : tables()) {
        const auto it = existing.constFind(t.name.toLower());
        if (it == existing.cend())
            return false;
        const QStringList &cols = it.value();
        // AutoNumber columns are skipped here, as ensure never adds them to an existing table.
        for (const auto &c : t.columns)
            if (c.type != ColType::AutoNumber && !cols.contains(c.name, Qt::CaseInsensitive))
                return false;
    }
    const QStringList ixs = existingIndexes(db);
    for (const auto &ix : indexes())
        if (!ixs.contains(storedName(db, indexName(ix)), Qt::CaseInsensitive))
            return false;
    // Each check below mirrors a step of ensure, so any step ensure would perform makes this false
    // and sends the start through the write path.
    if (!numberedColumnsWithoutByteOrderIndex(db, ixs).isEmpty())
        return false;
    for (const TextIndex &ix : textIndexes())
        if (!textsearch::current(db, ix))
            return false;   // also where none can be made: ensure() tries again each start
    for (const GramIndex &ix : gramIndexes())
        if (!textsearch::gramsIndexed(db, ix))
            return false;
    for (const DigitRunBound &b : digitRunBounds())
        if (!textsearch::digitBoundKept(db, b))
            return false;
    if (!daytotals::present(db) || !pinyinsearch::present(db))
        return false;
    if (db.dialect().isPostgres() && !hasLogFunction(db))
        return false;
    // A missing seed row also counts as incomplete.
    for (const SeedRow &r : seedRows())
        if (!rowExists(db, r.exists, r.binds))
            return false;
    return true;
}

// Upgrade to 3: money written by relative updates before every write was rounded may
// hold binary noise in SQLite (0.30000000000000004); round every money column once.
void roundStoredMoney(Database &db)
{
    if (!db.dialect().isSqlite())
        return;   // NUMERIC(18,2) is exact
    for (const auto &t : tables()) {
        for (const auto &c : t.columns) {
            if (c.type != ColType::Money)
                continue;
            const QString col = Dialect::ident(c.name);
            // Only values that differ from their two-decimal rounding are rewritten, for example
            // 0.30000000000000004 becomes 0.3; already rounded values are untouched.
            db.run(QStringLiteral("UPDATE %1 SET %2=ROUND(%2,2) WHERE %2 IS NOT NULL AND %2<>ROUND(%2,2)")
                       .arg(Dialect::ident(t.name), col));
        }
    }
}

// ---- version 4: duplicate document numbers ----

struct DocRow {
    qint64 id = 0;
    // The posting time as 19-character text, or empty when the table has no time column or the
    // value is NULL.
    QString time;
    Money amount;
    double quantity = 0;
};

QString timeText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString().left(19).replace(QLatin1Char('T'), QLatin1Char(' '));
}

QList<DocRow> docRows(Database &db, const QString &table, const QString &key, const QString &time, const QString &amount,
                      const QString &quantity, const QString &number)
{
    QList<DocRow> out;
    // Rows of one document number in ID order. An empty time column selects NULL, which timeText
    // turns into empty text. The column arguments are inserted as given; only the table name is
    // quoted.
    const QString timeCol = time.isEmpty() ? QStringLiteral("NULL") : time;
    QSqlQuery q = db.run(QStringLiteral("SELECT ID,%1,%2,%3 FROM %4 WHERE %5=? ORDER BY ID")
                             .arg(timeCol, amount, quantity, Dialect::ident(table), key),
                         {number});
    while (q.next())
        out.append({q.value(0).toLongLong(), timeText(q.value(1)), Money::fromVariant(q.value(2)), q.value(3).toDouble()});
    return out;
}

// Which header each line of one duplicated number belongs to (index into headers). A line
// written at a header's posting time belongs to it; lines whose time fits several headers
// are shared out so that every header's amount and quantity add up; failing that, a line
// goes to the header written next to it (after it when lines came first, else before it).
QList<int> assignLines(const QList<DocRow> &headers, const QList<DocRow> &lines, bool linesFirst)
{
    const int k = int(headers.size());
    QList<int> owner(lines.size(), -1);
    QList<QList<int>> candidates(lines.size());
    // A line whose time equals exactly one header's time is fixed to that header. A line matching
    // several headers keeps them as candidates, and one matching none, or without a time, may go
    // to any header.
    for (int i = 0; i < lines.size(); ++i) {
        for (int h = 0; h < k; ++h)
            if (!lines[i].time.isEmpty() && lines[i].time == headers[h].time)
                candidates[i] << h;
        if (candidates[i].size() == 1)
            owner[i] = candidates[i].first();
        else if (candidates[i].isEmpty())
            for (int h = 0; h < k; ++h)
                candidates[i] << h;
    }
    // Each header's remaining amount and quantity once its fixed lines are subtracted. Quantities
    // are held as integer thousandths so sums compare exactly; for example, 1.5 becomes 1500.
    QList<Money> amountLeft;
    QList<qint64> quantityLeft;   // thousandths
    for (const DocRow &h : headers) {
        amountLeft << h.amount;
        quantityLeft << std::llround(h.quantity * 1000);
    }
    QList<int> open;
    for (int i = 0; i < lines.size(); ++i) {
        if (owner[i] >= 0) {
            amountLeft[owner[i]] -= lines[i].amount;
            quantityLeft[owner[i]] -= std::llround(lines[i].quantity * 1000);
        } else {
            open << i;
        }
    }
    int steps = 0;
    std::function<bool(int)> place = [&](int at) -> bool {
        // The call cap bounds the search when many lines are ambiguous. Hitting it counts as
        // failure, and the ID fallback below is used instead.
        if (++steps > 200000)
            return false;
        // Success only when every header's amount and quantity come out exactly zero.
        if (at == open.size()) {
            for (int h = 0; h < k; ++h)
                if (!amountLeft[h].isZero() || quantityLeft[h] != 0)
                    return false;
            return true;
        }
        const int i = open[at];
        for (int h : candidates[i]) {
            owner[i] = h;
            amountLeft[h] -= lines[i].amount;
            quantityLeft[h] -= std::llround(lines[i].quantity * 1000);
            if (place(at + 1))
                return true;
            amountLeft[h] += lines[i].amount;
            quantityLeft[h] += std::llround(lines[i].quantity * 1000);
        }
        owner[i] = -1;
        return false;
    };
    // When the search fails, every open line is placed by ID. With linesFirst it goes to the first
    // header with a greater ID, or else the last header; otherwise it goes to the last header with
    // a smaller ID, or else the first. For headers with IDs 10 and 20 and a line with ID 15,
    // linesFirst picks 20, and otherwise 10 is picked.
    if (!open.isEmpty() && !place(0)) {
        for (int i : open) {
            int best = linesFirst ? k - 1 : 0;
            for (int h = 0; h < k; ++h) {
                if (linesFirst && headers[h].id > lines[i].id) {
                    best = h;
                    break;
                }
                if (!linesFirst && headers[h].id < lines[i].id)
                    best = h;
            }
            owner[i] = best;
        }
    }
    return owner;
}

// Every document number held by more than one header: the first header (in posting order)
// keeps it, the others become "<number>-2", "<number>-3" ... with their own lines, and a
// return that names the old sale number follows the goods to the ticket that sold them.
// Each renumbering is written to the operation log.
void separateDuplicateNumbers(Database &db)
{
    // One timestamp for every log entry this upgrade writes.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const NumberedDocument &d : numberedDocuments()) {
        QStringList numbers;
        // The duplicated numbers are collected, and the query finished, before any row is updated.
        QSqlQuery q = db.run(QStringLiteral("SELECT 单号 FROM %1 WHERE 单号 IS NOT NULL GROUP BY 单号 HAVING COUNT(*)>1")
                                 .arg(Dialect::ident(d.header)));
        while (q.next())
            numbers << q.value(0).toString();
        q.finish();
        for (const QString &number : numbers) {
            const QList<DocRow> headers =
                docRows(db, d.header, QStringLiteral("单号"), d.headerTime, d.headerAmount, d.headerQuantity, number);
            const QList<DocRow> lines = docRows(db, d.lines, d.lineKey, d.lineTime, d.lineAmount, d.lineQuantity, number);
            const QList<int> owner = assignLines(headers, lines, d.linesFirst);
            // renamed lists the original number first, then each new one, for the return look-up
            // below.
            QStringList renamed{number};
            int suffix = 2;
            // Header 0, the lowest ID, keeps the number. Each later header gets a fresh number,
            // together with the lines assigned to it.
            for (int h = 1; h < headers.size(); ++h) {
                QString fresh;
                // Suffixes count up until one is unused in the header table, and the count carries
                // over to the next header. If A-2 already exists, the second duplicate of A
                // becomes A-3, and a third duplicate becomes A-4.
                do
                    fresh = number + QLatin1Char('-') + QString::number(suffix++);
                while (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE 单号=?").arg(Dialect::ident(d.header)), {fresh}).isValid());
                renamed << fresh;
                db.run(QStringLiteral("UPDATE %1 SET 单号=? WHERE ID=?").arg(Dialect::ident(d.header)), {fresh, headers[h].id});
                for (int i = 0; i < lines.size(); ++i)
                    if (owner[i] == h)
                        db.run(QStringLiteral("UPDATE %1 SET %2=? WHERE ID=?").arg(Dialect::ident(d.lines), d.lineKey),
                               {fresh, lines[i].id});
                db.run(QStringLiteral("INSERT INTO 操作日志 (操作时间,操作员,收银机,事件) VALUES (?,?,?,?)"),
                       {now, QStringLiteral("系统"), QString(),
                        QStringLiteral("[单号重复],%1中重复的单号%2改为%3").arg(d.header, number, fresh)});
            }
            // Only sale numbers are named by return lines, so other document types stop here.
            if (d.header != QStringLiteral("销售单"))
                continue;
            // Returns name the sale they came from: follow the goods where only one ticket sold them.
            for (const QString &returnLines : {QStringLiteral("退货单信息"), QStringLiteral("退货挂单信息")}) {
                QSqlQuery r = db.run(QStringLiteral("SELECT ID,商品编号 FROM %1 WHERE 原销售单号=?").arg(returnLines), {number});
                QList<std::pair<qint64, QString>> refs;
                while (r.next())
                    refs.append({r.value(0).toLongLong(), r.value(1).toString()});
                r.finish();
                // A return line is moved only when exactly one of the sale's numbers sold those
                // goods and that number is a new one. When the original number sold them, or
                // several numbers did, the line keeps the old number.
                for (const auto &[id, goods] : refs) {
                    QStringList sold;
                    for (const QString &n : renamed)
                        if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2=? AND 商品编号=?").arg(d.lines, d.lineKey), {n, goods})
                                .isValid())
                            sold << n;
                    if (sold.size() == 1 && sold.first() != number)
                        db.run(QStringLiteral("UPDATE %1 SET 原销售单号=? WHERE ID=?").arg(returnLines), {sold.first(), id});
                }
            }
        }
        // The plain index the unique one replaces.
        db.run(QStringLiteral("DROP INDEX IF EXISTS %1").arg(Dialect::ident(QStringLiteral("ix_") + d.header + QStringLiteral("_单号"))));
    }
    // Numbers stock documents already use belong to no till of today.
    for (const QString &t : claimedDocumentTables())
        db.run(QStringLiteral("INSERT INTO 单据编号 (单据类型,单号,收银机) SELECT DISTINCT CAST(? AS TEXT),单号,'' FROM %1 "
                              "WHERE 单号 IS NOT NULL AND 单号<>'' AND NOT EXISTS (SELECT 1 FROM 单据编号 c "
                              "WHERE c.单据类型=? AND c.单号=%1.单号%2)")
                   .arg(Dialect::ident(t), db.dialect().isPostgres() ? QStringLiteral(" COLLATE \"C\"") : QString()),
               {t, t});
}

} // namespace

bool hasLogFunction(const Database &db)
{
    // Always false on SQLite. On PostgreSQL the pg_proc look-up runs only when connectionfacts
    // holds no cached answer.
    return db.dialect().isPostgres() && connectionfacts::cached(db, logFunctionKey(), [&] { return lookUpLogFunction(db); });
}

void seed(Database &db)
{
    // Runs in seedRows order and inserts only what is missing. ensure calls it inside its
    // transaction, after every table exists.
    for (const SeedRow &r : seedRows())
        if (!rowExists(db, r.exists, r.binds))
            r.insert(db);
}

void ensure(Database &db)
{
    // A database stamped by a newer program is refused before anything is written, both on the
    // read-only path and again under the transaction.
    auto checkVersion = [&db] {
        const int have = version(db);
        if (have > kCurrentVersion)
            throw DbError(QStringLiteral("数据库版本(%1)高于本程序支持的版本(%2)，请升级程序").arg(have).arg(kCurrentVersion), QString());
        return have;
    };
    // Both conditions must hold: a current version with a missing index or seed row still goes on
    // to repair.
    if (checkVersion() == kCurrentVersion && isComplete(db))
        return;
    // Every step from here to the end runs in this one transaction, which is committed only after
    // the version is stamped.
    Transaction tx(db);
    // Read again under the write lock: another till may have upgraded meanwhile.
    const int have = checkVersion();
    // Read once, before anything is created. Each table is visited only once, so tables created
    // below need not appear in the list.
    const QStringList existing = db.tables();
    auto exists = [&](const QString &n) { return existing.contains(n, Qt::CaseInsensitive); };
    // A new vt_schema starts at version 0, so every versioned step below runs.
    if (!exists(QStringLiteral("vt_schema"))) {
        db.run(QStringLiteral("CREATE TABLE vt_schema (version INTEGER NOT NULL)"));
        db.run(QStringLiteral("INSERT INTO vt_schema (version) VALUES (0)"));
    }
    const Dialect &d = db.dialect();
    for (const auto &t : tables()) {
        if (!exists(t.name)) {
            // A freshly created table already has all its columns, so the column check is skipped.
            db.run(createTableSql(d, t));
            continue;
        }
        // Older databases gain the columns added since.
        const QStringList cols = db.columns(t.name);
        for (const auto &c : t.columns) {
            if (!cols.contains(c.name, Qt::CaseInsensitive) && c.type != ColType::AutoNumber)
                db.run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(Dialect::ident(t.name), Dialect::ident(c.name), columnSql(d, c.type)));
        }
    }
    // Version 4: the duplicates a unique number index would refuse are told apart first.
    if (have < 4)
        separateDuplicateNumbers(db);
    // Only missing indexes are created: on PostgreSQL even CREATE INDEX IF NOT EXISTS locks
    // its table against writes, and a till starting while another posts would otherwise
    // queue behind it (or deadlock with it).
    const QStringList haveIndexes = existingIndexes(db);
    for (const auto &ix : indexes()) {
        // The comparison uses the name after storedName, because PostgreSQL reports truncated
        // names.
        if (haveIndexes.contains(storedName(db, indexName(ix)), Qt::CaseInsensitive))
            continue;
        QStringList cols;
        for (const QString &c : ix.columns)
            cols << Dialect::ident(c);
        db.run(QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                   .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), Dialect::ident(indexName(ix)),
                        Dialect::ident(ix.table), cols.join(QLatin1Char(','))));
    }
    // A numbered column made in the server's locale (before numbered columns got byte
    // order) gets an index in byte order, so numbering reads one entry instead of sorting.
    for (const QStringList &n : numberedColumnsWithoutByteOrderIndex(db, haveIndexes))
        db.run(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3 COLLATE \"C\")")
                   .arg(Dialect::ident(n.at(2)), Dialect::ident(n.at(0)), Dialect::ident(n.at(1))));
    // Version 2. Looked at on every start the index is missing, as pg_trgm may have
    // become available since.
    for (const auto &ix : textIndexes())
        textsearch::ensure(db, ix);
    for (const auto &ix : gramIndexes())
        textsearch::ensureGrams(db, ix);
    for (const auto &b : digitRunBounds())
        textsearch::ensureDigitBound(db, b);
    if (have < 3)
        roundStoredMoney(db);
    // After the rounding: a new day table is summed from the rounded documents.
    daytotals::ensure(db);
    pinyinsearch::ensure(db);
    ensureLogFunction(db);
    seed(db);
    // The version is stamped last, in the same transaction, so a run that does not reach the
    // commit leaves the old stamp and is repeated at the next start.
    db.run(QStringLiteral("UPDATE vt_schema SET version=?"), {kCurrentVersion});
    tx.commit();
}

} // namespace schema
} // namespace vt
