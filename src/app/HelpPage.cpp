/*
 * Provides the program's help page as HTML. ensureHelpPage writes the built-in text to
 * Help/index.html in the data folder once, and afterwards returns the existing file untouched.
 * builtInHelpPage hands out the same text for display when the file route fails.
 */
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
<h2>登录</h2>
<p>新建的数据库中有一个管理员“系统管理员”，密码为空。请登录后在“系统管理 → 更改管理员密码”中设置密码。
忘记唯一管理员的密码时，可在终端执行 <code>vtadmin passwd 系统管理员 新密码</code>。</p>
<h2>系统参数</h2>
<p>“系统管理 → 系统参数”中设置会员积分、小票打印、促销、启动提醒、退货价依据、商品过滤项目、收银台编号和每页显示记录数；
第二页设置小票打印机、钱箱、磁卡读写器、顾客显示器、ID卡读卡器和条码打印机。保存后立即生效。</p>
<h2>管理员与权限</h2>
<p>“操作权限设置”中建立权限类型并勾选各项权限；“管理员设置”中添加管理员并指定其权限类型。
没有权限的菜单项会提示“您没有这个权限!”。</p>
<h2>列表窗口</h2>
<p>列表按页显示，底部显示总记录数与合计；“查询”可按单项或多项条件过滤，“全部”恢复全部记录；
“Excel”把当前条件下的全部记录导出为 .xlsx 或 .xls 文件；“打印”可预览、打印、保存为 PDF，并可设计报表格式。</p>
<h2>退出与备份</h2>
<p>关闭主窗口时可选择“备份并退出”“直接退出”“取消并返回”或“切换用户”。备份文件保存在数据文件夹的 Backup 目录中。</p>
<h2>数据文件夹</h2>
<p>所有数据保存在数据文件夹中：设置文件 vtsystem.vt、参数文件 Param/param.ini、数据库 Database/、会员照片 Images/ 和备份 Backup/。</p>
</body></html>
)";

} // namespace

QString ensureHelpPage(const DataFolder &folder)
{
    const QString dir = folder.root() + QStringLiteral("Help/");
    const QString file = dir + QStringLiteral("index.html");
    // An existing file is never overwritten, so a page edited in the folder survives later starts.
    if (QFileInfo(file).isFile())
        return file;
    if (!QDir().mkpath(dir))
        return {};
    QFile f(file);
    // Writes the UTF-8 bytes of kHelp up to its terminating null; an open or write failure gives
    // an empty path.
    if (!f.open(QIODevice::WriteOnly) || f.write(kHelp) < 0)
        return {};
    return file;
}

QString builtInHelpPage()
{
    return QString::fromUtf8(kHelp);
}

} // namespace vt
