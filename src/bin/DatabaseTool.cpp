#include "app/DataFolder.h"
#include "app/TfrmDatabaseTool.h"
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DatabaseTool"));
    const QString dir = vt::DataFolder::resolve(vt::DataFolder::fromArguments(app.arguments()));
    TfrmDatabaseTool w(dir);
    w.show();
    return app.exec();
}
