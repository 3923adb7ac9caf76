/*
 * Prints text line by line on a QPrinter that targets either a system printer chosen by index or a
 * PDF file. BeginPrint opens the document, PrintText draws at the pen position and moves right,
 * and NewLine moves down and decides whether the page is full. A page break is EndPrint(true)
 * followed by BeginPrint(), which sees that printing is still active and starts a new page.
 * SystemPrinterReceiptBackend creates one SystemPrinter for each receipt and wraps it in a
 * ReceiptOutput.
 */
#include "SystemPrinter.h"
#include "devices/GbkText.h"
#include <QFont>
#include <QFontMetrics>
#include <QPrinter>
#include <QPrinterInfo>

namespace vt {

SystemPrinter::SystemPrinter() = default;

// An unfinished document is ended here, before the painter and the printer are destroyed.
SystemPrinter::~SystemPrinter()
{
    if (m_painter.isActive())
        m_painter.end();
}

QStringList SystemPrinter::PrinterNames()
{
    QStringList names;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters())
        names << info.printerName().trimmed();
    return names;
}

int SystemPrinter::PrinterCount()
{
    return int(QPrinterInfo::availablePrinters().size());
}

bool SystemPrinter::BeginPrint(QString *error)
{
    // Negative feed counts become 1; zero is accepted and means no feed.
    if (Prt_BlankLinesForEnter < 0)
        Prt_BlankLinesForEnter = 1;
    if (Prt_BlankLinesForEnd < 0)
        Prt_BlankLinesForEnd = 1;
    // This branch is taken only while a document is open, that is, after EndPrint(true) has kept
    // the painter active.
    if (m_printing) {  // a page break: the next page of the same document
        m_printer->newPage();
        ++m_page;
        startPage();
        return true;
    }
    if (!pdfFile.isEmpty()) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setOutputFileName(pdfFile);
    } else {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        // An out-of-range index fails before any printer is created: index 2 with two printers
        // installed gives "no printer 2 (2 installed)".
        if (Prt_PrinterIndex < 0 || Prt_PrinterIndex >= printers.size()) {
            if (error)
                *error = QStringLiteral("no printer %1 (%2 installed)").arg(Prt_PrinterIndex).arg(printers.size());
            return false;
        }
        m_printer = std::make_unique<QPrinter>(printers.at(Prt_PrinterIndex), QPrinter::HighResolution);
    }
    m_printer->setPageOrientation(Prt_IsHorizontal ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer->setDocName(QStringLiteral("小票"));
    if (!m_painter.begin(m_printer.get())) {
        if (error)
            *error = QStringLiteral("cannot start the print document");
        // Dropping the printer after a failure leaves m_printing false, so later calls do nothing.
        m_printer.reset();
        return false;
    }
    m_printing = true;
    m_page = 1;
    // Cleared only when a document starts, so the entries from every page collect here, each
    // tagged with its page number.
    m_drawn.clear();
    startPage();
    return true;
}

void SystemPrinter::startPage()
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("SimSun")});
    // The font size is kept at 1 point or more. The metrics below are taken against the printer,
    // so all widths and heights are in device units.
    font.setPointSize(qMax(1, Prt_PrinterFontSize));
    m_painter.setFont(font);
    const QFontMetrics fm(m_painter.font(), m_printer.get());
    m_charWidth = fm.horizontalAdvance(QStringLiteral("我"));
    m_lineHeight = fm.height();
    m_x = m_charWidth / 2;
    m_y = m_lineHeight;
    m_counter = 0;
}

void SystemPrinter::PrintText(const QString &text)
{
    if (!m_printing)
        return;
    const QFontMetrics fm(m_painter.font(), m_printer.get());
    // drawText's y is the baseline, so adding the ascent puts the top of the text at m_y.
    m_painter.drawText(QPoint(m_x, m_y + fm.ascent()), text);
    m_drawn.append({m_page, m_x, m_y, text});
    // With a charWidth of 40, a text of 6 GBK columns advances the pen by 6 × 40 / 2 = 120.
    m_x += GbkLength(text) * m_charWidth / 2;
}

void SystemPrinter::advanceLine()
{
    // A line height of 60 moves the pen down by 60 / 3 + 60 = 80.
    m_y += m_lineHeight / 3 + m_lineHeight;
    m_x = m_charWidth / 2;
}

void SystemPrinter::NewLine()
{
    if (!m_printing)
        return;
    advanceLine();
    bool pageFull = false;
    if (Prt_PageLines > 0) {
        const int old = m_counter++;
        // With 10 page lines and a feed of 1, the ninth NewLine (old = 8) gives 8 + 1 + 1 ≥ 10,
        // which leaves room for the feed line.
        pageFull = old + Prt_BlankLinesForEnter + 1 >= Prt_PageLines;
    } else {
        // Without a line count, text below the paper would be lost: go on on a new page.
        const int height = m_printer->pageLayout().paintRectPixels(m_printer->resolution()).height();
        pageFull = m_y + m_lineHeight > height;
    }
    if (pageFull) {
        EndPrint(true);
        // While a document is open, BeginPrint always succeeds, so its result is not checked here.
        BeginPrint();
    }
}

void SystemPrinter::PrintLine(const QString &text)
{
    PrintText(text);
    NewLine();
}

bool SystemPrinter::EndPrint(bool atPageBreak)
{
    if (!m_printing)
        return false;
    // Feeding only moves the pen; the lines are not counted, so no page break can follow.
    const int feed = atPageBreak ? Prt_BlankLinesForEnter : Prt_BlankLinesForEnd;
    for (int i = 0; i < feed; ++i)
        advanceLine();
    if (atPageBreak)
        return true;
    // The painter is ended before the printer is released, because the painter is drawing on that
    // printer.
    const bool ok = m_painter.end();
    m_printer.reset();
    m_printing = false;
    return ok;
}

namespace {

class SystemPrinterOutput : public ReceiptOutput {
public:
    SystemPrinterOutput(std::unique_ptr<SystemPrinter> printer, SystemPrinterReceiptBackend *owner)
        : m_printer(std::move(printer)), m_owner(owner) {}
    ReceiptPath path() const override { return ReceiptPath::SystemPrinter; }
    void text(const QString &t) override { m_printer->PrintText(t); }
    void newLine() override { m_printer->NewLine(); }
    bool finish(int feedLines) override
    {
        // Unlike EndPrint's feed, these lines go through NewLine, so they are counted and can
        // cause a page break.
        for (int i = 0; i < feedLines; ++i)
            m_printer->NewLine();
        m_printer->PrintLine(QStringLiteral("  "));
        const bool ok = m_printer->EndPrint(false);
        // The drawn entries are kept only when output goes to a PDF file.
        if (m_owner->recording())
            m_owner->documents.append(m_printer->drawn());
        return ok;
    }

private:
    std::unique_ptr<SystemPrinter> m_printer;
    SystemPrinterReceiptBackend *m_owner;
};

} // namespace

QStringList SystemPrinterReceiptBackend::printerNames() const
{
    // With PDF output there is one "printer", so index 0 is the only valid choice.
    if (!m_pdfFile.isEmpty())
        return {QStringLiteral("PDF")};
    return SystemPrinter::PrinterNames();
}

std::unique_ptr<ReceiptOutput> SystemPrinterReceiptBackend::begin(int printerIndex, int fontSize, QString *error)
{
    // A new printer for each document means that only the index, font size and PDF file are set,
    // and all other settings keep their defaults.
    auto printer = std::make_unique<SystemPrinter>();
    printer->Prt_PrinterIndex = printerIndex;
    printer->Prt_PrinterFontSize = fontSize;
    printer->pdfFile = m_pdfFile;
    // On failure, BeginPrint has already filled in error, if one was given.
    if (!printer->BeginPrint(error))
        return nullptr;
    return std::make_unique<SystemPrinterOutput>(std::move(printer), this);
}

} // namespace vt
