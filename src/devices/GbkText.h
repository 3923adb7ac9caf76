#pragma once
#include <QByteArray>
#include <QString>

namespace vt {

// Receipts are laid out in GBK columns: a Chinese character takes two, ASCII one. Every
// width, length and cut below counts GBK bytes. A character GBK lacks becomes "?" (one
// column) instead of failing the receipt.

QByteArray ToGbk(const QString &text);
QString FromGbk(const QByteArray &bytes);
int GbkLength(const QString &text);

// The longest head of `text` that fits in `width` columns without splitting a character.
QString GbkLeft(const QString &text, int width);

// Centred in `width` columns: (width - length) div 2 blanks before, the rest after.
// A text as long as the width or longer comes back unchanged (never cut).
QString CenterText(const QString &text, int width);

// The trimmed pattern repeated until the length reaches or passes `width` ("-", 32 gives
// 32 dashes; a width of 0 or less still gives the pattern once). A blank pattern gives "".
QString RepeatText(const QString &pattern, int width);

// Receipt cells "cut n": blanks appended, then the first n columns kept. A double-byte
// character that would straddle the cut is replaced by a blank so the cell stays n wide.
QString CutText(const QString &text, int width);

} // namespace vt
