#pragma once
#include <QList>
#include <QString>

namespace vt {

class TDM;

// What a new shop sets up before its first day, in order. Each item names the menu command
// that opens its window; it counts as done when the data says so, or, where no data can
// tell (the till number, a shop without receipt printer), once it was opened from the list.
struct FirstStartItem {
    QString key;       // remembered in param.ini when opened from the list
    QString caption;
    QString hint;
    QString command;   // menu caption
    bool done = false;
};

QList<FirstStartItem> FirstStartItems(TDM &dm);
bool FirstStartComplete(const QList<FirstStartItem> &items);
void MarkFirstStartOpened(TDM &dm, const QString &key);
// The list opens by itself at start until it is complete or dismissed on this workstation.
bool FirstStartDismissed(TDM &dm);
void SetFirstStartDismissed(TDM &dm, bool dismissed);

} // namespace vt
