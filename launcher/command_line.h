#pragma once

#include <QStringList>

namespace vexa {

// The command line as the application receives it: one string per argument after the program
// path, in order. An argument that is not valid UTF-8 stays in its place as an empty string, so
// positions never shift.
QStringList commandLineArgumentsUtf8(int argc, const char* const* argv);

}  // namespace vexa
