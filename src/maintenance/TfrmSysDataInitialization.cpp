/*
 * Builds a modal dialog that lists the tables InitializableTables offers, all ticked at the start.
 * The side buttons tick, untick or invert every item through setAll. 确定 passes the ticked names to
 * InitializeData while a progress window shows. The dialog is accepted only when that call
 * succeeds; an empty selection gives a warning and a failure shows its message, and in both cases
 * the dialog stays open.
 */
#include "TfrmSysDataInitialization.h"
#include "Maintenance.h"
#include "TfrmProgress.h"
#include "framework/widgets/FormHelpers.h"
#include "framework/widgets/Messages.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vt;

TfrmSysDataInitialization::TfrmSysDataInitialization(TDM &dm, QWidget *parent) : QDialog(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmSysDataInitialization"));
    setWindowTitle(QStringLiteral("系统初始化"));
    setModal(true);
    auto *label = new QLabel(QStringLiteral("选择要初始化（清空）的数据表："), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("tables"));
    // Every item is user-checkable and starts Checked, so pressing 确定 without changes empties
    // every offered table.
    for (const QString &t : InitializableTables(dm)) {
        auto *item = new QListWidgetItem(t, m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Checked);
    }
    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // With autoDefault off, no button becomes the dialog's default when it takes focus, so
        // Enter does not press 确定 or a bulk selection button.
        b->setAutoDefault(false);
        return b;
    };
    auto *all = button(QStringLiteral("全选择(&Y)"), "all");
    auto *none = button(QStringLiteral("全不选(&N)"), "none");
    auto *invert = button(QStringLiteral("反选择(&B)"), "invert");
    auto *ok = button(QStringLiteral("确定(&O)"), "ok");
    auto *cancel = button(QStringLiteral("取消(&C)"), "cancel");
    auto *side = new QVBoxLayout;
    for (auto *b : {all, none, invert})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(ok);
    side->addWidget(cancel);
    auto *body = new QHBoxLayout;
    body->addWidget(m_list, 1);
    body->addLayout(side);
    auto *top = new QVBoxLayout(this);
    top->addWidget(label);
    top->addLayout(body);
    resize(460, 520);

    connect(all, &QPushButton::clicked, this, [this] { setAll(1); });
    connect(none, &QPushButton::clicked, this, [this] { setAll(0); });
    connect(invert, &QPushButton::clicked, this, [this] { setAll(2); });
    connect(ok, &QPushButton::clicked, this, &TfrmSysDataInitialization::run);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::PrepareForm(this);
}

void TfrmSysDataInitialization::setAll(int mode)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        // Mode 2 flips each item: a ticked item becomes unticked, and any other state becomes
        // ticked. Other modes tick only for 1, so 0 unticks all. For example, items [ticked,
        // unticked] under mode 2 become [unticked, ticked].
        const bool on = mode == 2 ? item->checkState() != Qt::Checked : mode == 1;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

void TfrmSysDataInitialization::run()
{
    QStringList tables;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            tables << m_list->item(i)->text();
    if (tables.isEmpty()) {
        ui::showWarning(this, kMsgInitEmpty);
        return;
    }
    // The progress window lives on the stack for this call, and InitializeData runs synchronously
    // while it is shown.
    TfrmProgress progress(QStringLiteral("正在进行数据初始化,请稍候......　　　"), this);
    const OpResult r = InitializeData(m_dm, tables);
    if (!r) {
        progress.close();
        ui::showError(this, r.message);
        return;
    }
    // finish() is reached only on success; the failure path closes the window without it and then
    // shows the error.
    progress.finish();
    progress.close();
    accept();
}
