/*
 * Checks that choosing the default background on a new data folder writes a loadable
 * definebackground.jpg into the parameter folder, raises no message, and records its path under
 * VANTOR/IMAGE in the ini.
 */
#include "app/TfrmBackPic.h"
#include "framework/widgets/Messages.h"
#include "support/TestDb.h"
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace vt;

TEST(BackgroundPicture, DefaultWorksOnANewDataFolder)
{
    test::TestModule module(DbKind::Sqlite);
    TDM &dm = *module.dm;
    const QString picture = dm.folder().paramDir() + QStringLiteral("definebackground.jpg");
    // The picture must be absent first, or the test could pass on a file that useDefault never
    // wrote.
    ASSERT_FALSE(QFileInfo::exists(picture));
    ui::MessageRecorder messages;
    TfrmBackPic w(dm);
    EXPECT_TRUE(w.useDefault());
    EXPECT_EQ(messages.count(), 0u) << messages.lastText().toStdString();
    EXPECT_FALSE(QImage(picture).isNull());
    EXPECT_EQ(w.chosen(), picture);
    EXPECT_EQ(dm.ini().readString(QStringLiteral("VANTOR"), QStringLiteral("IMAGE")), picture);
}
