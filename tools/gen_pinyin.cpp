// Build-time generator for the GBK -> pinyin syllable table used by PinyinInitials().
//
//   gen_pinyin <bzip2 program> <Unihan_Readings.txt.bz2> <output .inc>
//
// Takes each character's usual reading: the most frequent one of Unihan kHanyuPinlu
// (counts from a corpus of running text) where present, else the first of kMandarin, and
// for a few characters the reading shops use in goods names (below). Strips tone marks,
// and for every GBK double-byte code decodes it with the same Qt/ICU "GBK" codec the
// program uses at run time, so the table and the run-time encoder agree code for code.
#include <QByteArray>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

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

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4)
        return fail("usage: gen_pinyin <bzip2> <Unihan_Readings.txt.bz2> <output.inc>");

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
    }
    if (mandarin.empty() || frequent.empty())
        return fail("no kMandarin or kHanyuPinlu readings in", QString::fromLocal8Bit(argv[2]));
    std::map<char32_t, std::string> readings = mandarin;
    for (const auto &[cp, syl] : frequent)
        readings[cp] = syl;
    for (const auto &[cp, syl] : kNameReadings)
        readings[cp] = syl;

    // Syllable of every GBK code; index 0 of the later list means "none".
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
            const auto it = readings.find(char32_t(ucs.front()));
            if (it == readings.end())
                continue;
            codeSyllable[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] = it->second;
            used.insert(it->second);
        }
    }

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
    out += "// Generated by tools/gen_pinyin.cpp from Unihan kHanyuPinlu and kMandarin. Do not edit.\n";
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

    QSaveFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        return fail("cannot write", QString::fromLocal8Bit(argv[3]));
    std::printf("gen_pinyin: %d GBK codes mapped to %d syllables\n", mapped, int(syllables.size()) - 1);
    return 0;
}
