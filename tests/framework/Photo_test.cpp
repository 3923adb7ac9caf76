/*
 * Tests the photo helpers. LooksLikePicture checks a byte signature. StorePhoto copies a chosen
 * file into an images folder under a name built from a prefix and the row key, then fills the
 * row's path and blob. ShowStoredPhoto decides what to display for a row and rebuilds a missing
 * file from the blob. A row is given as key, photo path, blob and editable flag, and both
 * functions report to the user by message text, with an empty string on success.
 */
#include "framework/Photo.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vt;

namespace {

// These are minimal byte strings: a format header followed by filler, enough for the signature
// check but not real images.
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray("jpeg body");
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray("png body");

class PhotoTest : public ::testing::Test {
protected:
    // The images folder ends with a separator because the expected file names are appended to it
    // directly.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QString images() const { return dir.path() + QStringLiteral("/data/Images/"); }
    // Parent folders are created first, so nested names such as data/Images/MEM1.png can be
    // written.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

} // namespace

// BM followed by 60 zero bytes passes but BM alone fails, so a signature alone is not enough for
// that format; empty input is never a picture.
TEST(PhotoSignature, RecognisesCommonPictureFormats)
{
    EXPECT_TRUE(LooksLikePicture(kJpeg));
    EXPECT_TRUE(LooksLikePicture(kPng));
    EXPECT_TRUE(LooksLikePicture(QByteArray("GIF89a") + QByteArray(20, '\0')));
    EXPECT_TRUE(LooksLikePicture(QByteArray("BM") + QByteArray(60, '\0')));
    EXPECT_FALSE(LooksLikePicture(QByteArray("hello, not a picture")));
    EXPECT_FALSE(LooksLikePicture(QByteArray("BM")));
    EXPECT_FALSE(LooksLikePicture(QByteArray()));
}

TEST_F(PhotoTest, StoreCopiesUnderImagesNamedByKeyAndReplacesAnOldCopy)
{
    const QString src = write(QStringLiteral("pick/张三.jpg"), kJpeg);
    // An older file already at the target name must be overwritten.
    write(QStringLiteral("data/Images/MEM0001.jpg"), QByteArray("old copy"));
    PhotoRow row{QStringLiteral("0001"), QString(), QByteArray(), true};

    // The copy is named prefix, key, source extension: MEM + 0001 + .jpg.
    EXPECT_EQ(StorePhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"), src), QString());
    EXPECT_EQ(row.photoPath, images() + QStringLiteral("MEM0001.jpg"));
    EXPECT_EQ(row.blob, kJpeg);
    EXPECT_EQ(read(row.photoPath), kJpeg);
    EXPECT_EQ(read(src), kJpeg);   // the chosen file stays where it is
}

TEST_F(PhotoTest, StoreNamesTheCopy)
{
    // This fixed time is passed as the last argument and stands in for the key when the key cannot
    // name the file.
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    struct Case {
        const char *what;
        QVariant key;
        QString keyColumn, file, expectedName;
    };
    // For a datetime key column or a null key, the name is the prefix followed by the injected
    // time as year, month, day, hour, minute and second digits. A slash in a key becomes an
    // underscore, so ../../x stays in the folder as MEM.._.._x.
    const std::vector<Case> cases = {
        {"datetime key column", QStringLiteral("0001"), QStringLiteral("datetime"), QStringLiteral("a.png"), QStringLiteral("MEM20240305140709.png")},
        {"unreadable key value", QVariant(), QStringLiteral("编号"), QStringLiteral("a.png"), QStringLiteral("MEM20240305140709.png")},
        {"a four-letter extension is kept whole", QStringLiteral("7"), QStringLiteral("编号"), QStringLiteral("b.jpeg"), QStringLiteral("MEM7.jpeg")},
        {"a key cannot leave the folder", QStringLiteral("../../x"), QStringLiteral("编号"), QStringLiteral("c.jpg"), QStringLiteral("MEM.._.._x.jpg")},
    };
    for (const Case &c : cases) {
        const QString src = write(c.file, kPng);
        PhotoRow row{c.key, QString(), QByteArray(), true};
        EXPECT_EQ(StorePhoto(row, images(), QStringLiteral("MEM"), c.keyColumn, src, now), QString()) << c.what;
        EXPECT_EQ(row.photoPath.toStdString(), (images() + c.expectedName).toStdString()) << c.what;
        EXPECT_TRUE(QFileInfo::exists(images() + c.expectedName)) << c.what;
    }
}

// With no key column, the row keeps the picked path and still gets the blob, and no images folder
// is created.
TEST_F(PhotoTest, StoreWithoutKeyColumnKeepsThePickedPath)
{
    const QString src = write(QStringLiteral("a.jpg"), kJpeg);
    PhotoRow row{QStringLiteral("1"), QString(), QByteArray(), true};
    EXPECT_EQ(StorePhoto(row, images(), QStringLiteral("MEM"), QString(), src), QString());
    EXPECT_EQ(row.photoPath, src);
    EXPECT_EQ(row.blob, kJpeg);
    EXPECT_FALSE(QDir(images()).exists());
}

// An empty or missing source path gives 该图片不存在, and a row that is not editable is refused. Both
// refusals leave the row's path and blob, and the folder, as they were.
TEST_F(PhotoTest, StoreRefusesAMissingFileAndARowNotBeingEdited)
{
    PhotoRow row{QStringLiteral("1"), QStringLiteral("old.jpg"), QByteArray("old"), true};
    EXPECT_EQ(StorePhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"), path(QStringLiteral("none.jpg"))),
              QStringLiteral("该图片不存在"));
    EXPECT_EQ(StorePhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"), QString()), QStringLiteral("该图片不存在"));

    row.editable = false;
    EXPECT_EQ(StorePhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"), write(QStringLiteral("a.jpg"), kJpeg)),
              QStringLiteral("AdoQuery不在可编辑状态"));
    EXPECT_EQ(row.photoPath, QStringLiteral("old.jpg"));
    EXPECT_EQ(row.blob, QByteArray("old"));
    EXPECT_FALSE(QDir(images()).exists());
}

// A readable file at the path is shown in preference to the blob. With no blob, the picture still
// shows, but the message says only the path is stored.
TEST_F(PhotoTest, ShowExistingFileAndPathOnly)
{
    const QString file = write(QStringLiteral("data/Images/MEM1.png"), kPng);
    PhotoRow row{QStringLiteral("1"), file, kJpeg, true};
    ShownPhoto shown = ShowStoredPhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"));
    EXPECT_EQ(shown.image, kPng);   // the file at the path is shown
    EXPECT_EQ(shown.message, QString());
    EXPECT_FALSE(shown.pathChanged);

    PhotoRow pathOnly{QStringLiteral("1"), file, QByteArray(), true};
    shown = ShowStoredPhoto(pathOnly, images(), QStringLiteral("MEM"), QStringLiteral("编号"));
    EXPECT_EQ(shown.image, kPng);
    EXPECT_EQ(shown.message, QStringLiteral("只是保存路径"));
}

TEST_F(PhotoTest, ShowRebuildsAMissingFileFromTheBlob)
{
    // A path written by an older Windows installation: the copy goes under Images/, never "C:\".
    PhotoRow row{QStringLiteral("0002"), QStringLiteral("C:\\Images\\MEM0002.jpg"), kJpeg, true};
    // The file is rebuilt from the blob under the images folder, named by prefix and key. The
    // row's path is rewritten, and pathChanged tells the caller to save it.
    ShownPhoto shown = ShowStoredPhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"));
    EXPECT_EQ(shown.image, kJpeg);
    EXPECT_EQ(shown.message, QString());
    EXPECT_TRUE(shown.pathChanged);
    EXPECT_EQ(row.photoPath, images() + QStringLiteral("MEM0002.jpg"));
    EXPECT_EQ(read(row.photoPath), kJpeg);

    // Without a key column, the file name of the old path is reused under the images folder.
    PhotoRow noKey{QVariant(), QStringLiteral("/gone/elsewhere/张三.png"), kPng, true};
    shown = ShowStoredPhoto(noKey, images(), QStringLiteral("MEM"), QString());
    EXPECT_TRUE(shown.pathChanged);
    EXPECT_EQ(noKey.photoPath, images() + QStringLiteral("张三.png"));
    EXPECT_EQ(read(noKey.photoPath), kPng);
}

// A file at the path that fails the signature check is reported as not a picture, even when the
// blob holds a good one.
TEST_F(PhotoTest, ShowReportsNotAPictureAndNoPhoto)
{
    const QString text = write(QStringLiteral("note.jpg"), QByteArray("just text"));
    PhotoRow row{QStringLiteral("1"), text, kJpeg, true};
    ShownPhoto shown = ShowStoredPhoto(row, images(), QStringLiteral("MEM"), QStringLiteral("编号"));
    EXPECT_TRUE(shown.image.isEmpty());
    EXPECT_EQ(shown.message, QStringLiteral("该文件不是图片"));

    PhotoRow textPathOnly{QStringLiteral("1"), text, QByteArray(), true};
    EXPECT_EQ(ShowStoredPhoto(textPathOnly, images(), QStringLiteral("MEM"), QStringLiteral("编号")).message,
              QStringLiteral("该文件不是图片"));

    // An empty path and a path to a missing file, each without a blob, both report no photo and
    // leave the path unchanged.
    for (PhotoRow empty : {PhotoRow{QStringLiteral("1"), QString(), QByteArray(), true},
                           PhotoRow{QStringLiteral("1"), path(QStringLiteral("none.jpg")), QByteArray(), true}}) {
        shown = ShowStoredPhoto(empty, images(), QStringLiteral("MEM"), QStringLiteral("编号"));
        EXPECT_TRUE(shown.image.isEmpty());
        EXPECT_EQ(shown.message, QStringLiteral("数据库中没有照片"));
        EXPECT_FALSE(shown.pathChanged);
    }

    // The picture is in the database even though its path was lost: show it.
    PhotoRow blobOnly{QStringLiteral("1"), QString(), kJpeg, true};
    shown = ShowStoredPhoto(blobOnly, images(), QStringLiteral("MEM"), QStringLiteral("编号"));
    EXPECT_EQ(shown.image, kJpeg);
    EXPECT_EQ(shown.message, QString());
}
