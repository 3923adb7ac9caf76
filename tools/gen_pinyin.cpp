// Build-time generator for the pinyin tables used by PinyinInitials().
//
//   gen_pinyin <bzip2 program> <Unihan_Readings.txt.bz2> <phrase dictionary> <our phrases> <output .inc>
//
// Single characters: each character's usual reading, the most frequent one of Unihan
// kHanyuPinlu (counts from a corpus of running text) where present, else the first of
// kMandarin, and for a few characters the reading shops use in goods names (below and in
// our phrase file). Strips tone marks, and for every GBK double-byte code decodes it with
// the same Qt/ICU "GBK" codec the program uses at run time, so the table and the run-time
// encoder agree code for code.
//
// Words: the Rime "pinyin_simp" dictionary (Debian rime-data-pinyin-simp, Apache-2.0, from
// the Android Pinyin IME word list: "word<TAB>syllables<TAB>weight"), the heaviest reading
// of each word, then our own phrase file on top. Only the words the longest match needs are
// kept: those whose initials differ from their characters' usual ones, and the words that
// hold such a word (read over a name left to right, longest first, they are matched instead).
//
// Every reading of a character (Unihan and the dictionary's single characters) gives the
// initials a name may also be searched by.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kLeadFirst = 0x81, kLeadLast = 0xFE;
constexpr int kTrailFirst = 0x40, kTrailLast = 0xFE;
constexpr int kLeadCount = kLeadLast - kLeadFirst + 1;     // 126
constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;  // 191

int fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "gen_pinyin: %s %s\n", what, qPrintable(detail));
    return 1;
}

// "lǜ" -> "lv", "zhǎng" -> "zhang"; empty when the reading holds anything unexpected.
std::string plainSyllable(const QString &reading)
{
    const QString nfd = reading.normalized(QString::NormalizationForm_D);
    std::string out;
    for (const QChar ch : nfd) {
        const char16_t c = ch.unicode();
        if (c >= u'a' && c <= u'z') {
            out += char(c);
        } else if (c == 0x0308 && !out.empty() && out.back() == 'u') {
            out.back() = 'v';  // ü
        } else if (c >= 0x0300 && c <= 0x036F) {
            // tone mark: drop
        } else {
            return {};
        }
    }
    return out;
}

// Characters whose most frequent reading in running text is not the one of goods and
// member names: 长城, 番茄, 调料/空调, 果脯, 蛤蜊, 人参/海参.
const std::map<char32_t, std::string> kNameReadings = {
    {U'长', "chang"}, {U'茄', "qie"}, {U'调', "tiao"}, {U'脯', "fu"}, {U'蛤', "ge"}, {U'参', "shen"},
};

// "zhǎng(1879) cháng(1179)" -> the reading counted most often (the first of equals). The
// erhua suffix "r" is not a reading of its own: 儿 is ér.
QString mostFrequent(const QByteArray &field)
{
    QString best;
    long bestCount = -1;
    for (const QByteArray &item : field.trimmed().split(' ')) {
        const int open = item.indexOf('(');
        if (open <= 0 || !item.endsWith(')'))
            continue;
        const QString reading = QString::fromUtf8(item.left(open));
        const long count = item.mid(open + 1, item.size() - open - 2).toLong();
        if (reading == QLatin1String("r"))
            continue;
        if (count > bestCount) {
            best = reading;
            bestCount = count;
        }
    }
    return best;
}


QString syllablesToInitials(const QStringList &syllables)
{
    QString out;
    for (const QString &s : syllables)
        out += s.isEmpty() ? QString() : s.left(1).toUpper();
    return out;
}

// Lines "word<TAB>syl syl …[<TAB>weight]" after an optional YAML header ending in "...".
// Keeps the heaviest reading of each word (the first of equals); `single` gets every
// reading of one-character entries.
bool readWordList(const QByteArray &text, bool hasHeader, std::map<QString, std::pair<long, QStringList>> &words,
                  std::map<char32_t, std::set<std::string>> *single)
{
    bool inBody = !hasHeader;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!inBody) {
            inBody = line == "...";
            continue;
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 2)
            return false;
        const QString word = QString::fromUtf8(f[0]);
        QStringList syllables;
        for (const QByteArray &syl : f[1].split(' '))
            if (!syl.isEmpty())
                syllables << QString::fromStdString(plainSyllable(QString::fromUtf8(syl)));
        const long weight = f.size() >= 3 ? f[2].toLong() : 1L << 40;   // ours win
        if (syllables.size() != word.toUcs4().size() || syllables.contains(QString()))
            continue;   // a reading that does not cover the word syllable for syllable
        if (syllables.size() == 1) {
            if (single)
                (*single)[char32_t(word.toUcs4().front())].insert(syllables.front().toStdString());
            if (!hasHeader)
                words[word] = {weight, syllables};   // our own single corrections
            continue;
        }
        auto it = words.find(word);
        if (it == words.end() || weight > it->second.first)
            words[word] = {weight, syllables};
    }
    return inBody;
}

QByteArray readFile(const char *path)
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A C string literal of arbitrary bytes.
QByteArray cString(const QByteArray &bytes)
{
    QByteArray out = "\"";
    int column = 0;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += c;
            column += 1;
        } else {
            out += "\\" + QByteArray::number(u, 8).rightJustified(3, '0');
            column += 4;
        }
        if (column >= 100) {
            out += "\"\n    \"";
            column = 0;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return fail("usage: gen_pinyin <bzip2> <Unihan_Readings.txt.bz2> <pinyin_simp.dict.yaml> <our phrases> <output.inc>");

    QProcess bz;
    bz.start(QString::fromLocal8Bit(argv[1]), {QStringLiteral("-dc"), QString::fromLocal8Bit(argv[2])});
    if (!bz.waitForStarted(-1))
        return fail("cannot run", QString::fromLocal8Bit(argv[1]));
    bz.closeWriteChannel();
    QByteArray text;
    while (bz.waitForReadyRead(-1))
        text += bz.readAllStandardOutput();
    bz.waitForFinished(-1);
    text += bz.readAllStandardOutput();
    if (bz.exitStatus() != QProcess::NormalExit || bz.exitCode() != 0 || text.isEmpty())
        return fail("cannot decompress", QString::fromLocal8Bit(argv[2]));

    std::map<char32_t, std::string> mandarin, frequent;
    std::map<char32_t, std::set<std::string>> every;   // every reading, for the search initials
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> f = line.split('\t');
        const bool isMandarin = f.size() >= 3 && f[1] == "kMandarin";
        const bool isPinlu = f.size() >= 3 && f[1] == "kHanyuPinlu";
        if ((!isMandarin && !isPinlu) || !f[0].startsWith("U+"))
            continue;
        bool ok = false;
        const char32_t cp = f[0].mid(2).toUInt(&ok, 16);
        const QString reading = isMandarin ? QString::fromUtf8(f[2].trimmed().split(' ').value(0)) : mostFrequent(f[2]);
        if (isPinlu && reading.isEmpty())
            continue;   // only the erhua suffix counted
        const std::string syl = plainSyllable(reading);
        if (!ok || syl.empty())
            return fail("unexpected reading line:", QString::fromUtf8(line));
        (isMandarin ? mandarin : frequent)[cp] = syl;
        for (const QByteArray &item : f[2].trimmed().split(' ')) {
            const int open = item.indexOf('(');
            const std::string other = plainSyllable(QString::fromUtf8(open > 0 ? item.left(open) : item));
            if (!other.empty() && other != "r")
                every[cp].insert(other);
        }
    }
    if (mandarin.empty() || frequent.empty())
        return fail("no kMandarin or kHanyuPinlu readings in", QString::fromLocal8Bit(argv[2]));
    std::map<char32_t, std::string> readings = mandarin;
    for (const auto &[cp, syl] : frequent)
        readings[cp] = syl;
    for (const auto &[cp, syl] : kNameReadings)
        readings[cp] = syl;
    // What the earlier single-character table gave, for telling codes it made.
    const std::map<char32_t, std::string> earlier = readings;

    std::map<QString, std::pair<long, QStringList>> words, ours;
    if (!readWordList(readFile(argv[3]), true, words, &every) || words.size() < 10000)
        return fail("no word list in", QString::fromLocal8Bit(argv[3]));
    if (!readWordList(readFile(argv[4]), false, ours, nullptr) || ours.empty())
        return fail("no phrases in", QString::fromLocal8Bit(argv[4]));
    int corrections = 0;
    for (const auto &[word, entry] : ours) {
        if (entry.second.size() == 1) {
            const char32_t cp = char32_t(word.toUcs4().front());
            readings[cp] = entry.second.front().toStdString();
            every[cp].insert(readings[cp]);
            ++corrections;
        } else {
            words[word] = entry;
        }
    }
    for (const auto &[cp, syl] : readings)
        every[cp].insert(syl);

    // GBK code of every character the codec maps; syllable of every GBK code.
    std::map<char32_t, int> codeOf;
    std::vector<std::string> codeSyllable(kLeadCount * kTrailCount);
    std::set<std::string> used;
    for (int lead = kLeadFirst; lead <= kLeadLast; ++lead) {
        for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
            if (trail == 0x7F)
                continue;
            QStringDecoder dec("GBK");
            if (!dec.isValid())
                return fail("Qt has no GBK codec (needs ICU)");
            const char bytes[2] = {char(lead), char(trail)};
            const QString s = dec.decode(QByteArrayView(bytes, 2));
            if (dec.hasError() || s.isEmpty() || s.contains(QChar::ReplacementCharacter))
                continue;
            const QList<uint> ucs = s.toUcs4();
            if (ucs.size() != 1)
                continue;
            codeOf.emplace(char32_t(ucs.front()), lead << 8 | trail);
            const auto it = readings.find(char32_t(ucs.front()));
            if (it == readings.end())
                continue;
            codeSyllable[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] = it->second;
            used.insert(it->second);
        }
    }

    // Words of GBK characters with a usual reading each; their initials and the usual ones.
    std::map<QByteArray, QByteArray> wordInitials;   // GBK bytes -> initials
    std::set<QByteArray> differing;
    for (const auto &[word, entry] : words) {
        QByteArray gbk, usual;
        bool fits = true;
        for (const uint cp : word.toUcs4()) {
            const auto code = codeOf.find(char32_t(cp));
            const auto reading = readings.find(char32_t(cp));
            if (code == codeOf.end() || reading == readings.end() || (code->second >> 8) < 0xB0) {
                fits = false;   // outside GBK, or a symbol
                break;
            }
            gbk += char(code->second >> 8);
            gbk += char(code->second & 0xFF);
            usual += char(std::toupper(reading->second.front()));
        }
        if (!fits)
            continue;
        const QByteArray initials = syllablesToInitials(entry.second).toLatin1();
        wordInitials[gbk] = initials;
        if (initials != usual)
            differing.insert(gbk);
    }

    // Keep the words whose initials differ, and the words that hold one of them inside or
    // at their start: a longest match over the name takes those instead of the inner word.
    std::set<QByteArray> kept = differing;
    for (const auto &[w, initials] : wordInitials) {
        bool holds = false;
        for (int i = 0; i < w.size() && !holds; i += 2)
            for (int n = 4; i + n <= w.size() && !holds; n += 2)
                holds = n < w.size() && differing.count(w.mid(i, n));
        if (holds)
            kept.insert(w);
    }

    // Initials a character may also be searched by, where it has more than one.
    std::vector<std::pair<int, std::uint32_t>> alternatives;
    std::vector<std::pair<int, char>> earlierInitials;
    for (const auto &[cp, code] : codeOf) {
        if ((code >> 8) < 0x81)
            continue;
        std::uint32_t mask = 0;
        if (const auto it = every.find(cp); it != every.end())
            for (const std::string &syl : it->second)
                mask |= 1u << (syl.front() - 'a');
        if (std::bitset<32>(mask).count() > 1)
            alternatives.push_back({code, mask});
        const auto now = readings.find(cp);
        const auto before = earlier.find(cp);
        if (now != readings.end() && before != earlier.end() && now->second.front() != before->second.front())
            earlierInitials.push_back({code, char(std::toupper(before->second.front()))});
    }
    std::sort(alternatives.begin(), alternatives.end());
    std::sort(earlierInitials.begin(), earlierInitials.end());

    std::map<std::string, int> index;
    std::vector<std::string> syllables{""};
    for (const std::string &s : used) {
        index[s] = int(syllables.size());
        syllables.push_back(s);
    }

    QByteArray out;
    int mapped = 0;
    for (const std::string &s : codeSyllable)
        mapped += s.empty() ? 0 : 1;
    out += "// Generated by tools/gen_pinyin.cpp from Unihan kHanyuPinlu and kMandarin, the Rime\n";
    out += "// pinyin_simp word list (Apache-2.0, from the Android Pinyin IME) and tools/pinyin_phrases.txt.\n";
    out += "// Do not edit.\n";
    out += "// " + QByteArray::number(mapped) + " GBK codes mapped to "
         + QByteArray::number(int(syllables.size()) - 1) + " syllables.\n";
    out += "constexpr int kPinyinLeadFirst = 0x81;\n";
    out += "constexpr int kPinyinTrailFirst = 0x40;\n";
    out += "constexpr int kPinyinTrailCount = " + QByteArray::number(kTrailCount) + ";\n";
    out += "constexpr int kPinyinMappedCodes = " + QByteArray::number(mapped) + ";\n";
    out += "constexpr const char *kPinyinSyllables[] = {";
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        out += (i % 12 == 0) ? "\n    " : " ";
        out += "\"" + QByteArray::fromStdString(syllables[i]) + "\",";
    }
    out += "\n};\n";
    out += "constexpr std::uint16_t kPinyinTable[" + QByteArray::number(kLeadCount) + " * "
         + QByteArray::number(kTrailCount) + "] = {";
    for (std::size_t i = 0; i < codeSyllable.size(); ++i) {
        if (i % kTrailCount == 0)
            out += "\n    // lead 0x" + QByteArray::number(kLeadFirst + int(i / kTrailCount), 16).toUpper() + "\n   ";
        else if ((i % kTrailCount) % 16 == 0)
            out += "\n   ";
        out += " " + QByteArray::number(codeSyllable[i].empty() ? 0 : index[codeSyllable[i]]) + ",";
    }
    out += "\n};\n";

    // Words in GBK byte order: their bytes one after another, where each starts, and their
    // initials (one per character: a word's initials start at half its byte offset).
    QByteArray phraseBytes, phraseInitials, starts;
    int longest = 0;
    for (const QByteArray &w : kept) {
        starts += (phraseBytes.size() % 40 == 0 && !starts.isEmpty() ? "\n    " : " ") + QByteArray::number(phraseBytes.size()) + ",";
        phraseBytes += w;
        phraseInitials += wordInitials[w];
        longest = std::max(longest, int(w.size() / 2));
    }
    out += "// " + QByteArray::number(int(kept.size())) + " words kept of " + QByteArray::number(int(wordInitials.size()))
         + " (" + QByteArray::number(int(differing.size())) + " read otherwise than character by character).\n";
    out += "constexpr int kPinyinPhraseCount = " + QByteArray::number(int(kept.size())) + ";\n";
    out += "constexpr int kPinyinPhraseLongest = " + QByteArray::number(longest) + ";\n";
    out += "constexpr char kPinyinPhraseBytes[] =\n    " + cString(phraseBytes) + ";\n";
    out += "constexpr char kPinyinPhraseInitials[] =\n    " + cString(phraseInitials) + ";\n";
    out += "constexpr std::uint32_t kPinyinPhraseStart[] = {" + starts + " " + QByteArray::number(phraseBytes.size()) + "};\n";
    out += "struct PinyinCodeMask { std::uint16_t code; std::uint32_t mask; };\n";
    out += "// Characters with initials of more than one reading (bit 0 = A).\n";
    out += "constexpr PinyinCodeMask kPinyinAlternatives[] = {";
    for (std::size_t i = 0; i < alternatives.size(); ++i)
        out += QByteArray(i % 6 == 0 ? "\n   " : "") + " {0x" + QByteArray::number(alternatives[i].first, 16) + ", 0x"
             + QByteArray::number(alternatives[i].second, 16) + "},";
    out += "\n};\n";
    out += "struct PinyinCodeInitial { std::uint16_t code; char initial; };\n";
    out += "// Characters whose usual reading was corrected: the initial the earlier table gave.\n";
    out += "constexpr PinyinCodeInitial kPinyinEarlierInitials[] = {";
    for (const auto &[code, initial] : earlierInitials)
        out += " {0x" + QByteArray::number(code, 16) + ", '" + QByteArray(1, initial) + "'},";
    out += " {0xFFFF, 0}};\n";

    QSaveFile file(QString::fromLocal8Bit(argv[5]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return fail("cannot write", QString::fromLocal8Bit(argv[5]));
    std::printf("gen_pinyin: %d GBK codes mapped to %d syllables; %d corrections; %d of %d words kept (%d differ); "
                "%d characters with several initials\n",
                mapped, int(syllables.size()) - 1, corrections, int(kept.size()), int(wordInitials.size()),
                int(differing.size()), int(alternatives.size()));
    return 0;
}
