/*
 * Gives the version built in through VT_VERSION, or "0" when the build defines none. It also
 * answers --help, -h and --version straight from argv, before any Qt application object exists.
 */
#include "ProgramInfo.h"
#include <cstdio>
#include <cstring>

#ifndef VT_VERSION
#define VT_VERSION "0"
#endif

namespace vt {

QString programVersion()
{
    return QStringLiteral(VT_VERSION);
}

bool answerInfoOption(int argc, char **argv, const char *program, const QString &usage, int *rc)
{
    // The first info option found wins, and any later arguments go unread.
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--version") == 0) {
            std::printf("%s %s\n", program, VT_VERSION);
        } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage.toUtf8().constData(), stdout);
        } else {
            continue;
        }
        std::fflush(stdout);
        *rc = 0;
        return true;
    }
    return false;
}

} // namespace vt
