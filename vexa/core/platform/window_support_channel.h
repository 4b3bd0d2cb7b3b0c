#pragma once

#include <QString>
#include <QVariant>

#include "vexa_chat/src/base/failure.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The one method channel between the application and the launcher that hosts it.
inline constexpr auto kWindowSupportChannelName = "dev.vexa/window_support";

// The other end does not serve the method called.
class ChannelNotImplemented : public Failure {
 public:
  explicit ChannelNotImplemented(const QString& method);
  const QString& method() const { return method_; }
  QString kind() const override { return QStringLiteral("MissingPluginException"); }

 private:
  QString method_;
};

// The application's end of the window-support channel: calls a method of the launcher with one
// argument value (null, bool, integer, string, bytes, list or string-keyed map) and gives the
// launcher's answer. An error reply fails with ChannelError {code, message}; a method the launcher
// does not serve fails with ChannelNotImplemented.
class WindowSupportChannel {
 public:
  virtual ~WindowSupportChannel() = default;
  virtual QCoro::Task<QVariant> call(QString method, QVariant argument = {}) = 0;
};

}  // namespace vexa
