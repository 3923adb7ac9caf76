/*
 * Provides a dialog for ticking and reordering export fields and choosing a new or an existing
 * workbook, plus runExport, which drives a whole export from a list window. runExport filters the
 * source's columns, optionally shows the dialog, asks for a file, checks the target with
 * CheckExcelTarget, then calls ExportToExcel under a progress dialog. Two function-local static
 * hooks can take the place of the modal field choice and the save dialog; when set, runExport
 * calls them instead of showing those windows. Each list item holds its column's field name in
 * Qt::UserRole, so reordering items reorders the exported fields.
 */
#include "TfrmExcelItem.h"
#include "framework/widgets/Messages.h"
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <limits>

using namespace vt;

namespace {
// A function-local static gives one hook per process. It is empty until set, so runExport uses the
// real dialogs by default.
std::function<bool(TfrmExcelItem &)> &choiceHook()
{
    static std::function<bool(TfrmExcelItem &)> h;
    return h;
}
std::function<QString(const QString &)> &saveFileHook()
{
    static std::function<QString(const QString &)> h;
    return h;
}
} // namespace

// Passing an empty function brings back the real dialog.
void TfrmExcelItem::setChoiceHook(std::function<bool(TfrmExcelItem &)> hook) { choiceHook() = std::move(hook); }
void TfrmExcelItem::setSaveFileHook(std::function<QString(const QString &)> hook) { saveFileHook() = std::move(hook); }

TfrmExcelItem::TfrmExcelItem(const QList<ExcelColumn> &columns, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Excel - 导出模式及项目选择"));
    auto *root = new QVBoxLayout(this);

    root->addWidget(new QLabel(QStringLiteral("导出项目："), this));
    auto *middle = new QHBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstItems"));
    // The caption is shown, the field name is stored in UserRole, and every column starts ticked.
    for (const ExcelColumn &c : columns) {
        auto *item = new QListWidgetItem(c.caption(), m_list);
        item->setData(Qt::UserRole, c.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // The move buttons need a current row; with currentRow at -1 they do nothing.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    middle->addWidget(m_list, 1);

    auto *side = new QVBoxLayout;
    m_all = new QPushButton(QStringLiteral("全选择(&A)"), this);
    m_none = new QPushButton(QStringLiteral("全不选(&F)"), this);
    m_invert = new QPushButton(QStringLiteral("反选择(&B)"), this);
    m_up = new QPushButton(QStringLiteral("上移(&U)"), this);
    m_down = new QPushButton(QStringLiteral("下移(&D)"), this);
    for (QPushButton *b : {m_all, m_none, m_invert})
        side->addWidget(b);
    side->addSpacing(12);
    side->addWidget(m_up);
    side->addWidget(m_down);
    side->addStretch(1);
    middle->addLayout(side);
    root->addLayout(middle, 1);

    auto *modeBox = new QGroupBox(this);
    auto *modeLayout = new QVBoxLayout(modeBox);
    m_newFile = new QRadioButton(QStringLiteral("导出到新的EXCEL文件中(&N)"), modeBox);
    m_existingFile = new QRadioButton(QStringLiteral("导出到已存在的EXCEL文件中(&X)"), modeBox);
    m_newFile->setChecked(true);
    modeLayout->addWidget(m_newFile);
    modeLayout->addWidget(m_existingFile);
    root->addWidget(modeBox);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    m_exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);
    root->addLayout(buttons);

    // For setAll, 1 ticks every item, 0 clears every item and 2 inverts each one.
    connect(m_all, &QPushButton::clicked, this, [this] { setAll(1); });
    connect(m_none, &QPushButton::clicked, this, [this] { setAll(0); });
    connect(m_invert, &QPushButton::clicked, this, [this] { setAll(2); });
    connect(m_up, &QPushButton::clicked, this, [this] { move(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { move(1); });
    connect(m_ok, &QPushButton::clicked, this, &TfrmExcelItem::confirm);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(380, 420);
}

void TfrmExcelItem::setAll(int how)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *it = m_list->item(i);
        // Invert ticks anything that is not fully Checked, including a partially checked item. For
        // example, checked and unchecked become unchecked and checked.
        const bool on = how == 1 || (how == 2 && it->checkState() != Qt::Checked);
        it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Out-of-range moves are ignored: Up on row 0 gives -1, and Down on the last row gives count.
// takeItem and insertItem move the item along with its tick and field name.
void TfrmExcelItem::move(int delta)
{
    const int row = m_list->currentRow();
    const int to = row + delta;
    if (row < 0 || to < 0 || to >= m_list->count())
        return;
    QListWidgetItem *it = m_list->takeItem(row);
    m_list->insertItem(to, it);
    m_list->setCurrentRow(to);
}

void TfrmExcelItem::confirm()
{
    // At least one ticked field is required; otherwise the dialog stays open after the error.
    if (chosenFields().isEmpty()) {
        ui::showError(this, excelmsg::kNothingChosen);
        return;
    }
    accept();
}

QStringList TfrmExcelItem::chosenFields() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->data(Qt::UserRole).toString();
    return out;
}

bool TfrmExcelItem::appendToExisting() const
{
    return m_existingFile->isChecked();
}

bool TfrmExcelItem::runExport(QWidget *parent, ExcelRowSource &source, const ExportRequest &request)
{
    QList<ExcelColumn> columns;
    for (const ExcelColumn &c : source.columns()) {
        // Binary columns and excluded names, compared case-insensitively, are dropped before any
        // choice is offered.
        if (c.kind == ExcelKind::Binary || request.excludedFields.contains(c.name, Qt::CaseInsensitive))
            continue;
        columns << c;
    }
    // When no column is left, the export stops before any dialog is shown.
    if (columns.isEmpty()) {
        ui::showError(parent, excelmsg::kBadArguments);
        return false;
    }

    ExcelExportOptions options;
    options.title = request.title;
    if (request.chooseFields) {
        TfrmExcelItem dlg(columns, parent);
        // When the hook is set, it decides acceptance in place of exec. It gets the live dialog,
        // so it can change ticks, order or mode first.
        const bool accepted = choiceHook() ? choiceHook()(dlg) : dlg.exec() == QDialog::Accepted;
        if (!accepted)
            return false;
        options.fields = dlg.chosenFields();
        options.appendToExisting = dlg.appendToExisting();
    } else {
        for (const ExcelColumn &c : columns)
            options.fields << c.name;
    }

    const QString proposed = DefaultExcelFileName(request.title);
    QString file;
    if (saveFileHook()) {
        file = saveFileHook()(proposed);
    } else {
        QFileDialog fd(parent, QStringLiteral("EXCEL文件保存路径"));
        fd.setAcceptMode(QFileDialog::AcceptSave);
        fd.setNameFilter(QStringLiteral("EXCEL文件(*.xlsx)"));
        fd.setDefaultSuffix(QStringLiteral("xlsx"));
        // We ask about overwriting ourselves, with the program's own words.
        fd.setOption(QFileDialog::DontConfirmOverwrite, true);
        fd.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        fd.selectFile(proposed);
        if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty())
            return false;
        file = fd.selectedFiles().constFirst();
    }
    // A null string, such as a hook's cancel, ends silently, while an empty or blank path is
    // reported as an error.
    if (file.isNull())
        return false;
    if (file.trimmed().isEmpty()) {
        ui::showError(parent, excelmsg::kEmptyPath);
        return false;
    }

    // The check can show a notice and require an overwrite question. It also sets the final append
    // flag, which can differ from the user's choice.
    const ExcelTargetCheck check = CheckExcelTarget(file, options.appendToExisting);
    if (!check.notice.isEmpty())
        ui::showInfo(parent, check.notice);
    if (check.askOverwrite && !ui::askYesNo(parent, excelmsg::kOverwrite))
        return false;
    options.appendToExisting = check.append;
    options.fileName = file;

    // A 0..0 range shows a busy bar until a callback brings a usable total. The window appears
    // only if the export lasts over 300 ms.
    QProgressDialog progress(excelmsg::kExporting, QStringLiteral("取消"), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("Excel"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const OpResult r = ExportToExcel(source, options, [&progress](qint64 done, qint64 total) {
        // A total beyond int's range cannot be set on the bar, so the bar stays busy. done is
        // capped at total, so the value never exceeds the maximum.
        if (total > 0 && total <= std::numeric_limits<int>::max()) {
            progress.setMaximum(int(total));
            progress.setValue(int(qMin(done, total)));
        }
        // Processing events keeps the progress window responsive and lets a click on 取消 register.
        // The callback returns false once the dialog reports it was canceled.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    // This closes the progress window before any message box that follows.
    progress.reset();
    if (!r) {
        ui::showError(parent, r.message);
        return false;
    }
    if (options.appendToExisting && !r.message.isEmpty())
        ui::showInfo(parent, r.message);   // where the workbook as it was is kept
    return true;
}
