/*
 * A preview dialog for a stored report. The layout is loaded from a ReportStore in paramDir, with
 * the fallback used when nothing is stored. Rows come from a factory that is called again for each
 * render (preview repaint, print, PDF), because rendering consumes the row source. The design
 * button edits, saves and reloads the layout, then repaints the preview. PrintList() shows the
 * dialog modally.
 */
#include "TfrmReportPreview.h"
#include "TfrmReportDesign.h"
#include "framework/widgets/Messages.h"
#include "widgets/ReportRenderer.h"
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

// Members are initialised in declaration order, so m_store exists before m_layout is loaded from
// it.
TfrmReportPreview::TfrmReportPreview(const QString &paramDir, const vt::ReportLayout &fallback, SourceFactory rows,
                                     QWidget *parent)
    : QDialog(parent), m_store(paramDir), m_fallback(fallback), m_layout(m_store.load(fallback)), m_rows(std::move(rows)),
      m_printer(new QPrinter(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(m_layout.title));
    setObjectName(QStringLiteral("TfrmReportPreview"));
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_preview = new QPrintPreviewWidget(m_printer, this);
    // This slot runs on every repaint, including after updatePreview(), and each repaint needs a
    // fresh source because the previous one is already read to its end.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        vt::ReportRowSource src = m_rows();
        vt::renderReport(printer, m_layout, src);
    });

    auto *print = new QPushButton(QStringLiteral("打印(&P)"), this);
    auto *pdf = new QPushButton(QStringLiteral("保存为PDF(&S)"), this);
    auto *designBtn = new QPushButton(QStringLiteral("设计报表(&D)"), this);
    auto *zoomIn = new QPushButton(QStringLiteral("放大"), this);
    auto *zoomOut = new QPushButton(QStringLiteral("缩小"), this);
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    pdf->setObjectName(QStringLiteral("btnPdf"));
    designBtn->setObjectName(QStringLiteral("btnDesign"));
    auto *bar = new QHBoxLayout;
    for (auto *b : {print, pdf, designBtn, zoomIn, zoomOut})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(m_preview);
    resize(900, 700);

    // The dialog configures the same printer the preview uses, so the page and printer chosen
    // there apply to this print.
    connect(print, &QPushButton::clicked, this, [this] {
        QPrintDialog dlg(m_printer, this);
        dlg.setWindowTitle(QStringLiteral("打印"));
        if (dlg.exec() != QDialog::Accepted)
            return;
        vt::ReportRowSource src = m_rows();
        vt::renderReport(m_printer, m_layout, src);
    });
    connect(pdf, &QPushButton::clicked, this, [this] {
        // The report title with a .pdf extension is offered as the default file name.
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("保存为PDF"), m_layout.title + QStringLiteral(".pdf"),
                                                       QStringLiteral("PDF 文件 (*.pdf)"));
        if (f.isEmpty())
            return;
        QString err;
        // savePdf() fails only when the renderer produced no pages.
        if (savePdf(f, &err))
            vt::ui::showInfo(this, QStringLiteral("已保存：%1").arg(f));
        else
            vt::ui::showError(this, err);
    });
    connect(designBtn, &QPushButton::clicked, this, &TfrmReportPreview::design);
    // m_preview is the context object, so these connections end when the preview widget is
    // destroyed.
    connect(zoomIn, &QPushButton::clicked, m_preview, [this] { m_preview->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, m_preview, [this] { m_preview->zoomOut(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

TfrmReportPreview::~TfrmReportPreview()
{
    delete m_printer;
}

// Public so that callers can export a PDF without showing the dialog; it uses a fresh row source
// like the preview.
bool TfrmReportPreview::savePdf(const QString &file, QString *error)
{
    vt::ReportRowSource src = m_rows();
    return vt::saveReportPdf(file, m_layout, src, error);
}

void TfrmReportPreview::design()
{
    // The editor starts from the layout now shown.
    TfrmReportDesign dlg(m_layout, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QString err;
    vt::ReportLayout l = dlg.layout();
    // When saving fails, the previous layout stays in use and the preview is not redrawn.
    if (!m_store.save(l, &err)) {
        vt::ui::showError(this, err);
        return;
    }
    // Reloads from the store instead of using l, so the preview shows exactly what a later load
    // returns.
    m_layout = m_store.load(m_fallback);
    // Emits paintRequested, which renders again with the new layout.
    m_preview->updatePreview();
}

namespace vt {
// Modal: returns only after the preview closes. Its output goes straight to the printer or a file.
void PrintList(QWidget *parent, const QString &paramDir, const ReportLayout &fallback, TfrmReportPreview::SourceFactory rows)
{
    TfrmReportPreview dlg(paramDir, fallback, std::move(rows), parent);
    dlg.exec();
}
} // namespace vt
