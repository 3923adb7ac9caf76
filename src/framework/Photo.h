#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vt {

// The photo fields of the record being edited (for members: 编号, 照片, IMAGE).
struct PhotoRow {
    QVariant key;          // value of the key column (编号)
    QString photoPath;     // path column (照片); a NULL value reads as empty
    QByteArray blob;       // picture column (IMAGE)
    bool editable = true;  // the record is being edited or inserted
};

// Message texts.
inline const QString kPhotoMissing = QStringLiteral("该图片不存在");
inline const QString kPhotoNotEditable = QStringLiteral("AdoQuery不在可编辑状态");
inline const QString kPhotoNotPicture = QStringLiteral("该文件不是图片");
inline const QString kPhotoPathOnly = QStringLiteral("只是保存路径");
inline const QString kPhotoNone = QStringLiteral("数据库中没有照片");
// A picture file is read whole (into the record and the window): larger ones are refused.
constexpr qint64 kMaxPhotoBytes = 20ll << 20;
inline const QString kPhotoTooLarge = QStringLiteral("该图片文件太大(超过 20 MB),请先缩小图片再使用");

// True when the bytes start like a JPEG, PNG, BMP or GIF file. The window decodes.
bool LooksLikePicture(const QByteArray &bytes);

// Loads `file` into row.blob and sets row.photoPath. With a key column, a copy is kept in
// imagesDir as prefix + key value + the file's extension (".jpg"); the key value is the
// current time "yyyyMMddhhmmss" when keyColumn is "datetime" or the key is empty; an
// existing copy is replaced, and photoPath holds the copy's path. When the copy cannot be
// made, photoPath keeps the chosen file's path (the picture itself is in the blob).
// Returns "" on success, else kPhotoMissing, kPhotoTooLarge or kPhotoNotEditable (row
// unchanged).
QString StorePhoto(PhotoRow &row, const QString &imagesDir, const QString &prefix,
                   const QString &keyColumn, const QString &file,
                   const QDateTime &now = QDateTime::currentDateTime());

struct ShownPhoto {
    QByteArray image;          // the picture's bytes; empty when nothing is to be shown
    QString message;           // "" or kPhotoNotPicture / kPhotoPathOnly / kPhotoNone
    bool pathChanged = false;  // row.photoPath was rebuilt: the caller saves the row
};

// What to show for a stored row. A missing file whose picture is in the blob is written
// back under imagesDir (prefix + key + the stored path's extension with a key column, the
// stored file name without one) and row.photoPath points at it.
ShownPhoto ShowStoredPhoto(PhotoRow &row, const QString &imagesDir, const QString &prefix,
                           const QString &keyColumn);

} // namespace vt
