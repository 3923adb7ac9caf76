/*
 * Shows the labels for a list of goods numbers in a print preview, and prints them or saves them
 * as PDF. reload is the one place that reads state: the saved layout, the label printer resolution
 * and the goods rows, and from these the goods whose barcode cannot be made or is too narrow; it
 * then sizes the printer to the layout and redraws the preview. Preview, printing and PDF all
 * render from that cached state, and the design button reopens the layout editor and reloads after
 * a save.
 */
#include "TfrmLabelPreview.h"
#include "TfrmLabelDesign.h"
#include "app/TDM.h"
#include "devices/DeviceSettings.h"
#include "framework/widgets/Messages.h"
#include "stock/widgets/LabelRenderer.h"
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace vt;

namespace {
// Most goods named in one warning; any beyond it are summed up in a total line.
constexpr int kRefusedShown = 10;
}

TfrmLabelPreview::TfrmLabelPreview(TDM &dm, const QStringList &goodsNumbers, QWidget *parent)
    : QDialog(parent), m_dm(dm), m_numbers(goodsNumbers), m_printer(new QPrinter(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TfrmLabelPreview"));
    setWindowTitle(QStringLiteral("商品标签打印预览"));
    // Full-page mode puts the painter's origin at the paper corner, so the layout's own margins
    // place the labels.
    m_printer->setFullPage(true);
    m_printer->setDocName(QStringLiteral("商品标签"));
    m_preview = new QPrintPreviewWidget(m_printer, this);
    m_preview->setObjectName(QStringLiteral("preview"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        // A layout with a problem paints nothing, leaving the preview empty; print() reports the
        // problem instead.
        if (m_layout.problem().isEmpty())
            renderLabels(printer, m_layout, m_goods, m_dpi);
    });

    auto *print = new QPushButton(QStringLiteral("打印(&P)"), this);
    auto *pdf = new QPushButton(QStringLiteral("保存为PDF(&S)"), this);
    auto *designBtn = new QPushButton(QStringLiteral("设计标签(&D)"), this);
    auto *zoomIn = new QPushButton(QStringLiteral("放大"), this);
    auto *zoomOut = new QPushButton(QStringLiteral("缩小"), this);
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    print->setObjectName(QStringLiteral("btnPrint"));
    pdf->setObjectName(QStringLiteral("btnPdf"));
    designBtn->setObjectName(QStringLiteral("btnDesign"));
    close->setObjectName(QStringLiteral("btnClose"));
    for (auto *b : {print, pdf, designBtn, zoomIn, zoomOut, close})
        b->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto *bar = new QHBoxLayout;
    for (auto *b : {print, pdf, designBtn, zoomIn, zoomOut})
        bar->addWidget(b);
    bar->addSpacing(12);
    bar->addWidget(m_status);
    bar->addStretch();
    bar->addWidget(close);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(m_preview, 1);
    resize(960, 680);

    connect(print, &QPushButton::clicked, this, &TfrmLabelPreview::print);
    connect(pdf, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("保存为PDF"), QStringLiteral("商品标签.pdf"),
                                                       QStringLiteral("PDF 文件 (*.pdf)"));
        if (f.isEmpty())
            return;
        QString err;
        if (savePdf(f, &err))
            ui::showInfo(this, QStringLiteral("已保存：%1").arg(f));
        else
            ui::showError(this, err);
    });
    connect(designBtn, &QPushButton::clicked, this, &TfrmLabelPreview::design);
    // The preview is the context object, so these connections end if the preview is destroyed.
    connect(zoomIn, &QPushButton::clicked, m_preview, [this] { m_preview->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, m_preview, [this] { m_preview->zoomOut(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Runs before the first show, so the status line and the warnings showEvent raises are ready
    // by then.
    reload();
}

// The QPrinter has no parent, so it is deleted here by hand.
TfrmLabelPreview::~TfrmLabelPreview()
{
    delete m_printer;
}

void TfrmLabelPreview::reload()
{
    QString warning;
    m_layout = loadLabelLayout(m_dm.folder().paramDir(), &warning);
    m_problem = warning;
    m_dpi = DeviceSettings::from(m_dm).条码打印机分辨率;
    try {
        m_goods = loadLabelGoods(m_dm.db(), m_layout, m_numbers);
    } catch (const DbError &e) {
        m_goods.clear();
        m_problem = e.message();
    }
    m_refused = refusedBarcodes(m_layout, m_goods);
    m_cramped = crampedBarcodes(m_layout, m_goods, m_dpi);
    // Sized to the layout before updatePreview so the preview pages match the label sheet.
    prepareLabelDevice(m_printer, m_layout);
    m_preview->updatePreview();
    updateStatus();
}

void TfrmLabelPreview::updateStatus()
{
    const int perPage = m_layout.perPage();
    // Pages round up: 25 labels at 12 per page give (25+11)/12 = 3; a layout with no labels per
    // page shows 0 pages instead of dividing by zero.
    const int pages = perPage > 0 ? int((m_goods.size() + perPage - 1) / perPage) : 0;
    QString text = QStringLiteral("共%1个标签，%2页（每页%3个）").arg(m_goods.size()).arg(pages).arg(perPage);
    if (!m_cramped.isEmpty())
        text += QStringLiteral("；%1个条码过窄，可能无法扫描").arg(m_cramped.size());
    m_status->setText(text);
}

void TfrmLabelPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Warnings appear only on the first show; a reload after design updates only the status line.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // After the window is up, so that the message sits over the preview.
    QTimer::singleShot(0, this, [this] {
        if (!m_problem.isEmpty())
            ui::showWarning(this, m_problem);
        if (!m_refused.isEmpty()) {
            // At most ten names, then a total line, e.g. 23 refused goods give ten names and
            // "……等共23个商品".
            QStringList lines = m_refused.mid(0, kRefusedShown);
            if (m_refused.size() > kRefusedShown)
                lines << QStringLiteral("……等共%1个商品").arg(m_refused.size());
            ui::showWarning(this, QStringLiteral("以下商品的条码无法生成，标签上将不打印条码：\n") + lines.join(QLatin1Char('\n')));
        }
        if (!m_cramped.isEmpty()) {
            QStringList lines = m_cramped.mid(0, kRefusedShown);
            if (m_cramped.size() > kRefusedShown)
                lines << QStringLiteral("……等共%1个商品").arg(m_cramped.size());
            ui::showWarning(this, QStringLiteral("以下商品的条码在%1dpi的条码打印机上放不下可读的条宽，打印出来扫描枪可能读不出，"
                                                 "请在“设计标签”中加宽条码区域：\n")
                                          .arg(m_dpi)
                                      + lines.join(QLatin1Char('\n')));
        }
    });
}

bool TfrmLabelPreview::savePdf(const QString &file, QString *error)
{
    return saveLabelsPdf(file, m_layout, m_goods, m_dpi, error);
}

void TfrmLabelPreview::print()
{
    // A layout with a problem is refused before the print dialog opens.
    const QString bad = m_layout.problem();
    if (!bad.isEmpty()) {
        ui::showError(this, bad);
        return;
    }
    QPrintDialog dlg(m_printer, this);
    dlg.setWindowTitle(QStringLiteral("打印标签"));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The print dialog may have changed the paper: the sheet is the layout's.
    prepareLabelDevice(m_printer, m_layout);
    renderLabels(m_printer, m_layout, m_goods, m_dpi);
}

// Reloads only when the designer was accepted, which its save button does only after the layout
// was written.
void TfrmLabelPreview::design()
{
    TfrmLabelDesign dlg(m_dm, this);
    if (dlg.exec() == QDialog::Accepted)
        reload();
}
