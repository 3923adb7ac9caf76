#pragma once
#include "devices/Receipt.h"
#include <QList>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;

namespace vt {

// Text printing on a system printer (CUPS through Qt), line by line as on a typewriter:
// the character width is the drawn width of "我", a text of n GBK columns advances
// n × width div 2, and each new line moves down a line height and a third.
class SystemPrinter {
public:
    int Prt_PrinterIndex = 0;         // position in PrinterNames()
    bool Prt_IsHorizontal = false;    // landscape
    int Prt_PrinterFontSize = 10;     // points
    int Prt_PageWidth = 20;           // kept for the settings; not used when printing
    int Prt_PageLines = -1;           // lines per page; 0 or less: break only at the paper's end
    int Prt_BlankLinesForEnter = 1;   // fed at a page break
    int Prt_BlankLinesForEnd = 3;     // fed at the end of a document

    // Prints into this PDF file instead of a system printer (tests, previews).
    QString pdfFile;

    SystemPrinter();
    ~SystemPrinter();

    static QStringList PrinterNames();
    static int PrinterCount();

    bool BeginPrint(QString *error = nullptr);
    void PrintText(const QString &text);
    void NewLine();
    void PrintLine(const QString &text);
    bool EndPrint(bool atPageBreak);
    bool isPrinting() const { return m_printing; }

    // What was drawn where (device units), in order.
    struct Drawn {
        int page = 1;
        int x = 0;
        int y = 0;
        QString text;
    };
    const QList<Drawn> &drawn() const { return m_drawn; }
    int charWidth() const { return m_charWidth; }
    int lineHeight() const { return m_lineHeight; }

private:
    void startPage();
    void advanceLine();

    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    bool m_printing = false;
    int m_charWidth = 0;
    int m_lineHeight = 0;
    int m_x = 0;
    int m_y = 0;
    int m_counter = 0;
    int m_page = 0;
    QList<Drawn> m_drawn;
};

// The receipt path through SystemPrinter; installDeviceUi() installs one. With `pdfFile`
// every document goes into that PDF file (and the printer list is that one "printer").
class SystemPrinterReceiptBackend : public SystemPrinterBackend {
public:
    explicit SystemPrinterReceiptBackend(QString pdfFile = {}) : m_pdfFile(std::move(pdfFile)) {}
    QStringList printerNames() const override;
    std::unique_ptr<ReceiptOutput> begin(int printerIndex, int fontSize, QString *error) override;
    bool recording() const { return !m_pdfFile.isEmpty(); }
    // The texts drawn by each finished document (PDF output only).
    QList<QList<SystemPrinter::Drawn>> documents;

private:
    QString m_pdfFile;
};

} // namespace vt
