// Any bytes as Param/param.ini: read, looked up, changed and written back.
#include "FuzzFile.h"
#include "framework/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString file = fuzz::writeInput(".ini", data, size);
    vt::IniFile ini(file);
    if (!ini.load())
        return 0;
    (void)ini.value(QStringLiteral("系统"), QStringLiteral("数据库"));
    (void)ini.value(QStringLiteral("a"), QStringLiteral("b"));
    ini.setValue(QStringLiteral("系统"), QStringLiteral("新键"), QStringLiteral("值\n2"));
    const QString text = ini.text();
    if (!ini.save())
        return 0;
    vt::IniFile again(file);
    if (!again.load() || again.text() != text)
        __builtin_trap();   // what was saved must read back the same
    return 0;
}
