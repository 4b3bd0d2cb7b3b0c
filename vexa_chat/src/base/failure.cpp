#include "vexa_chat/src/base/failure.h"

#include <cerrno>
#include <cstring>

namespace vexa {

Failure::Failure(QString message) : message_(std::move(message)) {}

QString Failure::toString() const { return kind() + QStringLiteral(": ") + message_; }

const char* Failure::what() const noexcept {
  if (what_.empty()) what_ = toString().toStdString();
  return what_.c_str();
}

FileSystemError::FileSystemError(QString message, QString path, int osError)
    : Failure(std::move(message)), path_(std::move(path)), osError_(osError) {}

QString FileSystemError::toString() const {
  QString text = kind() + QStringLiteral(": ") + message();
  if (!path_.isEmpty()) text += QStringLiteral(", path = '") + path_ + QLatin1Char('\'');
  if (osError_ != 0) {
    text += QStringLiteral(" (OS Error: ") + osErrorText(osError_) +
            QStringLiteral(", errno = ") + QString::number(osError_) + QLatin1Char(')');
  }
  return text;
}

ArgumentError::ArgumentError(QString message, QString name, QString value)
    : Failure(std::move(message)), name_(std::move(name)), value_(std::move(value)) {}

ProcessStartError::ProcessStartError(QString message, QString executable, int osError)
    : Failure(std::move(message)), executable_(std::move(executable)), osError_(osError) {}

ChannelError::ChannelError(QString code, QString message)
    : Failure(std::move(message)), code_(std::move(code)) {}

QString ChannelError::toString() const {
  return kind() + QStringLiteral("(") + code_ + QStringLiteral(", ") + message() +
         QStringLiteral(")");
}

QString osErrorText(int osError) { return QString::fromLocal8Bit(std::strerror(osError)); }

void throwFileSystemError(const QString& message, const QString& path) {
  const int error = errno;
  throw FileSystemError(message, path, error);
}

}  // namespace vexa
