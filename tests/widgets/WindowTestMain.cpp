#include "app/widgets/AppLook.h"
#include "bin/wiring/AllCommands.h"
#include <QApplication>
#include <gtest/gtest.h>

// Window tests drive real widgets offscreen; they need a QApplication.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The look of the program: its font, Chinese for Qt's own dialogs, its icons and keys.
    vt::ui::setupApplication(app);
    vt::installAllCommands();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
