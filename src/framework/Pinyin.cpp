#include "Pinyin.h"

#include <QByteArray>
#include <QStringEncoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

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

// One letter of a code: the initial given, and every initial the character may be read with
// (mask bit 0 = A; 0 for what is not a Chinese character).
struct Slot {
    QChar initial;
    std::uint32_t mask = 0;
};

char usualInitial(unsigned char lead, unsigned char trail)
{
    if (trail < kPinyinTrailFirst || trail >= kPinyinTrailFirst + kPinyinTrailCount)
        return 0;
    const std::uint16_t syllable =
        kPinyinTable[(lead - kPinyinLeadFirst) * kPinyinTrailCount + (trail - kPinyinTrailFirst)];
    if (syllable != 0 && syllable < std::size(kPinyinSyllables))
        return char(kPinyinSyllables[syllable][0] - 'a' + 'A');
    return 0;
}

std::uint32_t alternativeMask(std::uint16_t code)
{
    const auto *end = std::end(kPinyinAlternatives);
    const auto *it = std::lower_bound(std::begin(kPinyinAlternatives), end, code,
                                      [](const PinyinCodeMask &e, std::uint16_t c) { return e.code < c; });
    return it != end && it->code == code ? it->mask : 0;
}

char earlierInitial(std::uint16_t code)
{
    const auto *end = std::end(kPinyinEarlierInitials);
    const auto *it = std::lower_bound(std::begin(kPinyinEarlierInitials), end, code,
                                      [](const PinyinCodeInitial &e, std::uint16_t c) { return e.code < c; });
    return it != end && it->code == code ? it->initial : 0;
}

// The kept word whose GBK bytes are exactly [p, p + size), or -1.
int findPhrase(const unsigned char *p, int size)
{
    const auto less = [p, size](int k) {   // phrase k < key
        const int start = int(kPinyinPhraseStart[k]);
        const int len = int(kPinyinPhraseStart[k + 1]) - start;
        const int c = std::memcmp(kPinyinPhraseBytes + start, p, std::size_t(std::min(len, size)));
        return c < 0 || (c == 0 && len < size);
    };
    int lo = 0, hi = kPinyinPhraseCount;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (less(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == kPinyinPhraseCount)
        return -1;
    const int start = int(kPinyinPhraseStart[lo]);
    const int len = int(kPinyinPhraseStart[lo + 1]) - start;
    return len == size && std::memcmp(kPinyinPhraseBytes + start, p, std::size_t(size)) == 0 ? lo : -1;
}

enum class Reading { Words, Earlier };

// The code of `text` letter by letter. Words: the longest kept word from each character on,
// else the character's usual reading. Earlier: character by character as earlier versions did.
std::vector<Slot> slotsOf(const QString &text, Reading reading)
{
    // Characters GBK lacks become a NUL byte (which gives nothing) rather than the
    // codec's default '?', which would otherwise show up in the code as a literal "?".
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::ConvertInvalidToNull);
    encoder.resetState();
    const QByteArray gbk = encoder.encode(text);

    const auto *bytes = reinterpret_cast<const unsigned char *>(gbk.constData());
    const qsizetype size = gbk.size();
    std::vector<Slot> out;
    out.reserve(std::size_t(size));
    QString piece;
    const auto flush = [&out, &piece] {
        for (const QChar c : piece)
            out.push_back({c, 0});
        piece.clear();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char lead = bytes[i];
        if (lead < 0x81 || i + 1 == size) {
            if (keepsAscii(lead))
                out.push_back({QLatin1Char(char(lead)), 0});
            continue;
        }
        const unsigned char trail = bytes[i + 1];
        if (trail < 0x40) {
            ++i;
            continue;
        }
        switch (lead) {
        case 0xA2: appendNumbered(piece, trail); flush(); ++i; continue;
        case 0xA3: appendFullWidth(piece, trail); flush(); ++i; continue;
        case 0xA6: appendGreek(piece, trail); flush(); ++i; continue;
        default: break;
        }
        if (reading == Reading::Words) {
            // Longest word first; words are made of double-byte characters only.
            int found = -1, chars = 0;
            for (int n = std::min<int>(kPinyinPhraseLongest, int((size - i) / 2)); n >= 2 && found < 0; --n) {
                found = findPhrase(bytes + i, 2 * n);
                chars = n;
            }
            if (found >= 0) {
                const int first = int(kPinyinPhraseStart[found]) / 2;
                for (int k = 0; k < chars; ++k) {
                    const std::uint16_t code = std::uint16_t(bytes[i + 2 * k] << 8 | bytes[i + 2 * k + 1]);
                    const char initial = kPinyinPhraseInitials[first + k];
                    out.push_back({QLatin1Char(initial), alternativeMask(code) | 1u << (initial - 'A')});
                }
                i += 2 * chars - 1;
                continue;
            }
        }
        const std::uint16_t code = std::uint16_t(lead << 8 | trail);
        char initial = reading == Reading::Earlier ? earlierInitial(code) : 0;
        if (!initial)
            initial = usualInitial(lead, trail);
        if (initial)
            out.push_back({QLatin1Char(initial), alternativeMask(code) | 1u << (initial - 'A')});
        ++i;
    }
    return out;
}

QString codeOf(const std::vector<Slot> &letters)
{
    QString out;
    out.reserve(qsizetype(letters.size()));
    for (const Slot &s : letters)
        out += s.initial;
    return out.trimmed().toUpper();
}

} // namespace

QString PinyinInitials(const QString &text)
{
    return codeOf(slotsOf(text, Reading::Words));
}

QString EarlierPinyinInitials(const QString &text)
{
    return codeOf(slotsOf(text, Reading::Earlier));
}

QStringList PinyinInitialsVariants(const QString &text, int cap)
{
    const std::vector<Slot> letters = slotsOf(text, Reading::Words);
    QStringList codes{QString()};
    for (const Slot &s : letters) {
        const QChar usual = s.initial.toUpper();
        const qsizetype before = codes.size();
        for (qsizetype k = 0; k < before; ++k)
            codes[k] += usual;
        for (int letter = 0; letter < 26; ++letter) {
            if (!(s.mask >> letter & 1) || QLatin1Char(char('A' + letter)) == usual)
                continue;
            for (qsizetype k = 0; k < before && codes.size() < cap; ++k)
                codes << codes.at(k).chopped(1) + QLatin1Char(char('A' + letter));
        }
    }
    return codes;
}

} // namespace vt
