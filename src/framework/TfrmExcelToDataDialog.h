#pragma once
#include "framework/ExcelImport.h"
#include <QDialog>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vt {
class Database;
}

// "Excel导入": file, sheet, which sheet column goes to which table column, key columns,
// mode; then the import in one transaction.
class TfrmExcelToDataDialog : public QDialog {
    Q_OBJECT
public:
    // `log` receives the operation-log text of a finished import.
    using LogFn = std::function<void(const QString &)>;
    TfrmExcelToDataDialog(vt::Database &db, const vt::ExcelImportSettings &settings, LogFn log = {},
                          QWidget *parent = nullptr);

    // Opens the workbook and lists its sheets (the file field and the browse button do this).
    void loadFile(const QString &fileName);
    vt::ExcelImportRequest request() const;
    const vt::ExcelImportResult &lastResult() const { return m_result; }

    QLineEdit *fileEdit() const { return m_file; }
    QPushButton *browseButton() const { return m_browse; }
    QComboBox *sheetBox() const { return m_sheet; }
    QTableWidget *mappingTable() const { return m_mapping; }
    QListWidget *keyList() const { return m_keys; }
    QButtonGroup *modeGroup() const { return m_modes; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *exitButton() const { return m_exit; }

    // Import from a list window; true when rows were imported (the list reloads).
    static bool run(QWidget *parent, vt::Database &db, const vt::ExcelImportSettings &settings, LogFn log = {});
    // For window tests: stands in for the open-file dialog (a null QString cancels).
    static void setOpenFileHook(std::function<QString()> hook);

private:
    void browse();
    void loadSheet();
    void startImport();

    vt::Database &m_db;
    LogFn m_log;
    vt::ExcelImportSettings m_settings;
    vt::ExcelImportResult m_result;
    QStringList m_columns;   // table columns an import may write

    QLineEdit *m_file;
    QPushButton *m_browse;
    QComboBox *m_sheet;
    QLineEdit *m_number;
    QTableWidget *m_mapping;
    QListWidget *m_tableColumns;
    QListWidget *m_keys;
    QButtonGroup *m_modes;
    QProgressBar *m_progress;
    QPushButton *m_ok;
    QPushButton *m_exit;
};
