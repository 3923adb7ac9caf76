#pragma once
#include <QString>

class QApplication;
class QIcon;

namespace vt::ui {

// What every executable and the window tests set up once, right after QApplication: the
// CJK font, Qt's own dialogs in Chinese (qtbase_zh_CN), a Chinese locale for dates and
// numbers whatever the system's, non-native file dialogs (so the translation applies to
// them too), the program's icon on every window, and Enter on a focused push button
// pressing it in plain windows as it does in dialogs.
void setupApplication(QApplication &app);

// Whether Qt's Chinese translation was found and installed.
bool chineseTranslationLoaded();

// The program's own icon.
QIcon programIcon();
// A tool-bar icon by name ("members", "exit" …, the files of app/icons); an unknown name
// gives the plain page icon "command".
QIcon commandIcon(const QString &name);

} // namespace vt::ui
