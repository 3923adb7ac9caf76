/*
 * Builds the graphic navigation window, with one large button per menu command laid out on a
 * four-column grid. The fixed caption list supplies the order, the caller's list decides which
 * captions appear, and each button hands its caption to the caller's run function.
 */
#include "TfrmLoad.h"
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Returns one static list, so every call sees the same captions in the same order. The constructor
// keeps this order and keeps only the captions that the caller also passes.
const QStringList &TfrmLoad::allCommands()
{
    // In the navigation's column order.
    static const QStringList c{
        QStringLiteral("数据备份"), QStringLiteral("数据还原"), QStringLiteral("操作权限设置"), QStringLiteral("管理员设置"),
        QStringLiteral("商品档案"), QStringLiteral("商品报损管理"), QStringLiteral("商品盘点管理"), QStringLiteral("进货管理"),
        QStringLiteral("退货管理"), QStringLiteral("会员档案"), QStringLiteral("会员充值管理"), QStringLiteral("会员充次管理"),
        QStringLiteral("会员换卡管理"), QStringLiteral("会员积分送礼管理"), QStringLiteral("销售管理"), QStringLiteral("销售退货"),
        QStringLiteral("历史资金信息汇总信息"), QStringLiteral("历史操作员资金汇总信息"), QStringLiteral("系统参数"),
        QStringLiteral("销售信息报表"), QStringLiteral("销售退货信息报表"), QStringLiteral("会员充值信息报表"),
        QStringLiteral("会员充次信息报表"), QStringLiteral("系统报警"), QStringLiteral("关于"), QStringLiteral("使用帮助")};
    return c;
}

TfrmLoad::TfrmLoad(const QStringList &commands, std::function<void(const QString &)> run, QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("　　　*---* 图形导航栏 *---*"));
    setObjectName(QStringLiteral("TfrmLoad"));
    auto *grid = new QGridLayout;
    int n = 0;
    // Skipped captions leave no gap in the grid, because n counts only the buttons actually
    // placed.
    for (const QString &c : allCommands()) {
        if (!commands.contains(c))
            continue;
        auto *b = new QPushButton(c, this);
        b->setObjectName(c);
        b->setMinimumSize(150, 56);
        connect(b, &QPushButton::clicked, this, [run, c] { run(c); });
        // Four buttons per row: the sixth button placed (n = 5) goes to row 5 / 4 = 1, column 5 %
        // 4 = 1.
        grid->addWidget(b, n / 4, n % 4);
        ++n;
    }
    auto *close = new QPushButton(QStringLiteral("关闭导航"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addWidget(close, 0, Qt::AlignRight);
}
