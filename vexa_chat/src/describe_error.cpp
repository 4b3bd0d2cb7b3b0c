#include "vexa_chat/src/describe_error.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

QString trimmedOr(const QString& text, const QString& fallback) {
  const QString trimmed = text.trimmed();
  return trimmed.isEmpty() ? fallback : trimmed;
}

QString withOs(QString text, int osError, const QString& path) {
  if (!path.isEmpty()) text += QStringLiteral(": ") + path;
  if (osError != 0) {
    const QString osMessage = osErrorText(osError);
    if (!osMessage.isEmpty()) text += QStringLiteral(" (") + osMessage + QLatin1Char(')');
  }
  return text;
}

QString withoutPrefix(const QString& text) {
  static const QString prefix = QStringLiteral("Exception: ");
  return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

}  // namespace

QString describeError(const std::exception& error) {
  if (auto* state = dynamic_cast<const StateError*>(&error))
    return trimmedOr(state->message(), QStringLiteral("The operation failed."));
  if (auto* format = dynamic_cast<const FormatError*>(&error))
    return trimmedOr(format->message(), QStringLiteral("The data has an unexpected format."));
  if (dynamic_cast<const nlohmann::json::parse_error*>(&error))
    return trimmedOr(QString::fromUtf8(error.what()),
                     QStringLiteral("The data has an unexpected format."));
  if (auto* file = dynamic_cast<const FileSystemError*>(&error))
    return withOs(trimmedOr(file->message(), QStringLiteral("File operation failed")),
                  file->osError(), file->path());
  if (auto* start = dynamic_cast<const ProcessStartError*>(&error))
    return trimmedOr(start->message(),
                     QStringLiteral("Could not run ") + start->executable() + QLatin1Char('.'));
  if (auto* argument = dynamic_cast<const ArgumentError*>(&error))
    return trimmedOr(argument->message(), QStringLiteral("Invalid value."));
  // The standard library's argument, range and index errors.
  if (dynamic_cast<const std::invalid_argument*>(&error) ||
      dynamic_cast<const std::out_of_range*>(&error) ||
      dynamic_cast<const std::length_error*>(&error) ||
      dynamic_cast<const std::domain_error*>(&error))
    return trimmedOr(QString::fromUtf8(error.what()), QStringLiteral("Invalid value."));
  if (auto* unsupported = dynamic_cast<const UnsupportedError*>(&error))
    return trimmedOr(unsupported->message(), QStringLiteral("This is not supported."));
  // Every other failure carries the whole sentence a screen shows; its kind is for logs only.
  if (auto* failure = dynamic_cast<const Failure*>(&error))
    return failure->message().trimmed().isEmpty() ? QStringLiteral("The operation failed.")
                                                   : failure->message();
  return withoutPrefix(QString::fromUtf8(error.what()));
}

QString describeError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return describeError(caught);
  } catch (...) {
  }
  return QStringLiteral("Unknown error.");
}

}  // namespace vexa
