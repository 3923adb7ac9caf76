/*
 * Splits an argument list into valued options, known flags and positional words, recording the
 * first problem in error while parsing goes on to the end.
 */
#include "CommandLine.h"

namespace vt {

CommandLine parseCommandLine(const QStringList &args, const QStringList &withValue, const QStringList &flags)
{
    CommandLine c;
    auto fail = [&c](const QString &message) {
        if (c.error.isEmpty())
            c.error = message;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &s = args.at(i);
        if (!s.startsWith(QLatin1String("--"))) {
            c.positional << s;
            continue;
        }
        const int eq = s.indexOf(QLatin1Char('='));
        // The name ends at the first '='; a flag given with '=' counts as an unknown option.
        const QString name = eq > 0 ? s.mid(2, eq - 2) : s.mid(2);
        if (withValue.contains(name)) {
            QString value;
            // A following argument that starts with "--" is not taken as the value: with
            // "--data-dir --force" the value is empty, an error is recorded, and "--force" is
            // parsed on the next pass.
            if (eq > 0)
                value = s.mid(eq + 1);
            else if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                value = args.at(++i);
            if (value.trimmed().isEmpty()) {
                fail(QStringLiteral("选项 --%1 缺少取值").arg(name));
                continue;
            }
            c.options.insert(name, value);
        } else if (flags.contains(name) && eq < 0) {
            c.flags << name;
        } else {
            fail(QStringLiteral("不认识的选项：%1").arg(s));
        }
    }
    return c;
}

} // namespace vt
