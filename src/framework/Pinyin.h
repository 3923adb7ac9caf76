#pragma once
#include <QString>
#include <QStringList>

namespace vt {

// Upper-cased, trimmed string of the first letters of the pinyin of each character,
// used as the quick-search code of goods and members: "可口可乐 500ml" -> "KKKL500ML".
// Hanzi are read by word where a word needs it (the longest word of the built-in list from
// each character on: 重庆 -> CQ, 银行 -> YH), else by the character's usual reading; digits,
// letters and a few symbols (also their full-width forms) pass through; circled and
// bracketed numbers give their number; Greek letters give their Latin initial; everything
// else gives nothing.
QString PinyinInitials(const QString &text);

// The code earlier versions made automatically: every character by its usual reading of
// then, no words. Tells a stored code nobody typed from one a shop corrected by hand.
QString EarlierPinyinInitials(const QString &text);

// Every code `text` may be typed by when its characters are read any way they can be
// (重庆小面 -> CQXM, ZQXM), PinyinInitials first, at most `cap` of them.
QStringList PinyinInitialsVariants(const QString &text, int cap = 16);

} // namespace vt
