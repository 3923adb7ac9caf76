/*
 * Builds a modal dialog that imports rows from a worksheet into the table named in
 * ExcelImportSettings. The user picks a file, then a sheet, maps each sheet header to a table
 * column, checks key columns and picks one of four modes. Choosing a file, by browsing or by
 * editing the file field, runs loadFile, which refills the sheet box and calls loadSheet; changing
 * the sheet calls loadSheet again to rebuild the mapping rows. startImport reads every widget
 * through request(), checks the request, passes it to ImportFromExcel with a progress callback and
 * keeps the outcome in m_result. run() shows the dialog modally and reports whether it was
 * accepted.
 */
#include "TfrmExcelToDataDialog.h"
#include "framework/Database.h"
#include "framework/widgets/Messages.h"
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace vt;

namespace {
// Returns the one process-wide hook, kept in a function-local static; while it holds an empty
// std::function, browse() uses the real file dialog.
std::function<QString()> &openFileHook()
{
    static std::function<QString()> h;
    return h;
}
// Mode captions in button-id order; request() casts the checked id straight to ExcelImportMode, so
// this order has to match that enum's values.
const char *const kModeCaptions[] = {
    "以新增方式导入所有数据 [速度最快]推荐",
    "只导入[标识项目]不重复的数据",
    "只覆盖[标识项目]重复的数据",
    "导入[标识项目]不重复的数据及覆盖[标识项目]重复的数据",
};
} // namespace

// Applies to every dialog that browses afterwards; passing an empty function brings back the file
// dialog.
void TfrmExcelToDataDialog::setOpenFileHook(std::function<QString()> hook) { openFileHook() = std::move(hook); }

TfrmExcelToDataDialog::TfrmExcelToDataDialog(Database &db, const ExcelImportSettings &settings, LogFn log,
                                             QWidget *parent)
    : QDialog(parent), m_db(db), m_log(std::move(log)), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Excel导入"));
    // This column list feeds the table-column list, the key checklist and every mapping combo, so
    // it is fetched once, before those widgets are built.
    m_columns = ExcelImportableColumns(db, settings);

    auto *root = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *fileRow = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("edtFile"));
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setFixedWidth(32);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    form->addRow(QStringLiteral("文件路径："), fileRow);
    m_sheet = new QComboBox(this);
    form->addRow(QStringLiteral("工 作 表："), m_sheet);
    // Read-only display of the settings' number column; request() does not read it.
    m_number = new QLineEdit(settings.numberColumn, this);
    m_number->setReadOnly(true);
    form->addRow(QStringLiteral("自动编号："), m_number);
    root->addLayout(form);

    auto *lists = new QHBoxLayout;
    auto *sheetSide = new QVBoxLayout;
    sheetSide->addWidget(new QLabel(QStringLiteral("EXCEL表项目 → 数据表字段："), this));
    m_mapping = new QTableWidget(0, 2, this);
    m_mapping->setHorizontalHeaderLabels({QStringLiteral("EXCEL项目"), QStringLiteral("导入到字段")});
    m_mapping->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_mapping->verticalHeader()->setVisible(false);
    m_mapping->setSelectionMode(QAbstractItemView::NoSelection);
    sheetSide->addWidget(m_mapping, 1);
    lists->addLayout(sheetSide, 3);

    auto *tableSide = new QVBoxLayout;
    tableSide->addWidget(new QLabel(QStringLiteral("数据表 [ %1 ] 字段：").arg(settings.table), this));
    m_tableColumns = new QListWidget(this);
    m_tableColumns->addItems(m_columns);
    m_tableColumns->setSelectionMode(QAbstractItemView::NoSelection);
    tableSide->addWidget(m_tableColumns, 1);
    lists->addLayout(tableSide, 2);

    auto *keySide = new QVBoxLayout;
    keySide->addWidget(new QLabel(QStringLiteral("标识项目："), this));
    m_keys = new QListWidget(this);
    // Each table column becomes a checkable key item, pre-checked when defaultKeyFields contains
    // it ignoring case, e.g. "ID" in the defaults checks a column "id".
    for (const QString &c : m_columns) {
        auto *it = new QListWidgetItem(c, m_keys);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(settings.defaultKeyFields.contains(c, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    keySide->addWidget(m_keys, 1);
    lists->addLayout(keySide, 2);
    root->addLayout(lists, 1);

    auto *modeBox = new QGroupBox(QStringLiteral("导入模式："), this);
    auto *modeLayout = new QVBoxLayout(modeBox);
    m_modes = new QButtonGroup(this);
    // Button ids 0..3 equal the caption indices, which request() relies on; button 0 starts
    // checked.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QString::fromUtf8(kModeCaptions[i]), modeBox);
        m_modes->addButton(b, i);
        modeLayout->addWidget(b);
    }
    m_modes->button(0)->setChecked(true);
    root->addWidget(modeBox);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    root->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("导入(&I)"), this);
    m_exit = new QPushButton(QStringLiteral("退出(&E)"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);
    root->addLayout(buttons);

    connect(m_browse, &QPushButton::clicked, this, &TfrmExcelToDataDialog::browse);
    // editingFinished fires on Return and on focus loss; the modified check limits reloading to
    // real edits, so tabbing through the field does not reopen the workbook and wipe the mapping.
    connect(m_file, &QLineEdit::editingFinished, this, [this] {
        if (m_file->isModified())
            loadFile(m_file->text());
        m_file->setModified(false);
    });
    // Reacts to the user's sheet changes; loadFile blocks this signal while it refills the box and
    // then calls loadSheet itself.
    connect(m_sheet, &QComboBox::currentIndexChanged, this, &TfrmExcelToDataDialog::loadSheet);
    connect(m_ok, &QPushButton::clicked, this, &TfrmExcelToDataDialog::startImport);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 560);
}

void TfrmExcelToDataDialog::browse()
{
    QString file;
    // A set hook replaces the dialog entirely. Only a null QString counts as cancel, so an empty
    // but non-null result still reaches loadFile, which then just clears the dialog.
    if (openFileHook())
        file = openFileHook()();
    else
        file = QFileDialog::getOpenFileName(this, QStringLiteral("Excel导入"), m_file->text(),
                                            QStringLiteral("EXCEL文件(*.xls *.xlsx)"));
    if (!file.isNull())
        loadFile(file);
}

void TfrmExcelToDataDialog::loadFile(const QString &fileName)
{
    m_file->setText(fileName);
    m_file->setModified(false);
    // Blocking the sheet box stops clear, addItems and setCurrentIndex from each triggering
    // loadSheet; the blocker lasts to the end of the function, and loadSheet is called once
    // explicitly.
    QSignalBlocker block(m_sheet);
    m_sheet->clear();
    m_mapping->setRowCount(0);
    m_progress->setValue(0);
    // A blank path leaves the dialog reset: no sheets, no mapping rows, progress at zero.
    if (fileName.trimmed().isEmpty())
        return;
    QString message;
    const QStringList sheets = ExcelSheetNames(fileName, &message);
    if (sheets.isEmpty()) {
        // ExcelSheetNames may fail without giving a message; the generic unreadable text covers
        // that case.
        ui::showError(this, message.isEmpty() ? importmsg::kUnreadable : message);
        return;
    }
    m_sheet->addItems(sheets);
    m_sheet->setCurrentIndex(0);
    loadSheet();
}

void TfrmExcelToDataDialog::loadSheet()
{
    m_mapping->setRowCount(0);
    // An index of -1 means the sheet box is empty, so there is nothing to map.
    if (m_sheet->currentIndex() < 0)
        return;
    QString message;
    const QStringList headers = ExcelSheetHeaders(m_file->text(), m_sheet->currentText(), &message, m_columns);
    // An error is shown only when no headers came back; a message alongside a non-empty header
    // list is ignored.
    if (headers.isEmpty() && !message.isEmpty())
        ui::showError(this, message);
    for (const QString &h : headers) {
        // Blank header cells get no mapping row, so they never reach the column map in request().
        if (h.isEmpty())
            continue;
        const int r = m_mapping->rowCount();
        m_mapping->insertRow(r);
        auto *name = new QTableWidgetItem(h);
        name->setFlags(Qt::ItemIsEnabled);
        m_mapping->setItem(r, 0, name);
        auto *target = new QComboBox(m_mapping);
        // Entry 0 carries an empty string as data; request() stores that empty string for headers
        // left unimported.
        target->addItem(QStringLiteral("(不导入)"), QString());
        for (const QString &c : m_columns)
            target->addItem(c, c);
        // MatchFixedString compares the header with each column's data ignoring case, so header
        // "Name" preselects column "name"; no match (-1) falls back to entry 0.
        const int same = target->findData(h, Qt::UserRole, Qt::MatchFixedString);
        target->setCurrentIndex(same > 0 ? same : 0);
        m_mapping->setCellWidget(r, 1, target);
    }
}

ExcelImportRequest TfrmExcelToDataDialog::request() const
{
    ExcelImportRequest r;
    r.fileName = m_file->text().trimmed();
    r.sheet = m_sheet->currentText();
    // checkedId() is -1 when no button is checked; the clamp turns that into mode 0.
    r.mode = static_cast<ExcelImportMode>(qMax(0, m_modes->checkedId()));
    for (int i = 0; i < m_keys->count(); ++i)
        if (m_keys->item(i)->checkState() == Qt::Checked)
            r.keyFields << m_keys->item(i)->text();
    for (int row = 0; row < m_mapping->rowCount(); ++row) {
        const auto *box = qobject_cast<QComboBox *>(m_mapping->cellWidget(row, 1));
        // Keys are the sheet header texts. Each value is the chosen table column, or an empty
        // string for "(不导入)" or a missing combo.
        r.columnMap.insert(m_mapping->item(row, 0)->text(), box ? box->currentData().toString() : QString());
    }
    return r;
}

void TfrmExcelToDataDialog::startImport()
{
    const ExcelImportRequest r = request();
    // Checks run in this order, and each one moves focus to the widget to fix; only the first
    // failure is reported.
    if (r.sheet.isEmpty()) {
        ui::showError(this, importmsg::kNoSheet);
        m_sheet->setFocus();
        return;
    }
    // Every mode other than AddAll needs at least one key column.
    if (r.mode != ExcelImportMode::AddAll && r.keyFields.isEmpty()) {
        ui::showError(this, importmsg::kChooseKeys);
        m_keys->setFocus();
        return;
    }
    // The import runs synchronously on this thread; OK stays disabled until ImportFromExcel
    // returns, whatever the outcome.
    m_ok->setEnabled(false);
    m_progress->setValue(0);
    // Progress is a percentage capped at 100, e.g. done 37 of total 200 gives 18; a zero total
    // leaves the bar as it is. processEvents without user input lets the bar repaint while clicks
    // and keys wait; the callback returns true on every call.
    m_result = ImportFromExcel(m_db, m_settings, r, [this](qint64 done, qint64 total) {
        if (total > 0)
            m_progress->setValue(int(qMin<qint64>(100, done * 100 / total)));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    });
    m_ok->setEnabled(true);
    // On failure the dialog stays open with the bar reset, so the user can change the settings and
    // try again.
    if (!m_result) {
        m_progress->setValue(0);
        ui::showError(this, m_result.message);
        return;
    }
    m_progress->setValue(100);
    // The log callback is optional; it receives the table name and the inserted and updated counts
    // of the result.
    if (m_log)
        m_log(QStringLiteral("[Excel导入],数据表：%1,新增%2条,覆盖%3条")
                  .arg(m_settings.table)
                  .arg(m_result.inserted)
                  .arg(m_result.updated));
    ui::showInfo(this, m_result.message);
    // Accepting is what makes run() return true.
    accept();
}

bool TfrmExcelToDataDialog::run(QWidget *parent, Database &db, const ExcelImportSettings &settings, LogFn log)
{
    // The dialog lives on the stack for one modal exec(); only an accepted dialog, meaning a
    // successful import, gives true.
    TfrmExcelToDataDialog dlg(db, settings, std::move(log), parent);
    return dlg.exec() == QDialog::Accepted;
}
