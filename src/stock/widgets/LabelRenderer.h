#pragma once
#include "stock/LabelLayout.h"
#include <QList>

class QPagedPaintDevice;
class QPainter;

namespace vt {

struct LabelRenderStats {
    int pages = 0;
    int labels = 0;
};

// Sets the device's paper to the layout's sheet, without margins (the layout has its own).
void prepareLabelDevice(QPagedPaintDevice *device, const LabelLayout &layout);

// Draws one label whose top left corner is at `origin` (device pixels), at `pxPerMm`. The
// bars are laid on the dot grid of a label printer of `printerDpi` (from the paper's
// corner): every module is a whole number of printer dots.
void paintLabel(QPainter &p, const LabelLayout &layout, const LabelGoods &goods, const QPointF &origin, double pxPerMm,
                int printerDpi);

// Draws every label, sheet after sheet. The device must already be prepared.
LabelRenderStats renderLabels(QPagedPaintDevice *device, const LabelLayout &layout, const QList<LabelGoods> &goods,
                              int printerDpi);

bool saveLabelsPdf(const QString &file, const LabelLayout &layout, const QList<LabelGoods> &goods, int printerDpi,
                   QString *error, LabelRenderStats *stats = nullptr);

} // namespace vt
