/*
 * Turns the text of a label into the bars of a barcode and sizes those bars for a thermal printer.
 * encodeBarcode first resolves Auto through autoBarcodeKind. It refuses empty text and GS1 numbers
 * with a bad check digit before zint is called, then has zint lay the symbol out as vector
 * rectangles. It rescales the dark bars to modules, the first starting at zero. fitBarcode takes
 * that width plus quietZone on each side and finds the whole-dot module that fits a printed width.
 * The kind names serve as both the shown and the stored form, and barcodeKindFromName reads them
 * back.
 */
#include "Barcode.h"
#include <zint.h>
#include <algorithm>
#include <cmath>
#include <memory>

namespace vt {

QString barcodeKindName(BarcodeKind kind)
{
    switch (kind) {
    case BarcodeKind::Auto: return QStringLiteral("自动");
    case BarcodeKind::Code128: return QStringLiteral("Code 128");
    case BarcodeKind::Ean13: return QStringLiteral("EAN-13");
    case BarcodeKind::Ean8: return QStringLiteral("EAN-8");
    case BarcodeKind::UpcA: return QStringLiteral("UPC-A");
    }
    // Reached only for a value outside the enumerators, and such a value reads back as Auto.
    return QStringLiteral("自动");
}

const QList<BarcodeKind> &barcodeKinds()
{
    static const QList<BarcodeKind> kinds{BarcodeKind::Auto, BarcodeKind::Code128, BarcodeKind::Ean13, BarcodeKind::Ean8,
                                          BarcodeKind::UpcA};
    return kinds;
}

BarcodeKind barcodeKindFromName(const QString &name)
{
    // Exact, case-sensitive match against each name in barcodeKinds order; a name that no kind
    // produces gives Auto.
    for (BarcodeKind k : barcodeKinds())
        if (name == barcodeKindName(k))
            return k;
    return BarcodeKind::Auto;
}

bool isValidGs1(const QString &code, int length)
{
    if (code.size() != length)
        return false;
    // Weights 3 and 1 from the digit next to the check digit leftwards.
    int sum = 0;
    // Example, length 8 and "12345670": weights 3,1,3,1,3,1,3 on the first seven digits give
    // 3+2+9+4+15+6+21 = 60, and (10 − 0) % 10 = 0 equals the last digit, so the code is valid. A
    // non-digit anywhere, the check digit included, refuses the code.
    for (int i = 0; i < length; ++i) {
        const QChar c = code.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (i < length - 1)
            sum += (c.unicode() - '0') * ((length - 1 - i) % 2 ? 3 : 1);
    }
    // The outer % 10 makes a sum ending in 0 give check digit 0 rather than 10.
    return (10 - sum % 10) % 10 == code.at(length - 1).unicode() - '0';
}

BarcodeKind autoBarcodeKind(const QString &code)
{
    // The three lengths differ, so at most one test can pass. Empty text, other lengths and digits
    // with a wrong check digit all fall through to Code 128.
    if (isValidGs1(code, 13))
        return BarcodeKind::Ean13;
    if (isValidGs1(code, 8))
        return BarcodeKind::Ean8;
    if (isValidGs1(code, 12))
        return BarcodeKind::UpcA;
    return BarcodeKind::Code128;
}

double BarcodeSymbol::quietZone() const
{
    // Counts in modules for each kind; Code 128 and anything else get the default.
    switch (kind) {
    case BarcodeKind::Ean13: return 11;
    case BarcodeKind::Ean8: return 7;
    case BarcodeKind::UpcA: return 9;
    default: return 10;
    }
}

BarcodeFit fitBarcode(const BarcodeSymbol &symbol, double widthMm, int dpi)
{
    BarcodeFit fit;
    // Quiet zones count on both sides, so the area must hold width + 2 × quietZone modules.
    const double modules = symbol.width + 2 * symbol.quietZone();
    if (modules <= 0 || dpi <= 0)
        return fit;
    const double dotMm = 25.4 / dpi;
    // A hair of tolerance: 57.5 mm is 452.76 dots at 200 dpi, and 0.9999 dots is one dot.
    const int dots = int(std::floor(widthMm / dotMm / modules + 1e-6));
    // Example: 67 modules plus 7 each side is 81. At 200 dpi a dot is 0.127 mm, so 57.5 mm is
    // 452.76 dots, or 5.59 dots a module: 5 dots, readable, and neededMm = 81 × 2 × 0.127 = 20.57.
    // When dots is 0 the module still gets one dot, but readable stays false.
    fit.moduleDots = std::max(1, dots);
    fit.readable = dots >= kMinModuleDots;
    fit.neededMm = modules * kMinModuleDots * dotMm;
    return fit;
}

namespace {

// Lets unique_ptr free the zint symbol on every return path of encodeBarcode.
struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

QString refusal(const QString &data, BarcodeKind kind, int zintError)
{
    // For the three GS1 kinds the text always names the digit count and the check digit, whatever
    // zintError holds; Code 128 chooses by the zint code.
    if (kind == BarcodeKind::Ean13 || kind == BarcodeKind::Ean8 || kind == BarcodeKind::UpcA)
        return QStringLiteral("“%1”不是有效的%2条码（应为%3位数字且校验位正确）")
            .arg(data, barcodeKindName(kind))
            .arg(kind == BarcodeKind::Ean13 ? 13 : kind == BarcodeKind::Ean8 ? 8 : 12);
    switch (zintError) {
    case ZINT_ERROR_TOO_LONG: return QStringLiteral("“%1”太长，无法生成Code 128条码").arg(data);
    case ZINT_ERROR_INVALID_DATA: return QStringLiteral("“%1”含有Code 128无法表示的字符（只能用字母、数字和常用符号）").arg(data);
    default: return QStringLiteral("无法为“%1”生成Code 128条码").arg(data);
    }
}

} // namespace

BarcodeSymbol encodeBarcode(const QString &data, BarcodeKind kind)
{
    BarcodeSymbol out;
    out.data = data;
    // Auto is resolved before anything is refused, so even a refused symbol carries a concrete
    // kind; empty data under Auto ends up as Code 128.
    out.kind = kind == BarcodeKind::Auto ? autoBarcodeKind(data) : kind;
    if (data.isEmpty()) {
        out.error = QStringLiteral("没有可以打印的条码");
        return out;
    }
    const int gs1Length = out.kind == BarcodeKind::Ean13 ? 13 : out.kind == BarcodeKind::Ean8 ? 8 : out.kind == BarcodeKind::UpcA ? 12 : 0;
    // Checked here so that a bad check digit is refused with the label's own wording before zint
    // sees the data.
    if (gs1Length > 0 && !isValidGs1(data, gs1Length)) {
        out.error = refusal(data, out.kind, ZINT_ERROR_INVALID_CHECK);
        return out;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    if (!sym) {
        out.error = refusal(data, out.kind, ZINT_ERROR_MEMORY);
        return out;
    }
    sym->symbology = out.kind == BarcodeKind::UpcA ? BARCODE_UPCA
        : gs1Length > 0                             ? BARCODE_EANX
                                                    : BARCODE_CODE128;
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = 0;          // the label prints the text itself, in its own font
    sym->guard_descent = 0;
    sym->output_options |= BARCODE_NO_QUIET_ZONES;
    // zint adds the check digit of EAN-8 and UPC-A itself (ours is verified above).
    const QByteArray utf8 = (out.kind == BarcodeKind::Ean8 || out.kind == BarcodeKind::UpcA ? data.chopped(1) : data).toUtf8();
    int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()));
    // zint returns codes below ZINT_ERROR for warnings. Only then is the vector layout built, and
    // a failure of either step is reported with its code.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(sym.get(), 0);
    if (rc >= ZINT_ERROR || !sym->vector) {
        out.error = refusal(data, out.kind, rc);
        return out;
    }
    double left = 1e9, right = -1e9;
    // left and right track the extent of the dark bars only, so any other rectangles in the vector
    // do not widen the symbol.
    for (const zint_vector_rect *r = sym->vector->rectangles; r; r = r->next) {
        if (r->colour != -1 && r->colour != 7)   // foreground (black) bars only
            continue;
        out.bars.append({r->x, r->width});
        left = std::min<double>(left, r->x);
        right = std::max<double>(right, r->x + r->width);
    }
    if (out.bars.isEmpty()) {
        out.error = refusal(data, out.kind, rc);
        return out;
    }
    // zint's vector units are a multiple of the module (its scale, times two for vectors in
    // some versions): divide by what one module measures, from the symbol's width in modules.
    const double scale = sym->width > 0 ? (right - left) / sym->width : (sym->scale > 0 ? sym->scale : 1.0);
    for (auto &b : out.bars) {
        b.x = (b.x - left) / scale;
        b.width /= scale;
    }
    out.width = (right - left) / scale;
    return out;
}

} // namespace vt
