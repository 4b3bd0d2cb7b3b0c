#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <utility>

namespace vexa {

// One answer of the launcher's end of the window-support channel, as the channel carries it: a
// value, an error with code and message, or "not implemented". Header-only: the launcher and the
// application module share it without sharing a library.
struct WindowSupportReply {
  enum class Kind { success, error, notImplemented };

  Kind kind = Kind::notImplemented;
  QVariant value;
  QString code;
  QString message;

  static WindowSupportReply success(QVariant value = {}) {
    return {Kind::success, std::move(value), {}, {}};
  }
  static WindowSupportReply error(QString code, QString message) {
    return {Kind::error, {}, std::move(code), std::move(message)};
  }
  static WindowSupportReply notImplemented() { return {}; }
};

// The launcher's method handler: answers one call (method name, one argument value) on the
// launcher's main thread, exactly once and before it returns.
using WindowSupportHost =
    std::function<WindowSupportReply(const QString& method, const QVariant& argument)>;

}  // namespace vexa
