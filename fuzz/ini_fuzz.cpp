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
    const bool set = ini.setValue(QStringLiteral("系统"), QStringLiteral("新键"), QStringLiteral("值\n2"));
    (void)ini.text();
    if (!set || !ini.save())
        return 0;
    // A value written must read back (a line break in it became a space).
    vt::IniFile again(file);
    if (!again.load() || again.value(QStringLiteral("系统"), QStringLiteral("新键")) != QStringLiteral("值 2"))
        __builtin_trap();
    return 0;
}
