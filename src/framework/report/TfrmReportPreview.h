#pragma once
#include "framework/ReportLayout.h"
#include <QDialog>
#include <functional>

class QPrintPreviewWidget;
class QPrinter;

// Preview of a stored report with print, save as PDF and the layout editor.
class TfrmReportPreview : public QDialog {
    Q_OBJECT
public:
    using SourceFactory = std::function<vt::ReportRowSource()>;
    // paramDir: where the layouts are stored; fallback: the layout used when none is stored.
    TfrmReportPreview(const QString &paramDir, const vt::ReportLayout &fallback, SourceFactory rows,
                      QWidget *parent = nullptr);
    ~TfrmReportPreview() override;

    bool savePdf(const QString &file, QString *error);
    const vt::ReportLayout &layout() const { return m_layout; }

private:
    void design();
    vt::ReportStore m_store;
    vt::ReportLayout m_fallback;
    vt::ReportLayout m_layout;
    SourceFactory m_rows;
    QPrinter *m_printer;
    QPrintPreviewWidget *m_preview;
};

namespace vt {
// The " 打印 " of every list: preview (with print, PDF and design) of all rows of a statement.
void PrintList(QWidget *parent, const QString &paramDir, const ReportLayout &fallback,
               TfrmReportPreview::SourceFactory rows);
}
