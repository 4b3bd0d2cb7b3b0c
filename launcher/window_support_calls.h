#pragma once

#include <QString>
#include <QVariant>

#include "vexa/main/window_support_host.h"

namespace vexa {

// The launcher's end of "dev.vexa/window_support": answers "processesUsingFile" and "trashItem"
// (argument: an absolute path), "copyImagePng" and "readImagePng" (the system clipboard), and
// every other method not implemented. Runs on the main thread, to completion.
WindowSupportReply handleWindowSupportCall(const QString& method, const QVariant& argument);

// The call's argument as an absolute POSIX path with repeated and trailing "/" removed, or an
// empty string when it is not a string, holds no valid text, holds a NUL or is not absolute.
QString readAbsolutePathArgument(const QVariant& argument);

}  // namespace vexa
