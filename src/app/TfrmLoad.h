#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

// The graphic navigation window: one big button per main-menu command.
class TfrmLoad : public QWidget {
    Q_OBJECT
public:
    // run(caption) runs the menu command; commands not available are left out.
    TfrmLoad(const QStringList &commands, std::function<void(const QString &)> run, QWidget *parent = nullptr);
    static const QStringList &allCommands();
};
