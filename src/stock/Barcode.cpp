#include "Barcode.h"
#include <zint.h>
#include <algorithm>
#include <memory>

namespace vt {

QString barcodeKindName(BarcodeKind kind)
{
    switch (kind) {
    case BarcodeKind::Auto: return QStringLiteral("自动");
    case BarcodeKind::Code128: return QStringLiteral("Code 128");
    case BarcodeKind::Ean13: return QStringLiteral("EAN-13");
    }
    return QStringLiteral("自动");
}

BarcodeKind barcodeKindFromName(const QString &name)
{
    for (BarcodeKind k : {BarcodeKind::Code128, BarcodeKind::Ean13})
        if (name == barcodeKindName(k))
            return k;
    return BarcodeKind::Auto;
}

bool isValidEan13(const QString &code)
{
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = code.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (i < 12)
            sum += (c.unicode() - '0') * (i % 2 ? 3 : 1);
    }
    return (10 - sum % 10) % 10 == code.at(12).unicode() - '0';
}

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

QString refusal(const QString &data, BarcodeKind kind, int zintError)
{
    if (kind == BarcodeKind::Ean13)
        return QStringLiteral("“%1”不是有效的EAN-13条码（应为13位数字且校验位正确）").arg(data);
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
    out.kind = kind == BarcodeKind::Auto ? (isValidEan13(data) ? BarcodeKind::Ean13 : BarcodeKind::Code128) : kind;
    if (data.isEmpty()) {
        out.error = QStringLiteral("没有可以打印的条码");
        return out;
    }
    if (out.kind == BarcodeKind::Ean13 && !isValidEan13(data)) {
        out.error = refusal(data, out.kind, ZINT_ERROR_INVALID_CHECK);
        return out;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> sym(ZBarcode_Create());
    if (!sym) {
        out.error = refusal(data, out.kind, ZINT_ERROR_MEMORY);
        return out;
    }
    sym->symbology = out.kind == BarcodeKind::Ean13 ? BARCODE_EANX : BARCODE_CODE128;
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = 0;          // the label prints the text itself, in its own font
    sym->guard_descent = 0;
    sym->output_options |= BARCODE_NO_QUIET_ZONES;
    const QByteArray utf8 = data.toUtf8();
    int rc = ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(utf8.constData()), int(utf8.size()));
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(sym.get(), 0);
    if (rc >= ZINT_ERROR || !sym->vector) {
        out.error = refusal(data, out.kind, rc);
        return out;
    }
    double left = 1e9, right = -1e9;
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
    // zint measures in X-dimensions times its scale; bring everything to modules from 0.
    const double scale = sym->scale > 0 ? sym->scale : 1.0;
    for (auto &b : out.bars) {
        b.x = (b.x - left) / scale;
        b.width /= scale;
    }
    out.width = (right - left) / scale;
    return out;
}

} // namespace vt
