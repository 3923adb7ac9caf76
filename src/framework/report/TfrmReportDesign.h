#pragma once
#include "framework/ReportLayout.h"
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// A simple layout editor: title, header, footer, orientation, font size and the columns.
class TfrmReportDesign : public QDialog {
    Q_OBJECT
public:
    TfrmReportDesign(const vt::ReportLayout &layout, QWidget *parent = nullptr);
    vt::ReportLayout layout() const;

private:
    void fillTable();
    void moveRow(int delta);
    vt::ReportLayout m_layout;
    QLineEdit *m_title, *m_header, *m_footer;
    QCheckBox *m_landscape;
    QSpinBox *m_fontSize;
    QTableWidget *m_columns;
};
