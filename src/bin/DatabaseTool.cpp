#include "app/DataFolder.h"
#include "app/TfrmDatabaseTool.h"
#include "app/widgets/AppLook.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    vt::ui::preferChineseDates();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DatabaseTool"));
    vt::ui::setupApplication(app);
    const QString dir = vt::DataFolder::resolve(vt::DataFolder::fromArguments(app.arguments()));
    TfrmDatabaseTool w(dir);
    w.show();
    return app.exec();
}
