#pragma once

#include <QString>
#include <exception>

namespace vexa {

// The one sentence a screen shows for a failure. Panels, dialogs, toasts and the error log show
// this unchanged; nothing else turns a failure into user-facing text.
QString describeError(const std::exception& error);
// For a catch (...): the same, and a fixed sentence for what is not a std::exception.
QString describeError(const std::exception_ptr& error);

}  // namespace vexa
