#pragma once
#include <QList>
#include <QString>

namespace vt {

// Which symbology a label uses. Auto: EAN-13 for a valid EAN-13 number, else Code 128.
enum class BarcodeKind { Auto, Code128, Ean13 };

QString barcodeKindName(BarcodeKind kind);            // "自动", "Code 128", "EAN-13"
BarcodeKind barcodeKindFromName(const QString &name); // unknown names give Auto

// Thirteen digits whose last is the EAN check digit of the first twelve.
bool isValidEan13(const QString &code);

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
    double quietZone() const { return kind == BarcodeKind::Ean13 ? 11 : 10; }
};

BarcodeSymbol encodeBarcode(const QString &data, BarcodeKind kind);

} // namespace vt
