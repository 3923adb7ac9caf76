#include "framework/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <utility>

namespace vt {

namespace {

// "[name]" → name; a header without its closing bracket runs to the end of the line.
std::optional<QString> sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.lastIndexOf(u']');
    return (close > 0 ? t.mid(1, close - 1) : t.mid(1)).trimmed();
}

bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t) || t.startsWith(u'['))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    KeyLine k{t.left(eq).trimmed(), t.mid(eq + 1).trimmed()};
    if (k.key.isEmpty())
        return std::nullopt;
    return k;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(u'\n') || s.contains(u'\r');
}

QString decodeFileText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);  // skips a leading BOM
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: most likely GBK from Windows. A file that is not GBK either is a UTF-8
    // file with a damaged byte; reading that as GBK would garble every Chinese line.
    QStringDecoder gbk("GBK");
    if (!gbk.isValid())
        return text;
    const QString gbkText = gbk(bytes);
    return gbk.hasError() ? text : gbkText;
}

}  // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::path() const
{
    return m_path;
}

bool IniFile::load()
{
    m_lines.clear();
    m_eol = QStringLiteral("\n");
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;

    const QString text = decodeFileText(bytes);
    if (text.contains(QStringLiteral("\r\n")))
        m_eol = QStringLiteral("\r\n");  // keep the line ends of a file that came from Windows
    m_lines = text.split(u'\n');
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();  // the final line break, not an empty line
    for (QString &line : m_lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return true;
}

QString IniFile::text() const
{
    QString out;
    for (const QString &line : m_lines)
        out += line + m_eol;
    return out;
}

bool IniFile::save() const
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text().toUtf8();
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

IniFile::Location IniFile::locate(const QString &section, const QString &key) const
{
    const QString wantSection = section.trimmed();
    const QString wantKey = key.trimmed();
    Location loc;
    bool inSection = false;
    bool seenSection = false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (const auto name = sectionOf(m_lines[i])) {
            if (inSection)
                break;  // end of the first matching section
            inSection = sameName(*name, wantSection);
            if (inSection && !seenSection) {
                seenSection = true;
                loc.insertAt = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (const auto k = keyOf(m_lines[i])) {
            if (sameName(k->key, wantKey)) {
                loc.keyLine = i;
                return loc;
            }
            loc.insertAt = i + 1;
        }
    }
    return loc;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const Location loc = locate(section, key);
    if (loc.keyLine < 0)
        return std::nullopt;
    return keyOf(m_lines[loc.keyLine])->value;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    if (s.isEmpty() || k.isEmpty() || hasLineBreak(s) || hasLineBreak(k) || s.contains(u']')
        || k.contains(u'=') || k.startsWith(u'[') || isComment(k))
        return false;

    QString v = value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    v.replace(u'\r', u' ');
    v.replace(u'\n', u' ');

    const Location loc = locate(s, k);
    if (loc.keyLine >= 0) {
        // Keep the key as the file spells it.
        m_lines[loc.keyLine] = keyOf(m_lines[loc.keyLine])->key + u'=' + v;
    } else if (loc.insertAt >= 0) {
        m_lines.insert(loc.insertAt, k + u'=' + v);
    } else {
        m_lines.append(u'[' + s + u']');
        m_lines.append(k + u'=' + v);
    }
    return true;
}

IniError::IniError(const QString &message) : std::runtime_error(message.toStdString()) {}

QString IniError::message() const
{
    return QString::fromUtf8(what());
}

IniSettings::IniSettings(const QString &path)
{
    setPath(path);
}

void IniSettings::setPath(const QString &path)
{
    m_path = path.trimmed();
}

QString IniSettings::path() const
{
    return m_path;
}

bool IniSettings::fileExists() const
{
    return !m_path.isEmpty() && QFileInfo(m_path).isFile();
}

QString IniSettings::missingFileMessage()
{
    return QStringLiteral("INI文件不存在,请先指定要访问的INI文件");
}

IniFile IniSettings::open() const
{
    if (!fileExists())
        throw IniError(missingFileMessage());
    IniFile file(m_path);
    // A write after a failed read would replace the file with nothing but the new key.
    if (!file.load())
        throw IniError(QStringLiteral("INI文件无法读取:") + m_path);
    return file;
}

std::optional<QString> IniSettings::read(const QString &section, const QString &key) const
{
    return open().value(section, key);
}

bool IniSettings::readBool(const QString &section, const QString &key) const
{
    const auto v = read(section, key);
    if (!v)
        return false;
    // Windows programs write 1/0; "-1" is how some of them store True.
    for (const char *yes : {"1", "true", "yes", "-1"}) {
        if (v->compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int IniSettings::readInteger(const QString &section, const QString &key) const
{
    const auto v = read(section, key);
    // Text that is not a whole number reads as the default rather than as a guessed
    // prefix ("12abc" is not 12): a damaged setting must not look like a valid one.
    bool ok = false;
    const int n = v ? v->toInt(&ok) : 0;
    return ok ? n : -1;
}

double IniSettings::readFloat(const QString &section, const QString &key) const
{
    const auto v = read(section, key);
    bool ok = false;
    const double d = v ? v->toDouble(&ok) : 0.0;
    return ok ? d : -1.0;
}

QString IniSettings::readString(const QString &section, const QString &key) const
{
    return read(section, key).value_or(QStringLiteral("NULL"));
}

void IniSettings::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniSettings::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniSettings::writeString(const QString &section, const QString &key, const QString &value)
{
    IniFile file = open();
    if (!file.setValue(section, key, value))
        throw IniError(QStringLiteral("INI节名或键名无效:[%1] %2").arg(section, key));
    if (!file.save())
        throw IniError(QStringLiteral("INI文件无法写入:") + m_path);
}

}  // namespace vt
