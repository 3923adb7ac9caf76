#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace vt {

// Options of the command-line tools: "--name value", "--name=value" and plain "--flag".
// An option that takes a value and comes without one (an empty variable in a script,
// the next option in its place) is an error, as is an option nobody knows: either would
// otherwise fall back to a default, such as the shop's live data folder.
struct CommandLine {
    QMap<QString, QString> options;
    QStringList flags;
    QStringList positional;
    QString error;   // empty when the line is good
    bool ok() const { return error.isEmpty(); }
};

CommandLine parseCommandLine(const QStringList &args, const QStringList &withValue, const QStringList &flags);

} // namespace vt
