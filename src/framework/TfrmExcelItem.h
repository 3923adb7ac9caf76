#pragma once
#include "framework/ExcelExport.h"
#include "framework/ExcelSource.h"
#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;
class QRadioButton;

// "Excel - 导出模式及项目选择": which fields, in which order, into a new or an existing workbook.
class TfrmExcelItem : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExcelItem(const QList<vt::ExcelColumn> &columns, QWidget *parent = nullptr);

    QStringList chosenFields() const;   // ticked field names, in list order
    bool appendToExisting() const;

    QListWidget *itemList() const { return m_list; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *exitButton() const { return m_exit; }
    QPushButton *allButton() const { return m_all; }
    QPushButton *noneButton() const { return m_none; }
    QPushButton *invertButton() const { return m_invert; }
    QPushButton *upButton() const { return m_up; }
    QPushButton *downButton() const { return m_down; }
    QRadioButton *newFileButton() const { return m_newFile; }
    QRadioButton *existingFileButton() const { return m_existingFile; }

    struct ExportRequest {
        bool chooseFields = true;
        QStringList excludedFields;
        QString title;
    };
    // A list window's "Excel" action: field choice, save dialog, the checks and questions,
    // a progress window, then the export. True when a workbook was written.
    static bool runExport(QWidget *parent, vt::ExcelRowSource &source, const ExportRequest &request);

    // For window tests: stand in for the modal field choice (return false to cancel) and
    // for the save dialog (a null QString cancels).
    static void setChoiceHook(std::function<bool(TfrmExcelItem &)> hook);
    static void setSaveFileHook(std::function<QString(const QString &proposed)> hook);

private:
    void setAll(int how);   // 0 none, 1 all, 2 invert
    void move(int delta);
    void confirm();

    QListWidget *m_list;
    QPushButton *m_all;
    QPushButton *m_none;
    QPushButton *m_invert;
    QPushButton *m_up;
    QPushButton *m_down;
    QRadioButton *m_newFile;
    QRadioButton *m_existingFile;
    QPushButton *m_ok;
    QPushButton *m_exit;
};
