/*
 * Draws a report on any paged device such as a printer or PDF writer. It sets orientation and
 * margins, maps each visible column to an index in the source's fields, and splits the printable
 * width among the columns in proportion to their widths. It then streams rows, and each new page
 * gets a header, the column headings and, on page 1 only, the title. The report ends with a totals
 * or count row and a footer. Totals are kept in integer cents through Money.
 */
#include "ReportRenderer.h"
#include "framework/Money.h"
#include <QFile>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QVector>

namespace vt {

namespace {

// Computed once per render. x and w are indexed like the visible columns.
struct Geometry {
    QRectF page;      // printable area in device pixels
    double rowHeight = 0;
    QVector<double> x; // column left edges
    QVector<double> w;
};

} // namespace

ReportRenderStats renderReport(QPagedPaintDevice *device, const ReportLayout &layout, ReportRowSource &source, const QDate &date)
{
    ReportRenderStats stats;
    // Set before QPainter::begin, so the orientation and 10 mm margins apply from the first page.
    device->setPageOrientation(layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    QPainter p;
    // A painter that cannot start leaves pages at 0, which saveReportPdf() reports as failure.
    if (!p.begin(device))
        return stats;

    const QList<ReportColumn> cols = layout.visibleColumns();
    QVector<int> index;
    // Whole-name, case-insensitive match; the field is escaped so regex characters in it match
    // literally. A column with no matching field gets -1 and prints empty cells.
    for (const auto &c : cols)
        index << int(source.fields.indexOf(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(c.field) + QStringLiteral("$"),
                                                              QRegularExpression::CaseInsensitiveOption)));

    QFont body(p.font());
    body.setPointSize(layout.fontSize);
    QFont bold(body);
    bold.setBold(true);
    QFont titleFont(body);
    titleFont.setPointSize(layout.fontSize + 6);
    titleFont.setBold(true);

    // The viewport covers the area inside the margins, so drawing coordinates start at 0,0 there.
    const QRect vp = p.viewport();
    Geometry g;
    g.page = QRectF(0, 0, vp.width(), vp.height());
    p.setFont(body);
    const QFontMetricsF fm(body, device);
    g.rowHeight = fm.height() * 1.5;
    int totalWidth = 0;
    for (const auto &c : cols)
        totalWidth += c.width;
    double x = 0;
    for (const auto &c : cols) {
        // Proportional split: widths 10 and 30 on a 2000 px page give 500 and 1500 px. When all
        // widths are 0, totalWidth is 0 and every column gets 0 instead of dividing by zero.
        const double w = totalWidth > 0 ? g.page.width() * c.width / totalWidth : 0;
        g.x << x;
        g.w << w;
        x += w;
    }
    const double pad = fm.averageCharWidth() * 0.5;

    // One running total per visible column, in cents, so that adding many amounts does not drift
    // as doubles would.
    QVector<qint64> totals(cols.size(), 0);
    bool anyTotal = false;
    for (const auto &c : cols)
        anyTotal = anyTotal || c.total;

    double y = 0;
    int page = 0;
    // Cell text is elided to fit inside the cell minus pad on each side.
    auto drawCell = [&](int i, double top, const QString &text, const QFont &f) {
        p.setFont(f);
        const QRectF r(g.x[i] + pad, top, g.w[i] - 2 * pad, g.rowHeight);
        const QString shown = QFontMetricsF(f, device).elidedText(text, Qt::ElideRight, r.width());
        p.drawText(r, int(cols[i].align | Qt::AlignVCenter), shown);
    };
    auto footer = [&] {
        p.setFont(body);
        p.drawText(QRectF(0, g.page.height() - g.rowHeight, g.page.width(), g.rowHeight), Qt::AlignCenter,
                   expandReportText(layout.footer, date, page));
    };
    // The footer for the page just finished is drawn before newPage(); the last page's footer is
    // drawn once all rows are done.
    auto startPage = [&] {
        if (page > 0) {
            footer();
            device->newPage();
        }
        ++page;
        y = 0;
        p.setFont(body);
        p.drawText(QRectF(0, y, g.page.width(), g.rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   expandReportText(layout.header, date, page));
        y += g.rowHeight;
        if (page == 1 && !layout.title.isEmpty()) {
            p.setFont(titleFont);
            const double h = QFontMetricsF(titleFont, device).height() * 1.6;
            p.drawText(QRectF(0, y, g.page.width(), h), Qt::AlignCenter, layout.title);
            y += h;
        }
        for (int i = 0; i < cols.size(); ++i)
            drawCell(i, y, cols[i].title, bold);
        p.drawLine(QPointF(0, y), QPointF(g.page.width(), y));
        y += g.rowHeight;
        p.drawLine(QPointF(0, y), QPointF(g.page.width(), y));
    };
    // Leaves 1.5 row heights at the page foot for the footer.
    const double bottom = g.page.height() - g.rowHeight * 1.5;

    startPage();
    QVariantList row;
    // An empty next function yields no rows but still one page, with headings and a count of 0.
    while (source.next && source.next(row)) {
        if (y + g.rowHeight > bottom)
            startPage();
        for (int i = 0; i < cols.size(); ++i) {
            // A missing field or a row shorter than the index gives a null value.
            const QVariant v = index[i] >= 0 && index[i] < row.size() ? row[index[i]] : QVariant();
            drawCell(i, y, formatReportValue(v, cols[i].format), body);
            if (cols[i].total)
                totals[i] += cols[i].format == ReportColumn::Format::Money ? Money::fromVariant(v).cents()
                                                                             : Money::fromDouble(v.toDouble()).cents();
        }
        y += g.rowHeight;
        ++stats.rows;
    }
    // Starts a new page when fewer than two row heights remain above bottom, so the summary row is
    // never squeezed onto the page foot.
    if (y + g.rowHeight * 2 > bottom)
        startPage();
    p.drawLine(QPointF(0, y), QPointF(g.page.width(), y));
    // An empty column list falls in here and draws no cells; the else branch would index column 0.
    if (anyTotal || cols.isEmpty()) {
        if (!cols.isEmpty())
            drawCell(0, y, QStringLiteral("合计（%1条）").arg(stats.rows), bold);
        // Starts at 1 because column 0 holds the label, so a total marked on the first column is
        // not printed.
        for (int i = 1; i < cols.size(); ++i) {
            if (!cols[i].total)
                continue;
            const Money m = Money::fromCents(totals[i]);
            // Non-money totals are shown as numbers, for example 1234 cents gives 12.34.
            drawCell(i, y, cols[i].format == ReportColumn::Format::Money ? m.toString()
                                                                           : formatReportValue(m.toDouble(), ReportColumn::Format::Number),
                     bold);
        }
    } else {
        drawCell(0, y, QStringLiteral("共%1条").arg(stats.rows), bold);
    }
    footer();
    p.end();
    stats.pages = page;
    return stats;
}

bool saveReportPdf(const QString &file, const ReportLayout &layout, ReportRowSource &source, QString *error,
                   ReportRenderStats *stats)
{
    QPdfWriter writer(file);
    // 300 dpi; 10 mm margins are set later in renderReport().
    writer.setResolution(300);
    writer.setTitle(layout.title);
    writer.setCreator(QStringLiteral("维拓会员管理系统"));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Uses today's date for [DATE] through renderReport()'s default argument.
    const ReportRenderStats s = renderReport(&writer, layout, source);
    if (stats)
        *stats = s;
    // Zero pages means the painter could not begin on the file, which is reported as a write
    // failure.
    if (s.pages == 0) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(file);
        return false;
    }
    return true;
}

} // namespace vt
