/*
 * Drives parseCommandLine with one list of option names that take a value and one of bare flags.
 * It then checks either the error text or the parsed data-dir, force flag and positional
 * arguments. A value may follow as the next argument or after '='. A missing, empty, blank or
 * option-looking value is an error, and so is any option name that is in neither list.
 */
#include "app/CommandLine.h"
#include <gtest/gtest.h>

using namespace vt;

TEST(CommandLine, OptionsNeedTheirValues)
{
    const QStringList withValue{QStringLiteral("data-dir"), QStringLiteral("server")};
    const QStringList flags{QStringLiteral("force")};
    struct Case { QStringList args; const char *error; const char *dataDir; bool force; };
    // An empty error marks a case that must parse. dataDir and force are compared only when ok()
    // is true, so for refused cases those columns are not checked.
    const Case cases[] = {
        {{"--data-dir", "/srv/shop", "--force"}, "", "/srv/shop", true},
        {{"--force", "--data-dir=/srv/shop"}, "", "/srv/shop", true},
        {{"passwd-name", "--data-dir", "/x", "pw"}, "", "/x", false},
        // an empty variable in a script
        {{"--force", "--data-dir"}, "选项 --data-dir 缺少取值", "", true},
        {{"--data-dir", "", "--force"}, "选项 --data-dir 缺少取值", "", true},
        {{"--data-dir", "--force"}, "选项 --data-dir 缺少取值", "", true},
        {{"--data-dir=", "--force"}, "选项 --data-dir 缺少取值", "", true},
        {{"--data-dir", "  "}, "选项 --data-dir 缺少取值", "", false},
        // a typo must not fall back to the default folder
        {{"--data_dir", "/x", "--force"}, "不认识的选项：--data_dir", "", true},
        {{"--force=yes"}, "不认识的选项：--force=yes", "", false},
    };
    for (const Case &c : cases) {
        const CommandLine l = parseCommandLine(c.args, withValue, flags);
        // The joined arguments are printed with a failure so that the failing case can be told
        // apart from the others.
        EXPECT_EQ(l.error, QString::fromUtf8(c.error)) << c.args.join(QLatin1Char(' ')).toStdString();
        if (l.ok()) {
            EXPECT_EQ(l.options.value(QStringLiteral("data-dir")), QString::fromUtf8(c.dataDir));
            EXPECT_EQ(l.flags.contains(QStringLiteral("force")), c.force);
        }
    }
    // Words outside options keep their order around an option and its value: /x is taken by
    // --data-dir, while a and b stay positional.
    EXPECT_EQ(parseCommandLine({"a", "--data-dir", "/x", "b"}, withValue, flags).positional, QStringList({"a", "b"}));
}
