#pragma once
#include "framework/ReportLayout.h"
#include <QDate>

class QPagedPaintDevice;

namespace vt {

struct ReportRenderStats {
    int pages = 0;
    int rows = 0;
};

// Draws the layout page by page on a printer or PDF writer, pulling rows from the source.
ReportRenderStats renderReport(QPagedPaintDevice *device, const ReportLayout &layout, ReportRowSource &source,
                               const QDate &date = QDate::currentDate());

// Writes the report to a PDF file.
bool saveReportPdf(const QString &file, const ReportLayout &layout, ReportRowSource &source, QString *error,
                   ReportRenderStats *stats = nullptr);

} // namespace vt
