#pragma once
#include <QString>

namespace vt {

// The version the package was built as ("1.0.0").
QString programVersion();

// Answers --help/-h and --version before anything else starts (no display or data folder
// is needed for them). Returns true and sets *rc when one of them was given.
bool answerInfoOption(int argc, char **argv, const char *program, const QString &usage, int *rc);

} // namespace vt
