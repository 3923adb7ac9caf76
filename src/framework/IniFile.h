#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vt {

// A small INI reader/writer for Param/param.ini.
//
// QSettings is not usable for this file: it percent-encodes non-ASCII names and gives
// '\' and ',' a meaning. Here names stay readable UTF-8, values are literal text, and
// every line we do not touch (comments, blank lines, unknown lines) is written back
// as it was, in its place.
//
// Names are compared after trimming, ASCII letters case-insensitively (as Windows INI
// files do). Values are trimmed on read. Lines before the first section belong to no
// section and are never matched. If a section or key occurs twice, the first one wins.
class IniFile {
public:
    explicit IniFile(QString path = {});

    // Reads the file. UTF-8 (a BOM is skipped); a file that is not valid UTF-8 is taken
    // as GBK, as Windows wrote it, and is written back as UTF-8 by the next save().
    // Returns false (and holds no lines) if the file is missing or unreadable.
    bool load();

    // Writes to a temporary file in the same folder and renames it over the target, so
    // the file is either the old or the new content, never half of it.
    bool save() const;

    std::optional<QString> value(const QString &section, const QString &key) const;

    // Replaces the value of an existing key in place; a missing key is added after the
    // last key of its section, a missing section is added at the end.
    // Returns false (and changes nothing) when the name cannot be stored in an INI line:
    // an empty section or key, a section containing ']', a key containing '=' or
    // starting with '[', ';' or '#', or a line break in either. Line breaks in the value
    // become spaces, since a value cannot span lines.
    bool setValue(const QString &section, const QString &key, const QString &value);

    QString path() const;

    // The file's text as save() writes it.
    QString text() const;

private:
    struct Location {
        qsizetype keyLine = -1;   // line of the key, -1 if missing
        qsizetype insertAt = -1;  // where a missing key goes, -1 if the section is missing
    };
    Location locate(const QString &section, const QString &key) const;

    QString m_path;
    QStringList m_lines;
    QString m_eol = QStringLiteral("\n");
};

class IniError : public std::runtime_error {
public:
    explicit IniError(const QString &message);
    QString message() const;  // what() holds the same text as UTF-8
};

// The program's INI access with its defaults and error texts.
//
// Every read and write opens the file afresh, so reads always show what is on disk and
// each write is saved at once. Every call throws IniError when no file is set or the
// file does not exist.
class IniSettings {
public:
    IniSettings() = default;
    explicit IniSettings(const QString &path);

    // Stores the path (trimmed). The file need not exist yet.
    void setPath(const QString &path);
    QString path() const;

    // True when a path is set and the file exists.
    bool fileExists() const;

    bool readBool(const QString &section, const QString &key) const;       // missing → false
    int readInteger(const QString &section, const QString &key) const;     // missing → -1
    double readFloat(const QString &section, const QString &key) const;    // missing → -1.0
    QString readString(const QString &section, const QString &key) const;  // missing → "NULL"

    void writeBool(const QString &section, const QString &key, bool value);  // "1" / "0"
    void writeInteger(const QString &section, const QString &key, int value);
    void writeString(const QString &section, const QString &key, const QString &value);

    static QString missingFileMessage();  // "INI文件不存在,请先指定要访问的INI文件"

private:
    IniFile open() const;
    std::optional<QString> read(const QString &section, const QString &key) const;

    QString m_path;
};

}  // namespace vt
