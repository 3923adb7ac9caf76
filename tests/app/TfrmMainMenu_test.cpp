// The built menu against the program's whole menu table: a misspelt, misplaced or wrongly
// guarded entry shows here, whichever subsystem registered it.
#include "app/Commands.h"
#include "app/Parameters.h"
#include "app/TfrmMain.h"
#include "support/TestDb.h"
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vt;

namespace {

const QString RB = QStringLiteral("R/B");  // the 读写/浏览 pair of the area that follows
// Caption that stands for a separator in Row lists and in the shown and expected shapes.
const QString SEP = QStringLiteral("-");

// One expected menu entry; its rights are compared with the command's as a set, so order does not
// matter, and an empty list means no right guards it.
struct Row {
    QString caption;   // SEP for a separator
    QStringList rights;
};

// Both rights of an area: pair("会员档案") gives 会员档案_读写 and 会员档案_浏览.
QStringList pair(const QString &area)
{
    return {area + QStringLiteral("_读写"), area + QStringLiteral("_浏览")};
}
// A single right, for entries guarded by one flag.
QStringList one(const QString &r) { return {r}; }

// Every command of the program in menu order, separators included.
const QList<QPair<QString, QList<Row>>> &menuTable()
{
    // Function-local static, built on first call. 系统查询, 系统报表, 今日信息 and 统计排行 have empty lists here
    // because expectedRows builds their rows itself; entries with {} need no right.
    static const QList<QPair<QString, QList<Row>>> t{
        {QStringLiteral("系统管理"),
         {{QStringLiteral("店铺信息"), one(QStringLiteral("店铺信息设置"))},
          {QStringLiteral("操作权限设置"), one(QStringLiteral("操作权限设置"))},
          {QStringLiteral("管理员设置"), one(QStringLiteral("管理员设置"))},
          {QStringLiteral("系统参数"), one(QStringLiteral("系统参数设置"))},
          {QStringLiteral("背景图设置"), {}},
          {SEP, {}},
          {QStringLiteral("更改管理员密码"), {}},
          {QStringLiteral("更改会员密码"), {}},
          {QStringLiteral("系统初始化"), one(QStringLiteral("系统数据维护"))},
          {QStringLiteral("离开挂起"), {}},
          {QStringLiteral("系统报警"), {}},
          {SEP, {}},
          {QStringLiteral("退出系统"), {}}}},
        {QStringLiteral("基本设置"),
         {{QStringLiteral("商品类型"), one(QStringLiteral("商品类型设置"))},
          {QStringLiteral("产地类型"), one(QStringLiteral("产地类型设置"))},
          {QStringLiteral("供应商信息"), one(QStringLiteral("供应商信息设置"))},
          {QStringLiteral("货位设置"), one(QStringLiteral("货位设置"))},
          {QStringLiteral("会员级别"), one(QStringLiteral("会员级别设置"))},
          {QStringLiteral("证件类型"), one(QStringLiteral("证件类型设置"))},
          {QStringLiteral("单位类型"), one(QStringLiteral("会员单位类型设置"))},
          {QStringLiteral("部门类型"), one(QStringLiteral("会员部门类型设置"))},
          {QStringLiteral("日常收支类型"), one(QStringLiteral("日常收支类型设置"))},
          {QStringLiteral("连锁店信息"), one(QStringLiteral("分店信息设置"))},
          {QStringLiteral("销售分类打折设置"), one(QStringLiteral("销售分类打折设置"))}}},
        {QStringLiteral("档案管理"),
         {{QStringLiteral("商品档案"), pair(QStringLiteral("商品档案"))},
          {QStringLiteral("商品注销管理"), one(QStringLiteral("商品档案_读写"))},
          {QStringLiteral("商品注销恢复"), one(QStringLiteral("商品档案_读写"))},
          {QStringLiteral("商品报损管理"), pair(QStringLiteral("商品报损管理"))},
          {QStringLiteral("商品盘点管理"), pair(QStringLiteral("商品盘点管理"))},
          {QStringLiteral("会员档案"), pair(QStringLiteral("会员档案"))},
          {QStringLiteral("会员挂失管理"), one(QStringLiteral("会员挂失及恢复管理"))},
          {QStringLiteral("会员挂失恢复"), one(QStringLiteral("会员挂失及恢复管理"))},
          {QStringLiteral("会员注销管理"), one(QStringLiteral("会员注销管理_读写"))},
          {QStringLiteral("会员注销恢复"), one(QStringLiteral("会员注销管理_读写"))},
          {QStringLiteral("会员换卡管理"), one(QStringLiteral("会员换卡管理_读写"))}}},
        {QStringLiteral("基本操作"),
         {{QStringLiteral("会员充值管理"), one(QStringLiteral("会员充值_读写"))},
          {QStringLiteral("会员充次管理"), one(QStringLiteral("会员充次_读写"))},
          {QStringLiteral("会员包月管理"), one(QStringLiteral("会员包月_读写"))},
          {QStringLiteral("会员积分送礼管理"), one(QStringLiteral("会员积分送礼_读写"))},
          {QStringLiteral("会员办卡押金处理"), one(QStringLiteral("会员办卡押金处理_读写"))},
          {QStringLiteral("会员事件提醒管理"), pair(QStringLiteral("会员事件提醒"))},
          {QStringLiteral("日常收支管理"), pair(QStringLiteral("日常收支管理"))},
          {QStringLiteral("进货管理"), pair(QStringLiteral("进货及退货管理"))},
          {QStringLiteral("退货管理"), pair(QStringLiteral("进货及退货管理"))},
          {QStringLiteral("销售管理"), one(QStringLiteral("销售及退货管理_读写"))},
          {QStringLiteral("销售退货"), one(QStringLiteral("销售及退货管理_读写"))},
          {QStringLiteral("交班统计"), {}},
          {QStringLiteral("开始交班"), {}},
          {QStringLiteral("信息统计管理"), one(QStringLiteral("信息统计管理_读写"))}}},
        {QStringLiteral("系统查询"), {}},
        {QStringLiteral("系统报表"), {}},
        {QStringLiteral("今日信息"), {}},
        {QStringLiteral("统计排行"), {}},
        {QStringLiteral("系统维护"),
         {{QStringLiteral("数据初始化"), one(QStringLiteral("系统数据维护"))},
          {QStringLiteral("过期数据清理"), one(QStringLiteral("系统数据维护"))},
          {QStringLiteral("数据导入导出"), one(QStringLiteral("系统数据维护"))},
          {QStringLiteral("数据备份"), one(QStringLiteral("系统数据维护"))},
          {QStringLiteral("数据还原"), one(QStringLiteral("系统数据维护"))},
          {QStringLiteral("账目核对"), one(QStringLiteral("系统数据维护"))}}},
        {QStringLiteral("帮助"),
         {{QStringLiteral("使用帮助"), {}}, {QStringLiteral("产品信息"), {}}, {QStringLiteral("关于"), {}}}},
    };
    return t;
}

// The query, report and today menus list the same areas; built here from one list.
struct Area {
    // One area's captions in the three shared menus; an empty today caption keeps the area out of
    // 今日信息, as for 会员事件提醒.
    QString query, report, today;
    // rights guard the query and report entries, todayRights the today entry; where they differ,
    // query and report need only _读写 while today accepts either of the pair.
    QStringList rights, todayRights;
};

const QList<Area> &areas()
{
    // Only the _读写 right: rw("会员充值") gives 会员充值_读写.
    const auto rw = [](const QString &a) { return one(a + QStringLiteral("_读写")); };
    static const QList<Area> a{
        {QStringLiteral("商品信息查询"), QStringLiteral("商品信息报表"), QStringLiteral("今日商品信息报表"), pair(QStringLiteral("商品档案")), pair(QStringLiteral("商品档案"))},
        {QStringLiteral("报损信息查询"), QStringLiteral("报损信息报表"), QStringLiteral("今日报损信息报表"), pair(QStringLiteral("商品报损管理")), pair(QStringLiteral("商品报损管理"))},
        {QStringLiteral("盘点信息查询"), QStringLiteral("盘点信息报表"), QStringLiteral("今日盘点信息报表"), pair(QStringLiteral("商品盘点管理")), pair(QStringLiteral("商品盘点管理"))},
        {QStringLiteral("会员信息查询"), QStringLiteral("会员信息报表"), QStringLiteral("今日会员信息报表"), pair(QStringLiteral("会员档案")), pair(QStringLiteral("会员档案"))},
        {QStringLiteral("会员注销信息查询"), QStringLiteral("会员注销信息报表"), QStringLiteral("今日注销会员信息报表"), pair(QStringLiteral("会员注销管理")), pair(QStringLiteral("会员注销管理"))},
        {QStringLiteral("会员充值信息查询"), QStringLiteral("会员充值信息报表"), QStringLiteral("今日会员充值信息报表"), rw(QStringLiteral("会员充值")), pair(QStringLiteral("会员充值"))},
        {QStringLiteral("会员充次信息查询"), QStringLiteral("会员充次信息报表"), QStringLiteral("今日会员充次信息报表"), rw(QStringLiteral("会员充次")), pair(QStringLiteral("会员充次"))},
        {QStringLiteral("会员包月信息查询"), QStringLiteral("会员包月信息报表"), QStringLiteral("今日会员包月信息报表"), rw(QStringLiteral("会员包月")), pair(QStringLiteral("会员包月"))},
        {QStringLiteral("会员积分送礼信息查询"), QStringLiteral("会员积分送礼信息报表"), QStringLiteral("今日会员积分送礼信息报表"), rw(QStringLiteral("会员积分送礼")), pair(QStringLiteral("会员积分送礼"))},
        {QStringLiteral("会员办卡押金处理查询"), QStringLiteral("会员办卡押金处理报表"), QStringLiteral("今日会员办卡押金处理报表"), rw(QStringLiteral("会员办卡押金处理")), pair(QStringLiteral("会员办卡押金处理"))},
        {QStringLiteral("会员换卡信息查询"), QStringLiteral("会员换卡信息报表"), QStringLiteral("今日会员换卡信息报表"), pair(QStringLiteral("会员换卡管理")), pair(QStringLiteral("会员换卡管理"))},
        {QStringLiteral("会员事件提醒信息查询"), QStringLiteral("会员事件提醒信息报表"), QString(), pair(QStringLiteral("会员事件提醒")), {}},
        {QStringLiteral("日常收支信息查询"), QStringLiteral("日常收支信息报表"), QStringLiteral("今日日常收支信息报表"), pair(QStringLiteral("日常收支管理")), pair(QStringLiteral("日常收支管理"))},
        {QStringLiteral("进货信息查询"), QStringLiteral("进货信息报表"), QStringLiteral("今日进货信息报表"), pair(QStringLiteral("进货及退货管理")), pair(QStringLiteral("进货及退货管理"))},
        {QStringLiteral("退货信息查询"), QStringLiteral("退货信息报表"), QStringLiteral("今日退货信息报表"), pair(QStringLiteral("进货及退货管理")), pair(QStringLiteral("进货及退货管理"))},
        {QStringLiteral("销售信息查询"), QStringLiteral("销售信息报表"), QStringLiteral("今日销售信息报表"), pair(QStringLiteral("销售及退货管理")), pair(QStringLiteral("销售及退货管理"))},
        {QStringLiteral("销售单信息查询"), QStringLiteral("销售单信息报表"), QStringLiteral("今日销售单信息报表"), pair(QStringLiteral("销售及退货管理")), pair(QStringLiteral("销售及退货管理"))},
        {QStringLiteral("销售退货信息查询"), QStringLiteral("销售退货信息报表"), QStringLiteral("今日销售退货信息报表"), pair(QStringLiteral("销售及退货管理")), pair(QStringLiteral("销售及退货管理"))},
        {QStringLiteral("销售退货单信息查询"), QStringLiteral("销售退货单信息报表"), QStringLiteral("今日销售退货单信息报表"), pair(QStringLiteral("销售及退货管理")), pair(QStringLiteral("销售及退货管理"))},
    };
    return a;
}

// Builds the expected rows of one top menu. The three area menus take one row per area plus a
// fixed tail, and 统计排行 takes four subjects times four periods. Every other menu comes straight
// from menuTable(). An unknown menu gives no rows, so any entry built into it fails the shape
// check.
QList<Row> expectedRows(const QString &menu)
{
    if (menu == QStringLiteral("系统查询") || menu == QStringLiteral("系统报表") || menu == QStringLiteral("今日信息")) {
        QList<Row> rows;
        for (const Area &a : areas()) {
            if (menu == QStringLiteral("系统查询"))
                rows.append({a.query, a.rights});
            else if (menu == QStringLiteral("系统报表"))
                rows.append({a.report, a.rights});
            else if (!a.today.isEmpty())
                rows.append({a.today, a.todayRights});
        }
        // Every fund summary entry, weekly, monthly, historical or today, shares the 查看资金汇总信息
        // right.
        const QStringList funds = one(QStringLiteral("查看资金汇总信息"));
        if (menu == QStringLiteral("系统报表")) {
            for (const QString &c : {QStringLiteral("本周资金信息汇总信息"), QStringLiteral("本月资金信息汇总信息"),
                                     QStringLiteral("历史资金信息汇总信息"), QStringLiteral("本周操作员资金汇总信息"),
                                     QStringLiteral("本月操作员资金汇总信息"), QStringLiteral("历史操作员资金汇总信息")})
                rows.append({c, funds});
            rows.append({QStringLiteral("信息统计报表"), pair(QStringLiteral("信息统计管理"))});
            // Sets the operation log entry apart from the summaries and statistics above it.
            rows.append({SEP, {}});
            rows.append({QStringLiteral("操作日志报表"), one(QStringLiteral("查看操作日志信息"))});
        }
        if (menu == QStringLiteral("今日信息")) {
            rows.append({QStringLiteral("今日资金信息汇总信息"), funds});
            rows.append({QStringLiteral("今日操作员资金汇总信息"), funds});
            rows.append({SEP, {}});
            rows.append({QStringLiteral("今日操作日志信息报表"), one(QStringLiteral("查看操作日志信息"))});
        }
        return rows;
    }
    if (menu == QStringLiteral("统计排行")) {
        QList<Row> rows;
        for (const QString &what : {QStringLiteral("商品销售统计排行信息"), QStringLiteral("会员购买统计排行信息"),
                                    QStringLiteral("商品分类销售统计排行信息"), QStringLiteral("会员分类购买统计排行信息")}) {
            // A separator goes between subjects but not before the first, giving four groups of
            // four rows.
            if (!rows.isEmpty())
                rows.append({SEP, {}});
            // Each period prefixes the subject, e.g. 今日 + 商品销售统计排行信息 gives 今日商品销售统计排行信息.
            for (const QString &period : {QStringLiteral("今日"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("历史")})
                rows.append({period + what, one(QStringLiteral("排行榜信息查询"))});
        }
        return rows;
    }
    for (const auto &m : menuTable())
        if (m.first == menu)
            return m.second;
    return {};
}

// The expected rows that exist in the built table, separators kept only between two of them.
QStringList expectedShape(const QList<Row> &rows, const QSet<QString> &built)
{
    // pending is set only once an entry has been written, so a leading separator is dropped. Runs
    // of separators collapse into one, and a trailing one is never written; e.g. A, -, B, -, C
    // with B unbuilt gives A, -, C.
    QStringList out;
    bool pending = false;
    for (const Row &r : rows) {
        if (r.caption == SEP) {
            pending = !out.isEmpty();
            continue;
        }
        // Unregistered commands are skipped, so the check holds however many subsystems are built.
        if (!built.contains(r.caption))
            continue;
        if (pending)
            out << SEP;
        pending = false;
        out << r.caption;
    }
    return out;
}

// Parameters are loaded before the main window is constructed; exiting without asking lets
// TearDown delete the window without a question.
class MainMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadParameters(dm);
        w = new TfrmMain(dm);
        w->setExitWithoutAsking(true);
    }
    void TearDown() override { delete w; }
    // Declared before dm so it is constructed first; dm then binds to its TDM.
    test::TestModule module{DbKind::Sqlite};
    TDM &dm = *module.dm;
    // Owned by the fixture, deleted in TearDown and never shown here, so only menus, actions and
    // children are checked.
    TfrmMain *w = nullptr;
};

} // namespace

TEST_F(MainMenu, FollowsTheMenuTable)
{
    // built holds every registered caption but separators; it decides which expected rows must
    // appear.
    const CommandTable &table = CommandTable::installed();
    QSet<QString> built;
    for (const Command &c : table.all())
        if (!c.isSeparator())
            built.insert(c.caption);

    QStringList menusShown;
    for (QAction *a : w->menuBar()->actions())
        menusShown << a->text();
    // Expected top menus follow CommandTable::menus() order, skipping menus with no registered
    // command, so an empty menu must not show in the bar.
    QStringList menusExpected;
    for (const QString &m : CommandTable::menus())
        if (!table.menu(m).empty())
            menusExpected << m;
    EXPECT_EQ(menusShown, menusExpected);

    // known gathers every caption the expected rows mention, across all shown menus, for the final
    // check on stray commands.
    QSet<QString> known;
    for (QAction *top : w->menuBar()->actions()) {
        const QString menu = top->text();
        const QList<Row> rows = expectedRows(menu);
        for (const Row &r : rows)
            known.insert(r.caption);
        QStringList shown;
        // Separators become SEP so the shown list compares directly with expectedShape.
        for (QAction *a : top->menu()->actions())
            shown << (a->isSeparator() ? SEP : a->text());
        EXPECT_EQ(shown, expectedShape(rows, built)) << menu.toStdString();
        for (const Row &r : rows) {
            // A command not registered is skipped; a registered one must sit in this menu and
            // carry exactly the expected set of rights.
            const Command *c = table.find(r.caption);
            if (!c)
                continue;
            EXPECT_EQ(c->menu, menu) << r.caption.toStdString();
            EXPECT_EQ(QSet<QString>(c->rights.begin(), c->rights.end()), QSet<QString>(r.rights.begin(), r.rights.end()))
                << r.caption.toStdString();
        }
    }
    // A caption outside the table is misspelt or belongs elsewhere.
    for (const QString &c : built)
        EXPECT_TRUE(known.contains(c)) << c.toStdString();
}

TEST_F(MainMenu, ToolBarFollowsItsOrder)
{
    // The toolbar's full order, with SEP between groups; expectedShape drops absent buttons and
    // their surplus separators, so a build with fewer subsystems still matches.
    const QStringList order{QStringLiteral("操作权限"), QStringLiteral("管理员"), QStringLiteral("离开挂起"), SEP,
                            QStringLiteral("系统参数"), QStringLiteral("系统报警"), QStringLiteral("更改密码"), SEP,
                            QStringLiteral("商品档案"), QStringLiteral("会员档案"), QStringLiteral("销售管理"),
                            QStringLiteral("退售管理"), SEP, QStringLiteral("交班管理"), SEP, QStringLiteral("使用帮助"),
                            QStringLiteral("关于"), SEP, QStringLiteral("退出系统")};
    auto *bar = w->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    QStringList shown;
    QSet<QString> present;
    // Separators are recorded as they stand, not collapsed, so the bar itself must show no
    // leading, trailing or doubled separator to match. Only tb_ actions count as buttons.
    for (QAction *a : bar->actions()) {
        if (a->isSeparator())
            shown << SEP;
        else if (a->objectName().startsWith(QLatin1String("tb_")))
            shown << a->text(), present.insert(a->text());
    }
    QList<Row> rows;
    for (const QString &c : order)
        rows.append({c, {}});
    EXPECT_EQ(shown, expectedShape(rows, present));
    // The fixed buttons of the frame and of the built subsystems are there.
    for (const QString &c : {QStringLiteral("操作权限"), QStringLiteral("系统参数"), QStringLiteral("会员档案"), QStringLiteral("退出系统")})
        EXPECT_TRUE(present.contains(c)) << c.toStdString();
}
