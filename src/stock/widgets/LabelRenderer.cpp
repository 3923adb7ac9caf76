/*
 * Paints goods labels and their barcodes onto a paged device, laid out in millimetres.
 * `prepareLabelDevice` gives the device the layout's paper size with no margins, and
 * `renderLabels` then paints on it, placing label `i` at slot `i % perPage` and starting a new
 * page when the slots run out. `paintLabel` draws the border, texts and barcode inside the label's
 * clip, and `paintBarcode` snaps bar widths to whole printer dots. `saveLabelsPdf` checks the
 * layout, makes a 600 dpi PDF and runs both.
 */
#include "LabelRenderer.h"
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace vt {

namespace {

constexpr double kMmPerInch = 25.4;

QFont labelFont(int pointSize, bool bold)
{
    QFont f;
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

// With the code shown, the bars get the box height less one text line, but never less than 40% of
// it. A 100 px box with a 30 px line gives 70 px of bars; with a 70 px line it gives 40. A symbol
// that failed is drawn as a framed box with the message.
void paintBarcode(QPainter &p, const LabelLayout &layout, const BarcodeSymbol &symbol, const QRectF &box, double pxPerMm,
                  int printerDpi)
{
    double barsHeight = box.height();
    QFont codeFont = labelFont(layout.fontSize, false);
    const QFontMetricsF fm(codeFont, p.device());
    if (layout.showCode)
        barsHeight = std::max(box.height() * 0.4, box.height() - fm.height());
    if (!symbol.ok()) {
        p.setFont(labelFont(std::max(5, layout.fontSize - 2), false));
        p.drawRect(box);
        p.drawText(box.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("条码无法生成：%1").arg(symbol.data));
        return;
    }
    // Whole printer dots per module, the symbol centred and its left edge on a dot.
    const double dotPx = pxPerMm * kMmPerInch / printerDpi;
    const double module = fitBarcode(symbol, box.width() / pxPerMm, printerDpi).moduleDots * dotPx;
    // The centred left edge is rounded to a multiple of `dotPx`, so every bar starts on a printer
    // dot.
    const double left = std::round((box.left() + (box.width() - symbol.width * module) / 2) / dotPx) * dotPx;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const BarcodeSymbol::Bar &b : symbol.bars)
        p.drawRect(QRectF(left + b.x * module, box.top(), b.width * module, barsHeight));
    p.restore();
    if (layout.showCode) {
        p.setFont(codeFont);
        p.drawText(QRectF(box.left(), box.top() + barsHeight, box.width(), box.height() - barsHeight),
                   Qt::AlignHCenter | Qt::AlignTop, symbol.data);
    }
}

} // namespace

// `ExactMatch` keeps the custom size instead of snapping to a standard paper. This must be called
// before `renderLabels`.
void prepareLabelDevice(QPagedPaintDevice *device, const LabelLayout &layout)
{
    const QPageSize size(QSizeF(layout.pageWidth, layout.pageHeight), QPageSize::Millimeter, QStringLiteral("标签纸"),
                         QPageSize::ExactMatch);
    device->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

// The `mm` lambda turns millimetres relative to the label's origin into painter pixels. Texts pair
// with layout slots by index, and any surplus on either side is skipped. `save`/`restore` keep the
// clip and font from carrying into the next label.
void paintLabel(QPainter &p, const LabelLayout &layout, const LabelGoods &goods, const QPointF &origin, double pxPerMm,
                int printerDpi)
{
    auto mm = [&](double x, double y, double w, double h) {
        return QRectF(origin.x() + x * pxPerMm, origin.y() + y * pxPerMm, w * pxPerMm, h * pxPerMm);
    };
    const QRectF label = mm(0, 0, layout.labelWidth, layout.labelHeight);
    p.save();
    p.setClipRect(label);
    p.setPen(Qt::black);
    if (layout.border)
        p.drawRect(label.adjusted(0, 0, -1, -1));
    for (int i = 0; i < layout.texts.size() && i < goods.texts.size(); ++i) {
        const LabelText &t = layout.texts.at(i);
        p.setFont(labelFont(t.fontSize, t.bold));
        // Each text box runs from its position to the label's right and bottom edges, and the text
        // is cut with an ellipsis to that width.
        const QRectF r = mm(t.x, t.y, layout.labelWidth - t.x, layout.labelHeight - t.y);
        const QString shown = QFontMetricsF(p.font(), p.device()).elidedText(goods.texts.at(i), Qt::ElideRight, r.width());
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, shown);
    }
    const BarcodeSymbol symbol = encodeBarcode(goods.code, layout.barcodeKind);
    paintBarcode(p, layout, symbol, mm(layout.barcodeX, layout.barcodeY, layout.barcodeWidth, layout.barcodeHeight), pxPerMm,
                 printerDpi);
    p.restore();
}

LabelRenderStats renderLabels(QPagedPaintDevice *device, const LabelLayout &layout, const QList<LabelGoods> &goods,
                              int printerDpi)
{
    // With no slot per page, or a painter that cannot start, the stats stay zero, and
    // `saveLabelsPdf` treats that as a failure. An empty goods list still reports one page.
    LabelRenderStats stats;
    const int perPage = layout.perPage();
    if (perPage < 1)
        return stats;
    QPainter p;
    if (!p.begin(device))
        return stats;
    // Painter coordinates start at the paper's corner: the device has no margins.
    const double pxX = device->logicalDpiX() / kMmPerInch;
    const double pxY = device->logicalDpiY() / kMmPerInch;
    p.scale(1.0, pxY / pxX);   // one scale for both axes: labels keep their shape on any device
    stats.pages = 1;
    for (int i = 0; i < goods.size(); ++i) {
        const int onPage = i % perPage;
        // With 12 labels per page, goods index 12 gets slot 0 after a `newPage`, as the first
        // label of page 2.
        if (i > 0 && onPage == 0) {
            device->newPage();
            ++stats.pages;
        }
        const QRectF r = layout.labelRect(onPage);
        // Both origin values use `pxX`, because the y scale above turns vertical positions into
        // device pixels.
        paintLabel(p, layout, goods.at(i), QPointF(r.left() * pxX, r.top() * pxX), pxX, printerDpi);
        ++stats.labels;
    }
    p.end();
    return stats;
}

// Layout problems come back as the error before any file is made. The PDF is always drawn at 600
// dpi, while `printerDpi` only sets how bars snap to dots.
bool saveLabelsPdf(const QString &file, const LabelLayout &layout, const QList<LabelGoods> &goods, int printerDpi,
                   QString *error, LabelRenderStats *stats)
{
    const QString bad = layout.problem();
    if (!bad.isEmpty()) {
        if (error)
            *error = bad;
        return false;
    }
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setTitle(QStringLiteral("商品标签"));
    writer.setCreator(QStringLiteral("维拓会员管理系统"));
    prepareLabelDevice(&writer, layout);
    const LabelRenderStats s = renderLabels(&writer, layout, goods, printerDpi);
    if (stats)
        *stats = s;
    if (s.pages == 0) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(file);
        return false;
    }
    return true;
}

} // namespace vt
