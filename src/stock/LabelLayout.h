#pragma once
#include "stock/Barcode.h"
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace vt {

class Database;

// One printed field of a label: the value of a goods column after an optional caption.
struct LabelText {
    QString field;          // a column of 商品档案, one of LabelLayout::fieldChoices()
    QString caption;        // printed before the value, e.g. "售价："
    double x = 0, y = 0;    // mm from the label's top left corner
    int fontSize = 9;       // points
    bool bold = false;
};

// The barcode label sheet: paper, the grid of labels on it and what each label shows.
// All lengths in millimetres. Kept as JSON in Param/bar.json.
struct LabelLayout {
    double pageWidth = 210, pageHeight = 297;
    double marginLeft = 7.2, marginTop = 12.9;
    double labelWidth = 63.5, labelHeight = 33.9;
    double gapX = 2.5, gapY = 0;
    int columns = 3;
    int fontSize = 9;                       // the code printed under the bars
    bool border = false;                    // outline of each label (for plain paper)

    BarcodeKind barcodeKind = BarcodeKind::Auto;
    QString barcodeField = QStringLiteral("条形码");   // empty value: the goods number instead
    double barcodeX = 3, barcodeY = 8, barcodeWidth = 57.5, barcodeHeight = 16;
    bool showCode = true;                   // the encoded text under the bars

    QList<LabelText> texts;

    static LabelLayout defaults();
    // Goods columns a label may print.
    static const QStringList &fieldChoices();

    // Labels down one sheet and on one sheet (0 when one label does not fit).
    int rows() const;
    int perPage() const { return rows() * columns; }
    // Where label `indexOnPage` (row by row) sits on the sheet.
    QRectF labelRect(int indexOnPage) const;
    // Why the layout cannot be printed, or empty.
    QString problem() const;

    QByteArray toJson() const;
    static bool fromJson(const QByteArray &json, LabelLayout *out, QString *error);
};

// Param/bar.json: a missing file gives the defaults, a broken one the defaults and a warning.
QString labelLayoutFile(const QString &paramDir);
LabelLayout loadLabelLayout(const QString &paramDir, QString *warning = nullptr);
bool saveLabelLayout(const QString &paramDir, const LabelLayout &layout, QString *error);

// What one label prints: the field texts as formatted for printing, and the code.
struct LabelGoods {
    QString number;                 // 编号
    QStringList texts;              // one per LabelLayout::texts, caption included
    QString code;                   // value of barcodeField, else 编号
};

// The labels of the goods with these numbers, in the order given (a number given twice
// prints twice; unknown numbers print nothing). Throws DbError.
QList<LabelGoods> loadLabelGoods(const Database &db, const LabelLayout &layout, const QStringList &numbers);

// The goods whose codes cannot be drawn in the layout's symbology, as lines for a message.
QStringList refusedBarcodes(const LabelLayout &layout, const QList<LabelGoods> &goods);

// The goods whose codes do not fit the barcode area at a readable module width on a label
// printer of `dpi`, as lines for a message.
QStringList crampedBarcodes(const LabelLayout &layout, const QList<LabelGoods> &goods, int dpi);

// What the barcode area holds at a readable module width on a printer of `dpi`, for the
// designer: "…最多可打印N个字符的Code 128条码（纯数字M位）".
QString barcodeCapacityText(const LabelLayout &layout, int dpi);

} // namespace vt
