#include "vexa/core/platform/keep_awake.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

Q_LOGGING_CATEGORY(keepAwakeLog, "vexa.keepawake")

constexpr int kLogindTimeoutMs = 10'000;

StateError refused() { return StateError(QStringLiteral("Cannot change the idle sleep request.")); }

bool meansNoLogind(QDBusError::ErrorType type) {
  switch (type) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<int> LogindIdleSleepRequest::hold() {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep:idle") << QStringLiteral("vexa")
       << QStringLiteral("Serving remote devices") << QStringLiteral("block");
  // Blocking without a nested event loop: nothing else may run in the middle of set().
  const QDBusMessage reply = bus.call(call, QDBus::Block, kLogindTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    if (meansNoLogind(QDBusError(reply).type())) return std::nullopt;
    qCWarning(keepAwakeLog) << "logind refused the inhibitor:" << reply.errorMessage();
    throw refused();
  }
  const QList<QVariant> values = reply.arguments();
  if (values.size() != 1 || !values.first().canConvert<QDBusUnixFileDescriptor>()) throw refused();
  const auto descriptor = values.first().value<QDBusUnixFileDescriptor>();
  if (!descriptor.isValid()) throw refused();
  // Our own close-on-exec copy: children must never keep the lock alive after it is released.
  const int handle = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
  if (handle < 0) throw refused();
  return handle;
}

void LogindIdleSleepRequest::release(int handle) {
  // Linux frees the descriptor even when close reports EINTR; only a bad handle is a failure.
  if (::close(handle) != 0 && errno == EBADF) throw refused();
}

KeepAwake::KeepAwake(std::unique_ptr<IdleSleepRequest> request) : request_(std::move(request)) {}

KeepAwake::~KeepAwake() { set(false); }

void KeepAwake::set(bool on) {
  if (on == held_.has_value()) return;
  try {
    if (on) {
      held_ = request_->hold();
    } else {
      request_->release(*held_);
      held_.reset();
    }
  } catch (const std::exception& error) {
    qCWarning(keepAwakeLog) << "keep-awake change failed:" << error.what();
  }
}

}  // namespace vexa
