#pragma once
#include <QString>

namespace vt {

// Upper-cased, trimmed string of the first letters of the pinyin of each character,
// used as the quick-search code of goods and members: "可口可乐 500ml" -> "KKKL500ML".
// Hanzi give the initial of their usual reading; digits, letters and a few symbols
// (also their full-width forms) pass through; circled and bracketed numbers give their
// number; Greek letters give their Latin initial; everything else gives nothing.
QString PinyinInitials(const QString &text);

} // namespace vt
