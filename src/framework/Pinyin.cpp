#include "Pinyin.h"

#include <QByteArray>
#include <QStringEncoder>
#include <cstdint>
#include <iterator>

namespace vt {
namespace {

#include "PinyinTable.inc"

static_assert(std::size(kPinyinTable) == 126 * 191);

// One-byte characters that stand for themselves in a search code.
bool keepsAscii(unsigned char b)
{
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
        return true;
    switch (b) {
    case '!': case '"': case '#': case '$': case '%': case '&': case '(': case ')':
    case '*': case '+': case '-': case '.': case ':': case '<': case '>': case '?':
    case '@': case '[': case ']': case '^':
        return true;
    default:
        return false;
    }
}

// GBK row A3: full-width ( ) 0-9 A-Z [ ] a-z.
void appendFullWidth(QString &out, unsigned char trail)
{
    if ((trail >= 0xA8 && trail <= 0xA9) || (trail >= 0xB0 && trail <= 0xB9)
        || (trail >= 0xC1 && trail <= 0xDB) || trail == 0xDD || (trail >= 0xE1 && trail <= 0xFA))
        out += QLatin1Char(char(trail - 0x80));
}

// GBK row A2: numbered symbols. The whole number is appended, so ⑩ gives "10".
void appendNumbered(QString &out, unsigned char trail)
{
    struct Run { unsigned char first, last; };
    static constexpr Run runs[] = {
        {0xA1, 0xAA},  // ⅰ-ⅹ
        {0xB1, 0xC4},  // ⒈-⒛
        {0xC5, 0xD8},  // ⑴-⒇
        {0xD9, 0xE2},  // ①-⑩
        {0xE5, 0xEE},  // ㈠-㈩
        {0xF1, 0xFC},  // Ⅰ-Ⅻ
    };
    for (const Run &r : runs) {
        if (trail >= r.first && trail <= r.last) {
            out += QString::number(trail - r.first + 1);
            return;
        }
    }
}

// GBK row A6: Greek Α-Ω at A1-B8, α-ω at C1-D8, by the Latin initial of each letter's
// name (alpha, beta, gamma, ... theta -> T, phi -> P, chi -> K, psi -> P, omega -> O).
void appendGreek(QString &out, unsigned char trail)
{
    static constexpr char initials[] = "ABGDEZETIKLMNXOPRSTUPKPO";
    if (trail >= 0xA1 && trail <= 0xB8)
        out += QLatin1Char(initials[trail - 0xA1]);
    else if (trail >= 0xC1 && trail <= 0xD8)
        out += QLatin1Char(initials[trail - 0xC1]);
}

void appendHanzi(QString &out, unsigned char lead, unsigned char trail)
{
    if (trail < kPinyinTrailFirst || trail >= kPinyinTrailFirst + kPinyinTrailCount)
        return;
    const std::uint16_t syllable =
        kPinyinTable[(lead - kPinyinLeadFirst) * kPinyinTrailCount + (trail - kPinyinTrailFirst)];
    if (syllable != 0 && syllable < std::size(kPinyinSyllables))
        out += QLatin1Char(kPinyinSyllables[syllable][0]);
}

} // namespace

QString PinyinInitials(const QString &text)
{
    // Characters GBK lacks become a NUL byte (which gives nothing) rather than the
    // codec's default '?', which would otherwise show up in the code as a literal "?".
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::ConvertInvalidToNull);
    encoder.resetState();
    const QByteArray gbk = encoder.encode(text);

    const auto *bytes = reinterpret_cast<const unsigned char *>(gbk.constData());
    const qsizetype size = gbk.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char lead = bytes[i];
        if (lead < 0x81 || i + 1 == size) {
            if (keepsAscii(lead))
                out += QLatin1Char(char(lead));
            continue;
        }
        const unsigned char trail = bytes[++i];
        if (trail < 0x40)
            continue;
        switch (lead) {
        case 0xA2: appendNumbered(out, trail); break;
        case 0xA3: appendFullWidth(out, trail); break;
        case 0xA6: appendGreek(out, trail); break;
        default: appendHanzi(out, lead, trail); break;
        }
    }
    return out.trimmed().toUpper();
}

} // namespace vt
