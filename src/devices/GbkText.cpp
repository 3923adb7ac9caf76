/*
 * Text helpers that measure and cut strings by their GBK byte count, creating a fresh converter on
 * each call.
 */
#include "GbkText.h"
#include <QStringDecoder>
#include <QStringEncoder>

namespace vt {

QByteArray ToGbk(const QString &text)
{
    // ICU's GBK converter substitutes "?" for what it cannot map.
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

QString FromGbk(const QByteArray &bytes)
{
    QStringDecoder dec("GBK");
    return dec.decode(bytes);
}

int GbkLength(const QString &text)
{
    return int(ToGbk(text).size());
}

QString GbkLeft(const QString &text, int width)
{
    if (width <= 0)
        return {};
    QStringEncoder enc("GBK");
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is encoded as one unit, so such a character is never split. Example:
        // "会员A" in 3 columns keeps "会" (2), since adding "员" would make 4.
        const qsizetype step = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = enc.encode(QStringView(text).mid(i, step));
        const int len = int(bytes.size());
        if (used + len > width)
            break;
        used += len;
        i += step;
    }
    return text.left(i);
}

QString CenterText(const QString &text, int width)
{
    const int len = GbkLength(text);
    if (len >= width)
        return text;
    // Example: "AB" in 7 columns gets 2 blanks before and 3 after.
    const int before = (width - len) / 2;
    return QString(before, QLatin1Char(' ')) + text + QString(width - len - before, QLatin1Char(' '));
}

QString RepeatText(const QString &pattern, int width)
{
    const QString p = pattern.trimmed();
    if (p.isEmpty())
        return {};
    QString out = p;
    const int unit = GbkLength(p);
    int len = unit;
    // The text grows by whole patterns, so it may pass width: "-=" at 5 gives "-=-=-=", six
    // columns.
    while (len < width) {
        out += p;
        len += unit;
    }
    return out;
}

QString CutText(const QString &text, int width)
{
    if (width <= 0)
        return {};
    const QString head = GbkLeft(text, width);
    const int len = GbkLength(head);
    // Padding fills what GbkLeft left short: "会员A" at 3 becomes "会" plus one blank.
    return head + QString(width - len, QLatin1Char(' '));
}

} // namespace vt
