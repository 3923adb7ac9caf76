#include "HelpPage.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vt {

namespace {

const char kHelp[] = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>维拓会员管理系统 使用帮助</title>
<style>body{font-family:"WenQuanYi Micro Hei",sans-serif;max-width:860px;margin:2em auto;line-height:1.7}
h1{color:#2a5d8f}h2{border-bottom:1px solid #ccc}code{background:#f3f3f3;padding:0 3px}</style></head>
<body>
<h1>维拓会员管理系统 使用帮助</h1>
<p>在任何窗口按 <b>F1</b>（收银和退售窗口里 F1 是读会员卡，请按 <b>Shift+F1</b>）打开本页中与该窗口有关的一节。
目录：<a href="#firststart">开店准备</a>　<a href="#keys">键盘操作</a>　<a href="#till">收银</a>　<a href="#topup">会员充值、充次与押金</a>
　<a href="#members">会员</a>　<a href="#goods">商品</a>　<a href="#stock">进货、退货、报损与盘点</a>　<a href="#handover">交班</a>
　<a href="#rankings">统计排行</a>　<a href="#lists">列表窗口</a>　<a href="#params">系统参数与外设</a>　<a href="#backup">备份与还原</a></p>

<h2 id="firststart">开店准备</h2>
<p>新数据库第一次启动时会打开“开店准备”清单（以后可在“帮助 → 开店准备”重新打开）：店铺名称、收银台编号、会员级别、商品类型、
日常收支类型、小票打印机和数据备份。按数字键或“打开”进入对应窗口，设置好后关闭那个窗口回到清单，做完的项目会打勾。
新数据库已带一个会员级别“普通会员”，可以直接办卡；登记日常收支前要先建好“日常收支类型”。</p>

<h2 id="keys">键盘操作</h2>
<ul>
<li>菜单：按 <b>Alt</b> 或 <b>F10</b> 进入菜单栏；<b>Alt+字母</b> 直接打开菜单（系统管理 G、基本设置 J、档案管理 A、基本操作 Z、
系统查询 Q、系统报表 L、今日信息 T、统计排行 K、系统维护 W、帮助 H），菜单中再按括号里的字母或数字。</li>
<li><b>Esc</b> 关闭当前窗口，回到打开它的窗口，光标回到原来的位置；只有在主窗口里按 Esc 才会询问退出程序。</li>
<li>问题框：按 <b>Y</b> 回答“是”，按 <b>N</b> 回答“否”。会丢掉单据或记录的问题（取消售单、退出收银、删除记录、覆盖文件）
默认是“否”，回车和 Esc 都不会确认。提示框出现时扫描枪扫进来的条码不会丢失，也不会替您回答问题：关掉提示框后条码自动录入。</li>
<li>字典窗口（商品类型、会员级别、证件类型等）：Alt+N 添加、Alt+E 修改、Alt+D 删除、Alt+S 保存、Alt+C 取消、Alt+X 退出；
编辑时在输入框里按回车保存（有多个输入框时先跳到下一个）。</li>
<li>Tab 会跳过只显示不能修改的栏目。</li>
</ul>

<h2 id="till">收银（商品销售、销售退货）</h2>
<table border="1" cellspacing="0" cellpadding="3">
<tr><th>键</th><th>作用</th><th>键</th><th>作用</th></tr>
<tr><td>F1</td><td>读会员卡</td><td>F2</td><td>输入会员卡号</td></tr>
<tr><td>Home</td><td>无卡会员（散客）</td><td>F3</td><td>商品（扫描或输入编号、条码、拼音简码）</td></tr>
<tr><td>F4</td><td>数量</td><td>F5</td><td>赠送</td></tr>
<tr><td>F6</td><td>指定销售单价</td><td>F7</td><td>指定销售折率</td></tr>
<tr><td>F8</td><td>移到销售列表</td><td>F9</td><td>取消被选商品</td></tr>
<tr><td>F10</td><td>收款（结算窗口里 F5 现金、F6 卡内、回车确认）</td><td>Del</td><td>取消当前售单</td></tr>
<tr><td>Ctrl+U</td><td>挂单</td><td>Ctrl+G</td><td>取单</td></tr>
<tr><td>End</td><td>打开钱箱</td><td>Ctrl+F</td><td>今日已结售单</td></tr>
<tr><td>Ctrl+F1～F6</td><td>商品档案、会员档案、充值、充次、积分送礼、押金</td><td>Ctrl+E</td><td>销售退货</td></tr>
<tr><td>Ctrl+I / Ctrl+O</td><td>进货、退货管理</td><td>Ctrl+K</td><td>离开锁屏</td></tr>
<tr><td>Esc</td><td>退出收银窗口</td><td>Shift+F1</td><td>本帮助</td></tr>
</table>
<p>从收银窗口打开的窗口关闭后自动回到收银窗口，光标回到商品栏，可以直接扫描。
系统参数中可以设置“每单默认无卡会员”（开单即可扫描，结算前仍可输入会员）和“重复扫描同一商品累加数量”。
结算后找零金额以大字显示在收银窗口（和顾客显示屏）上，直到扫描下一件商品。</p>

<h2 id="topup">会员充值、充次与押金</h2>
<p>输入或读取会员卡号后回车，输入充值金额（充次时输入次数和金额）再按<b>一次回车</b>：程序列出会员和金额请您确认，
按回车或 Y 即充值入卡并打印小票，按 N 返回修改。赠送金额和备注用 Tab 进入。押金处理同样在金额栏按回车确认。</p>

<h2 id="members">会员</h2>
<p>“档案管理 → 会员档案”中新增、修改会员；会员级别在“基本设置 → 会员级别”中设置积分区间和折扣率，
自动升级的会员按积分落入的区间换级别。挂失、注销、换卡在“档案管理”菜单中。</p>

<h2 id="goods">商品</h2>
<p>新增商品时光标先在条形码栏：扫描条码后回车跳到商品名称，拼音简码自动生成。先在“基本设置 → 商品类型”建好分类。</p>

<h2 id="stock">进货、退货、报损与盘点</h2>
<p>进货（退货）窗口：先选供应商，按“自动生成进货单号”取一个单号，然后逐个扫描商品、输入数量和价格并回车。
<b>同一次送货的所有商品共用这一个单号</b>，回车不会换号；要开新单时再按“自动生成进货单号”。
报损和盘点同样在商品栏扫描或输入后回车。</p>

<h2 id="handover">交班</h2>
<p>“基本操作 → 交班统计”显示当前收银员本班的销售、充值等金额；“开始交班”确认后程序重新启动，下一位收银员登录。</p>

<h2 id="rankings">统计排行</h2>
<p>选择时间段后按金额或数量排行；图表显示前十名，数量轴为整数刻度，名称过长时缩写（表格中为全名）。</p>

<h2 id="lists">列表窗口</h2>
<p>列表按页显示，底部显示总记录数与合计；“查询”可按单项或多项条件过滤，“全部”恢复全部记录；
“Excel”把当前条件下的全部记录导出为 .xlsx 或 .xls 文件；“打印”可预览、打印、保存为 PDF，并可设计报表格式。
从别的窗口回到列表时，列表会重新读取当前页，显示最新的库存和金额。</p>

<h2 id="params">系统参数与外设</h2>
<p>“系统管理 → 系统参数”中设置会员积分、小票打印、促销、启动提醒、退货价依据、商品过滤项目、收银台编号和每页显示记录数；
第二页设置小票打印机、钱箱、磁卡读写器、顾客显示器、ID卡读卡器和条码打印机。保存后立即生效。
“操作权限设置”中建立权限类型并勾选各项权限；“管理员设置”中添加管理员并指定其权限类型。</p>

<h2 id="backup">备份与还原</h2>
<p>“系统维护 → 数据备份”把数据库复制到备份文件夹（默认是数据文件夹的 Backup 目录）。
“数据还原”列出备份文件夹里的备份，显示备份时间、大小和数据库类型，选中一个后按“还原”；也可以用“其他文件”选择别处的文件。
还原前程序检查文件，坏文件不会改动现有数据。关闭主窗口时可选择“备份并退出”。
新建的数据库中有一个管理员“系统管理员”，密码为空，请登录后在“系统管理 → 更改管理员密码”中设置密码；
忘记密码时可在终端执行 <code>vtadmin passwd 系统管理员 新密码</code>。
所有数据保存在数据文件夹中：设置文件 vtsystem.vt、参数文件 Param/param.ini、数据库 Database/、会员照片 Images/ 和备份 Backup/。</p>
</body></html>
)";

} // namespace

QString ensureHelpPage(const DataFolder &folder)
{
    const QString dir = folder.root() + QStringLiteral("Help/");
    const QString file = dir + QStringLiteral("index.html");
    // The page is the program's own: a copy from an older version is replaced.
    QFile have(file);
    if (have.open(QIODevice::ReadOnly) && have.readAll() == QByteArray(kHelp))
        return file;
    have.close();
    if (!QDir().mkpath(dir))
        return {};
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kHelp) < 0)
        return QFileInfo(file).isFile() ? file : QString();
    return file;
}

QString builtInHelpPage()
{
    return QString::fromUtf8(kHelp);
}

} // namespace vt
