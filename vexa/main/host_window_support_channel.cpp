#include "vexa/main/host_window_support_channel.h"

#include <QCoroTask>

namespace vexa {

QCoro::Task<QVariant> HostWindowSupportChannel::call(QString method, QVariant argument) {
  // Without a launcher every method is one that nobody serves.
  if (!host_) throw ChannelNotImplemented(method);
  WindowSupportReply reply = host_(method, argument);
  switch (reply.kind) {
    case WindowSupportReply::Kind::success:
      co_return QVariant(reply.value);
    case WindowSupportReply::Kind::error:
      throw ChannelError(reply.code, reply.message);
    case WindowSupportReply::Kind::notImplemented:
      break;
  }
  throw ChannelNotImplemented(method);
}

}  // namespace vexa
