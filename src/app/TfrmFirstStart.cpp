/*
 * Shows the opening checklist, with one row per item that FirstStartItems returns. Each row has a
 * done mark, caption, hint and an open button that records the item as opened and runs its command
 * through the CommandHost. The list is read again whenever focus comes back into this window from
 * elsewhere, so the marks follow what was set in the windows it opened. The dismiss box writes its
 * state through SetFirstStartDismissed on every toggle.
 */
#include "TfrmFirstStart.h"
#include "Commands.h"
#include "TDM.h"
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using namespace vt;

TfrmFirstStart::TfrmFirstStart(CommandHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("TfrmFirstStart"));
    setWindowTitle(QStringLiteral("开店准备"));
    auto *lay = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("新店开张前请先设置下面这些项目。按数字键或点“打开”进入设置窗口，"
                                            "关闭那个窗口后回到这里，做完的项目会打上勾。"),
                             this);
    intro->setWordWrap(true);
    lay->addWidget(intro);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(12);
    lay->addLayout(grid);
    m_items = FirstStartItems(host.dm());
    for (int r = 0; r < m_items.size(); ++r) {
        const FirstStartItem &item = m_items.at(r);
        auto *tick = new QLabel(this);
        tick->setObjectName(QStringLiteral("tick%1").arg(r));
        // Wide enough for the done text plus its mark, so the column does not shift when a row
        // changes state.
        tick->setMinimumWidth(tick->fontMetrics().horizontalAdvance(QStringLiteral("已完成")) + 24);
        auto *caption = new QLabel(QStringLiteral("<b>%1</b>").arg(item.caption.toHtmlEscaped()), this);
        auto *hint = new QLabel(item.hint, this);
        hint->setWordWrap(true);
        // Row r is labelled with digit r + 1, e.g. row 0 with 1, matching the shortcut below.
        auto *open = new QPushButton(QStringLiteral("打开(&%1)").arg(r + 1), this);
        open->setObjectName(QStringLiteral("open_") + item.key);
        open->setAutoDefault(false);
        // Copied into the lambda rather than read from m_items, which refresh() replaces.
        const QString key = item.key, command = item.command;
        // The item is marked opened before its command runs.
        connect(open, &QPushButton::clicked, this, [this, key, command] {
            MarkFirstStartOpened(m_host.dm(), key);
            m_host.runCommand(command);
        });
        // The digit alone opens the item too.
        auto *digit = new QShortcut(QKeySequence(Qt::Key_1 + r), this);
        // Limited to this widget and its children, so digits typed in another window do not open
        // items.
        digit->setContext(Qt::WidgetWithChildrenShortcut);
        connect(digit, &QShortcut::activated, open, &QPushButton::click);
        grid->addWidget(tick, r, 0);
        grid->addWidget(caption, r, 1);
        grid->addWidget(hint, r, 2);
        grid->addWidget(open, r, 3);
        m_ticks << tick;
        m_open << open;
    }
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    lay->addWidget(m_summary);
    lay->addStretch();
    auto *bottom = new QHBoxLayout;
    m_dismiss = new QCheckBox(QStringLiteral("启动时不再自动显示(&D)"), this);
    m_dismiss->setObjectName(QStringLiteral("dismiss"));
    m_dismiss->setChecked(FirstStartDismissed(host.dm()));
    connect(m_dismiss, &QCheckBox::toggled, this, [this](bool on) { SetFirstStartDismissed(m_host.dm(), on); });
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    bottom->addWidget(m_dismiss);
    bottom->addStretch();
    bottom->addWidget(close);
    lay->addLayout(bottom);

    // Back from a window it opened: the ticks follow what was set there.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // Refreshes only when focus moves in from outside this window, not when it moves between
        // the window's own widgets.
        if (now && isAncestorOf(now) && !(old && isAncestorOf(old)))
            refresh();
    });
    refresh();
    resize(820, 420);
    if (!m_open.isEmpty())
        m_open.first()->setFocus();
}

void TfrmFirstStart::refresh()
{
    m_items = FirstStartItems(m_host.dm());
    int done = 0;
    // Bounded by both lists, since the item list read again may differ in length from the rows
    // built at construction; the summary counts against the new list.
    for (int r = 0; r < m_items.size() && r < m_ticks.size(); ++r) {
        const bool d = m_items.at(r).done;
        done += d ? 1 : 0;
        m_ticks.at(r)->setText(d ? QStringLiteral("<span style='color:#1f6f3a'>✔ 已完成</span>")
                                 : QStringLiteral("<span style='color:#a05000'>○ 未设置</span>"));
    }
    // For example, 3 of 5 done reads 已完成 3 项，还有 2 项; an empty item list counts as all done.
    m_summary->setText(done == m_items.size() ? QStringLiteral("全部设置完成，可以开始营业了。")
                                              : QStringLiteral("已完成 %1 项，还有 %2 项。").arg(done).arg(m_items.size() - done));
}
