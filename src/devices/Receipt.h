#pragma once
#include "DeviceSettings.h"
#include "framework/OpResult.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vt {

// Messages of the receipt printer and the cash drawer.
inline const QString kReceiptPrinterMissing = QStringLiteral("找不到POS小票打印机,是否您没有打开电源或是端口设置错误");
inline const QString kCashDrawerMissing = QStringLiteral("找不到钱箱,是否您没有打开电源或是端口设置错误");

// Columns of the 58 mm roll; the 80 mm roll has 48 (DeviceSettings::receiptColumns).
inline constexpr int kReceiptWidth = 32;

enum class ReceiptPath { Port, SystemPrinter };

// "小票机类型" containing "普通" prints on a system printer; anything else goes raw to the port.
ReceiptPath ReceiptPathOf(const DeviceSettings &s);

// The caller's part of a receipt, between the title rule and the closing rule. A cell is
// text without a line end; a line is text followed by a line end.
class ReceiptBody {
public:
    struct Item {
        QString text;
        bool endsLine = false;
    };
    ReceiptBody &cell(const QString &text);
    ReceiptBody &line(const QString &text = {});
    // Two items on one line, the second starting at `column`, when the first is narrower
    // than `column` and the second ends within `lineWidth`; otherwise each on its own
    // line. Amounts are never cut.
    ReceiptBody &pair(const QString &first, int column, const QString &second, int lineWidth);
    // Items joined by `separator`, a new line where the next item would pass `lineWidth`.
    ReceiptBody &flow(const QStringList &items, const QString &separator, int lineWidth);
    const QList<Item> &items() const { return m_items; }
    // True when the last line is `width` dashes (the frame then adds no closing rule).
    bool endsWithRule(int width) const;

private:
    QList<Item> m_items;
};

// One open receipt document on either path.
class ReceiptOutput {
public:
    virtual ~ReceiptOutput() = default;
    virtual ReceiptPath path() const = 0;
    virtual void text(const QString &text) = 0;   // port: the GBK bytes; printer: PrintText
    virtual void newLine() = 0;                   // port: CR LF; printer: NewLine
    // Feeds `feedLines` lines and ends the document. Port: CR CR LF per line, then the
    // bytes go to the port; printer: NewLine per line, a line of two blanks, EndPrint.
    // False when the document could not be delivered.
    virtual bool finish(int feedLines) = 0;
};

// The system printers, supplied by the window library (Qt PrintSupport). Without one
// installed there are no system printers.
class SystemPrinterBackend {
public:
    virtual ~SystemPrinterBackend() = default;
    virtual QStringList printerNames() const = 0;
    // BeginPrint on the printer at `printerIndex` with `fontSize`; null when it cannot start.
    virtual std::unique_ptr<ReceiptOutput> begin(int printerIndex, int fontSize, QString *error) = 0;
};
void SetSystemPrinterBackend(std::shared_ptr<SystemPrinterBackend> backend);
std::shared_ptr<SystemPrinterBackend> SystemPrinters();

// The port path's document: starts with the ESC @ line, written to `target` (as resolved
// through the port table) by finish().
class PortReceiptOutput : public ReceiptOutput {
public:
    explicit PortReceiptOutput(QString target);
    ReceiptPath path() const override { return ReceiptPath::Port; }
    void text(const QString &text) override;
    void newLine() override;
    void raw(const QByteArray &bytes) { m_bytes += bytes; }
    bool finish(int feedLines) override;
    const QByteArray &bytes() const { return m_bytes; }
    QString errorString() const { return m_error; }

private:
    QString m_target;
    QByteArray m_bytes;
    QString m_error;
};

struct ReceiptOptions {
    // Added to the port path's title rule: 0 for member receipts, 4 for sale and return
    // receipts (n div 2 + extra dashes, 2 more when n div 2 reaches 30).
    int titleRuleExtra = 0;
    // Shown when the port cannot be opened or written.
    QString failureMessage = kReceiptPrinterMissing;
};

// Writes one copy into an open document: titles, title rule, body, closing rule, footers.
// The caller then calls finish() with the feed lines.
void WriteReceiptFrame(ReceiptOutput &out, const DeviceSettings &s, const ReceiptBody &body,
                       const ReceiptOptions &options = {});

// Prints the receipt "小票打印份数" times, each copy a complete document; nothing when
// "是否有小票机" is off or the count is 0 or less. Port path failure: the options'
// message, and the remaining copies are skipped. A system printer that cannot print ends
// the copies with a failure carrying no message (callers go on silently).
OpResult PrintReceipt(const DeviceSettings &s, const ReceiptBody &body, const ReceiptOptions &options = {});

// The port path's bytes of one copy (what PrintReceipt writes per copy).
QByteArray ReceiptBytes(const DeviceSettings &s, const ReceiptBody &body, const ReceiptOptions &options = {});

// The drawer kick: ESC @ CR LF, ESC p 0 60 255 CR LF.
QByteArray CashDrawerBytes();

// Kicks the drawer when "小票机是否接钱箱" is on (whatever the printer type). Failure:
// "找不到钱箱,是否您没有打开电源或是端口设置错误".
OpResult OpenCashDrawer(const DeviceSettings &s);

// Sends `bytes` to the port setting `portSetting` through the table of `s`.
bool WriteToPort(const DeviceSettings &s, const QString &portSetting, const QByteArray &bytes, QString *error = nullptr);

} // namespace vt
