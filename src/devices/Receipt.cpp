/*
 * Builds receipts and delivers them either as raw GBK bytes to a port or through a system printer
 * backend installed at run time. Callers fill a ReceiptBody with cells and lines.
 * WriteReceiptFrame wraps it in titles, a dash rule, a closing rule and footers on any
 * ReceiptOutput. PrintReceipt repeats that for each copy on the path the settings choose, and
 * PortReceiptOutput collects bytes until finish hands them to WriteRawPort.
 */
#include "Receipt.h"
#include "GbkText.h"
#include "RawPort.h"
#include <QDebug>
#include <mutex>

namespace vt {

namespace {

// Guards g_backend, which is installed and read through separate calls; SystemPrinters returns a
// shared_ptr, so a backend stays alive for a print even if it is replaced meanwhile.
std::mutex g_backendMutex;
std::shared_ptr<SystemPrinterBackend> g_backend;

const QByteArray kEscInit("\x1b\x40", 2);
const QByteArray kCrLf("\r\n");

} // namespace

ReceiptPath ReceiptPathOf(const DeviceSettings &s)
{
    // Any type text containing 普通, not only an exact match, selects the system printer.
    return s.小票机类型.contains(QStringLiteral("普通")) ? ReceiptPath::SystemPrinter : ReceiptPath::Port;
}

ReceiptBody &ReceiptBody::cell(const QString &text)
{
    m_items.append({text, false});
    return *this;
}

ReceiptBody &ReceiptBody::line(const QString &text)
{
    m_items.append({text, true});
    return *this;
}

ReceiptBody &ReceiptBody::pair(const QString &first, int column, const QString &second, int lineWidth)
{
    // Widths are GBK lengths. With column 20 and lineWidth 32, a first item 4 wide and an amount 5
    // wide share a line (20 + 5 = 25 ≤ 32). A first item 20 or wider puts each on its own line.
    if (GbkLength(first) < column && column + GbkLength(second) <= lineWidth)
        return cell(CutText(first, column)).line(second);
    return line(first).line(second);
}

ReceiptBody &ReceiptBody::flow(const QStringList &items, const QString &separator, int lineWidth)
{
    QString current;
    for (const QString &item : items) {
        // Items are never split, so an item wider than lineWidth still gets a line of its own.
        // With width 10 and ", ", items "ab", "cde", "fghij" give "ab, cde", because adding ",
        // fghij" makes 14, and "fghij" starts the next line.
        if (!current.isEmpty() && GbkLength(current + separator + item) > lineWidth) {
            line(current);
            current.clear();
        }
        current += (current.isEmpty() ? QString() : separator) + item;
    }
    // The remainder is always emitted, so an empty list still adds one empty line.
    return line(current);
}

bool ReceiptBody::endsWithRule(int width) const
{
    if (m_items.isEmpty() || !m_items.back().endsLine)
        return false;
    // The last line is whatever cells precede it since the previous line end.
    QString last;
    // Walks back from the last item, which ends a line, joining texts up to the previous line end;
    // e.g. cell "----" plus line "----" matches width 8.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
        if (i != m_items.size() - 1 && m_items.at(i).endsLine)
            break;
        last.prepend(m_items.at(i).text);
    }
    return last == RepeatText(QStringLiteral("-"), width);
}

void SetSystemPrinterBackend(std::shared_ptr<SystemPrinterBackend> backend)
{
    std::lock_guard lock(g_backendMutex);
    g_backend = std::move(backend);
}

std::shared_ptr<SystemPrinterBackend> SystemPrinters()
{
    std::lock_guard lock(g_backendMutex);
    return g_backend;
}

PortReceiptOutput::PortReceiptOutput(QString target)
    : m_target(std::move(target))
{
    m_bytes = kEscInit + kCrLf;
}

void PortReceiptOutput::text(const QString &text)
{
    m_bytes += ToGbk(text);
}

void PortReceiptOutput::newLine()
{
    m_bytes += kCrLf;
}

bool PortReceiptOutput::finish(int feedLines)
{
    for (int i = 0; i < feedLines; ++i)
        m_bytes += QByteArray("\r\r\n");
    return WriteRawPort(m_target, m_bytes, &m_error);
}

void WriteReceiptFrame(ReceiptOutput &out, const DeviceSettings &s, const ReceiptBody &body,
                       const ReceiptOptions &options)
{
    auto printLine = [&out](const QString &t) {
        out.text(t);
        out.newLine();
    };
    const int width = s.receiptColumns();
    int n = 0;
    // n keeps the GBK width of the last non-blank centred title, 0 when both are blank, and sizes
    // the rule below.
    for (const QString &title : {s.小票标题1, s.小票标题2}) {
        if (title.trimmed().isEmpty())
            continue;
        const QString centred = CenterText(title, width);
        printLine(centred);
        n = GbkLength(centred);
    }
    int dashes = 0;
    // Port: titles 24 wide give half 12, which with titleRuleExtra 4 makes 16 dashes. System
    // printer: n + 2 unless that passes the width, e.g. 24 gives 26, but 31 on width 32 stays 31.
    if (out.path() == ReceiptPath::Port) {
        const int half = n / 2;
        dashes = half + options.titleRuleExtra + (half < 30 ? 0 : 2);
    } else {
        dashes = n + 2 > width ? n : n + 2;
    }
    printLine(CenterText(RepeatText(QStringLiteral("-"), dashes), width));

    for (const ReceiptBody::Item &item : body.items()) {
        out.text(item.text);
        if (item.endsLine)
            out.newLine();
    }
    if (!body.endsWithRule(width))
        printLine(RepeatText(QStringLiteral("-"), width));
    for (const QString &footer : {s.小票脚注1, s.小票脚注2, s.小票脚注3}) {
        if (!footer.trimmed().isEmpty())
            printLine(CenterText(footer, width));
    }
}

QByteArray ReceiptBytes(const DeviceSettings &s, const ReceiptBody &body, const ReceiptOptions &options)
{
    // With an empty target only bytes() is read and finish is never called, so nothing is sent.
    PortReceiptOutput out{QString()};
    WriteReceiptFrame(out, s, body, options);
    QByteArray bytes = out.bytes();
    // The same feed bytes finish appends, so the result matches one port copy.
    for (int i = 0; i < s.小票机走纸行数; ++i)
        bytes += QByteArray("\r\r\n");
    return bytes;
}

OpResult PrintReceipt(const DeviceSettings &s, const ReceiptBody &body, const ReceiptOptions &options)
{
    if (!s.是否有小票机)
        return OpResult::success();
    // A count of 0 or less skips the loop and reports success.
    for (int copy = 0; copy < s.小票打印份数; ++copy) {
        if (ReceiptPathOf(s) == ReceiptPath::Port) {
            // Resolved for each copy. An empty target still builds the document but fails before
            // any write is tried.
            const QString target = s.ports.resolve(s.小票打印机端口);
            PortReceiptOutput out(target);
            WriteReceiptFrame(out, s, body, options);
            if (target.isEmpty() || !out.finish(s.小票机走纸行数)) {
                qWarning().noquote() << "receipt printer" << s.小票打印机端口 << target << out.errorString();
                return OpResult::fail(options.failureMessage);
            }
        } else {
            const auto backend = SystemPrinters();
            QString error;
            // No installed backend is handled like a printer that cannot start.
            std::unique_ptr<ReceiptOutput> out = backend ? backend->begin(s.小票机编号, s.小票机打印字体, &error) : nullptr;
            if (!out) {
                qWarning().noquote() << "system printer" << s.小票机编号 << error;
                return OpResult::fail(QString());
            }
            WriteReceiptFrame(*out, s, body, options);
            if (!out->finish(s.小票机走纸行数))
                return OpResult::fail(QString());
        }
    }
    return OpResult::success();
}

QByteArray CashDrawerBytes()
{
    return kEscInit + kCrLf + QByteArray("\x1b\x70\x00\x3c\xff", 5) + kCrLf;
}

bool WriteToPort(const DeviceSettings &s, const QString &portSetting, const QByteArray &bytes, QString *error)
{
    const QString target = s.ports.resolve(portSetting);
    // An unresolved setting fails here with the setting's name, rather than reaching open's bare
    // "no port".
    if (target.isEmpty()) {
        if (error)
            *error = QStringLiteral("unknown port %1").arg(portSetting);
        return false;
    }
    return WriteRawPort(target, bytes, error);
}

OpResult OpenCashDrawer(const DeviceSettings &s)
{
    if (!s.小票机是否接钱箱)
        return OpResult::success();
    QString error;
    // The drawer is kicked through the receipt printer's port, whatever the printer type. The
    // detailed error goes to the log, and the caller gets kCashDrawerMissing.
    if (!WriteToPort(s, s.小票打印机端口, CashDrawerBytes(), &error)) {
        qWarning().noquote() << "cash drawer" << s.小票打印机端口 << error;
        return OpResult::fail(kCashDrawerMissing);
    }
    return OpResult::success();
}

} // namespace vt
