#pragma once
#include <QList>
#include <QString>

namespace vt {

// Which symbology a label uses. Auto: EAN-13, EAN-8 or UPC-A for a number valid for one
// of them (13, 8 or 12 digits with their check digit), else Code 128.
enum class BarcodeKind { Auto, Code128, Ean13, Ean8, UpcA };

// "自动", "Code 128", "EAN-13", "EAN-8", "UPC-A"
QString barcodeKindName(BarcodeKind kind);
BarcodeKind barcodeKindFromName(const QString &name); // unknown names give Auto
const QList<BarcodeKind> &barcodeKinds();             // in the order the designer offers them

// Digits only, `length` of them, the last the GS1 check digit of the others.
bool isValidGs1(const QString &code, int length);
inline bool isValidEan13(const QString &code) { return isValidGs1(code, 13); }
// The symbology Auto picks for `code`.
BarcodeKind autoBarcodeKind(const QString &code);

// Thermal label printers burn whole dots: a module narrower than two dots prints bars of
// uneven width that scanners miss.
inline constexpr int kMinModuleDots = 2;

// The bars of one symbol, measured in modules (the narrowest bar), without quiet zones:
// the first bar starts at x = 0. A refused code carries the reason in Chinese.
struct BarcodeSymbol {
    struct Bar {
        double x = 0;
        double width = 0;
    };
    QString data;
    BarcodeKind kind = BarcodeKind::Code128;   // what was drawn (never Auto)
    QList<Bar> bars;
    double width = 0;
    QString error;
    bool ok() const { return error.isEmpty(); }
    // Modules of light space each side that scanners need.
    double quietZone() const;
};

BarcodeSymbol encodeBarcode(const QString &data, BarcodeKind kind);

// How a symbol fits an area `widthMm` wide on a printer of `dpi` dots per inch: the widest
// module of whole dots with the quiet zones inside the area (at least one dot).
struct BarcodeFit {
    int moduleDots = 1;
    bool readable = false;      // at least kMinModuleDots
    double neededMm = 0;        // the area a readable module needs
};
BarcodeFit fitBarcode(const BarcodeSymbol &symbol, double widthMm, int dpi);

} // namespace vt
