/*
 * Declares a maintenance widget that keeps several tab pages, each made by its own build method,
 * and one shared action button. The public getters return the child widgets and the last export
 * path, so outside code can read and fill the form directly. loadImportFile is the public entry
 * that fills the sheet list from a workbook. The mail page's fields are kept as separate members
 * and read back through mailFromForm.
 */
#pragma once
#include "Mail.h"
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
namespace vt { class TDM; }

// "连锁店数据导入导出管理": export a period to a workbook (and mail it), import another
// shop's workbook, and the mail settings.
class TfrmDataInAndOutTool : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDataInAndOutTool(vt::TDM &dm, QWidget *parent = nullptr);

    QTabWidget *pages() const { return m_pages; }
    QPushButton *actionButton() const { return m_action; }
    QDateEdit *exportFrom() const { return m_from; }
    QDateEdit *exportTo() const { return m_to; }
    QLineEdit *exportPath() const { return m_path; }
    QListWidget *exportTables() const { return m_tables; }
    QCheckBox *mailAfterExport() const { return m_mail; }
    QLineEdit *importFile() const { return m_file; }
    QListWidget *importSheets() const { return m_sheets; }
    // Fills the sheet list from a workbook, as choosing the file does.
    void loadImportFile(const QString &file);
    QString lastExportFile() const { return m_lastFile; }

protected:
    // Overridden so the widget handles its own key presses.
    void keyPressEvent(QKeyEvent *e) override;

private:
    QWidget *buildExportPage();
    QWidget *buildImportPage();
    QWidget *buildMailPage();
    void pageChanged(int index);
    void runAction();
    void doExport();
    void doImport();
    void saveMail();
    void testMail();
    void refreshNotes();
    void loadMail();

    vt::TDM &m_dm;
    QTabWidget *m_pages;
    QPushButton *m_action;
    QDateEdit *m_from, *m_to, *m_today;
    QLineEdit *m_path, *m_file;
    QListWidget *m_tables, *m_sheets;
    QCheckBox *m_mail;
    QLabel *m_exportNote, *m_importNote;
    QLineEdit *m_sender, *m_account, *m_password, *m_senderName, *m_server, *m_caFile;
    QComboBox *m_security;
    // Builds the mail settings from the mail page fields. Being const, it only reads them.
    vt::MailSettings mailFromForm() const;
    QPlainTextEdit *m_text;
    QTableWidget *m_recipients;
    QString m_lastFile;
};
