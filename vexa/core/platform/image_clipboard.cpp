#include "vexa/core/platform/image_clipboard.h"

#include <QCoroTask>
#include <exception>

#include "vexa/core/platform/window_support_channel.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

QString failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Failure& failure) {
    return failure.message();
  } catch (const std::exception& other) {
    return QString::fromLocal8Bit(other.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace

QCoro::Task<void> ImageClipboard::writePng(QByteArray png) const {
  std::exception_ptr error;
  try {
    if (!channel_) throw ChannelNotImplemented(QStringLiteral("copyImagePng"));
    co_await channel_->call(QStringLiteral("copyImagePng"), QVariant(png));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    throw StateError(QStringLiteral("Unable to copy image to the system clipboard: ") +
                     failureText(error));
  }
}

QCoro::Task<std::optional<QByteArray>> ImageClipboard::readPng() const {
  if (!channel_) co_return std::nullopt;
  try {
    const QVariant answer = co_await channel_->call(QStringLiteral("readImagePng"));
    // An empty answer is no image either.
    if (answer.typeId() != QMetaType::QByteArray || answer.toByteArray().isEmpty()) {
      co_return std::nullopt;
    }
    co_return answer.toByteArray();
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace vexa
