#include "Photo.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace vt {

namespace {

QString withSlash(const QString &dir)
{
    QString d = dir;
    if (!d.isEmpty() && !d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

// The key ends up in a file name: no folder separators or other characters a file name
// cannot hold, so a key like "../x" stays inside the images folder.
QString safeChars(const QString &text)
{
    QString out;
    for (const QChar c : text.trimmed()) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    return out;
}

QString fileNamePart(const QString &text)
{
    QString out = safeChars(text);
    if (out.startsWith(QLatin1Char('.')))
        out.replace(0, 1, QLatin1Char('_'));
    return out;
}

// The file name of a stored path; paths kept by older Windows installations use "\\".
QString fileNameOf(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1).trimmed();
}

// ".jpg" for "a/b.jpg" (also ".jpeg": the whole extension, not a cut four characters).
QString extensionOf(const QString &path)
{
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return safeChars(name.mid(dot));
}

QString keyPart(const PhotoRow &row, const QString &keyColumn, const QDateTime &now)
{
    const QString key = row.key.isNull() ? QString() : safeChars(row.key.toString());
    if (keyColumn.trimmed().compare(QLatin1String("datetime"), Qt::CaseInsensitive) == 0 || key.isEmpty())
        return now.toString(QStringLiteral("yyyyMMddhhmmss"));
    return key;
}

bool tooLarge(const QString &path)
{
    return QFileInfo(path).size() > kMaxPhotoBytes;
}

// At most kMaxPhotoBytes: the file may grow between the size check and the read.
bool readFile(const QString &path, QByteArray *out)
{
    QFile f(path);
    if (tooLarge(path) || !f.open(QIODevice::ReadOnly))
        return false;
    *out = f.read(kMaxPhotoBytes + 1);
    return out->size() <= kMaxPhotoBytes && f.error() == QFileDevice::NoError;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.close();
        f.remove();
        return false;
    }
    return f.flush();
}

ShownPhoto show(const QByteArray &bytes, const QString &message = QString())
{
    if (!LooksLikePicture(bytes))
        return {QByteArray(), kPhotoNotPicture};
    return {bytes, message};
}

} // namespace

bool LooksLikePicture(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3))
        || bytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8))
        || (bytes.startsWith("BM") && bytes.size() > 14)
        || bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

QString StorePhoto(PhotoRow &row, const QString &imagesDir, const QString &prefix,
                   const QString &keyColumn, const QString &file, const QDateTime &now)
{
    const QFileInfo source(file);
    if (file.trimmed().isEmpty() || !source.isFile())
        return kPhotoMissing;
    if (!row.editable)
        return kPhotoNotEditable;
    if (tooLarge(file))
        return kPhotoTooLarge;
    QByteArray bytes;
    if (!readFile(file, &bytes))
        return kPhotoMissing;

    row.blob = bytes;
    row.photoPath = file;
    if (keyColumn.trimmed().isEmpty())
        return {};

    const QString copy = withSlash(imagesDir) + prefix + keyPart(row, keyColumn, now) + extensionOf(file);
    if (QFileInfo(copy).absoluteFilePath() == source.absoluteFilePath()) {
        row.photoPath = copy;   // the chosen file already is the copy
        return {};
    }
    QFile::remove(copy);
    if (writeFile(copy, bytes))
        row.photoPath = copy;
    return {};
}

ShownPhoto ShowStoredPhoto(PhotoRow &row, const QString &imagesDir, const QString &prefix,
                           const QString &keyColumn)
{
    const QString path = row.photoPath.trimmed();

    if (!row.blob.isEmpty() && !path.isEmpty()) {
        if (QFileInfo(path).isFile()) {
            QByteArray bytes;
            if (readFile(path, &bytes))
                return show(bytes);
            return show(row.blob, tooLarge(path) ? kPhotoTooLarge : QString());
        }
        // The copy is gone (another workstation, a restored database): rebuild it from the blob.
        const QString rebuilt = keyColumn.trimmed().isEmpty()
            ? withSlash(imagesDir) + fileNamePart(fileNameOf(path))
            : withSlash(imagesDir) + prefix + keyPart(row, keyColumn, QDateTime::currentDateTime()) + extensionOf(path);
        ShownPhoto out = show(row.blob);
        if (writeFile(rebuilt, row.blob)) {
            row.photoPath = rebuilt;
            out.pathChanged = true;
        }
        return out;
    }
    if (row.blob.isEmpty() && !path.isEmpty() && QFileInfo(path).isFile()) {
        if (tooLarge(path))
            return {QByteArray(), kPhotoTooLarge};
        QByteArray bytes;
        if (readFile(path, &bytes))
            return show(bytes, kPhotoPathOnly);
    }
    if (!row.blob.isEmpty())
        return show(row.blob);   // the picture is stored even though its path was lost
    return {QByteArray(), kPhotoNone};
}

} // namespace vt
