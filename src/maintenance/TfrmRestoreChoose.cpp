/*
 * Lists the backup files of a folder in a table and shows the current row's details below it. The
 * chosen file is remembered in m_chosen. fill keeps m_files parallel to the table rows, and
 * showCurrent maps the current row back to a file. 还原, and activating a row, accept only when a
 * file is chosen. "其他文件" replaces the list with the one file picked in a file dialog.
 */
#include "TfrmRestoreChoose.h"
#include "framework/widgets/FormHelpers.h"
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt::maint;

TfrmRestoreChoose::TfrmRestoreChoose(const QString &folder, QWidget *parent) : QDialog(parent), m_folder(folder)
{
    setObjectName(QStringLiteral("TfrmRestoreChoose"));
    setWindowTitle(QStringLiteral("数据还原 － 选择备份文件"));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("备份文件夹：%1").arg(QDir::toNativeSeparators(folder)), this));
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("backups"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("大小"), QStringLiteral("数据库类型"),
                                        QStringLiteral("文件名")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is for picking only; no cell can be edited.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(m_table, 1);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(m_detail);
    auto *buttons = new QHBoxLayout;
    auto *other = new QPushButton(QStringLiteral("其他文件(&B)..."), this);
    auto *ok = new QPushButton(QStringLiteral("还原(&R)"), this);
    ok->setObjectName(QStringLiteral("ok"));
    auto *cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    // No button is auto-default, so Enter in the table goes to cellActivated, which accepts the
    // current row, and does not press a button.
    for (QPushButton *b : {other, ok, cancel})
        b->setAutoDefault(false);
    buttons->addWidget(other);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
    connect(other, &QPushButton::clicked, this, &TfrmRestoreChoose::browse);
    // With nothing chosen, for example when the folder is empty, pressing 还原 does nothing.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!m_chosen.isEmpty())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_table, &QTableWidget::currentCellChanged, this, &TfrmRestoreChoose::showCurrent);
    connect(m_table, &QTableWidget::cellActivated, this, [this] {
        if (!m_chosen.isEmpty())
            accept();
    });
    // The folder's own backups are shown first.
    fill(BackupFilesIn(folder));
    vt::ui::PrepareForm(this);
    resize(980, 460);
    m_table->setFocus();
}

void TfrmRestoreChoose::fill(const QList<BackupFacts> &files)
{
    // m_files must stay in row order, because showCurrent indexes it by the table's current row.
    m_files = files;
    m_table->setRowCount(int(files.size()));
    for (int r = 0; r < files.size(); ++r) {
        const BackupFacts &f = files.at(r);
        const QStringList cells{f.taken.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), f.sizeText(), f.kind, f.name};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // Column 1 holds the size text, which is right-aligned.
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    // Selects the first row when there is one, so a file is chosen from the start.
    if (!files.isEmpty())
        m_table->setCurrentCell(0, 0);
    // Called directly as well, because an empty list makes no cell current. The empty-folder
    // message still has to show and m_chosen has to be cleared.
    showCurrent();
}

void TfrmRestoreChoose::showCurrent()
{
    const int r = m_table->currentRow();
    // No row, or a row outside m_files, clears the choice. The hint text appears only when the
    // list is empty.
    if (r < 0 || r >= m_files.size()) {
        m_chosen.clear();
        m_detail->setText(m_files.isEmpty() ? QStringLiteral("这个文件夹里没有备份文件，请用“其他文件”选择。")
                                            : QString());
        return;
    }
    const BackupFacts &f = m_files.at(r);
    m_chosen = f.file;
    // The detail line adds the exact byte count and the native-separator path to what the table
    // row shows.
    m_detail->setText(QStringLiteral("备份时间：%1　　大小：%2（%3 字节）　　数据库类型：%4\n文件：%5")
                          .arg(f.taken.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), f.sizeText(),
                               QString::number(f.bytes), f.kind, QDir::toNativeSeparators(f.file)));
}

void TfrmRestoreChoose::browse()
{
    QFileDialog dlg(this, QStringLiteral("数据还原"), m_folder, QStringLiteral("数据备份文件 (*.vtbak);;所有文件 (*)"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog or an empty selection leaves the current list untouched.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // The picked file becomes the only row and is selected by fill.
    fill({DescribeBackupFile(dlg.selectedFiles().constFirst())});
}
