#include "vexa/core/platform/window_support_channel.h"

namespace vexa {

ChannelNotImplemented::ChannelNotImplemented(const QString& method)
    : Failure(QStringLiteral("No implementation found for method ") + method +
              QStringLiteral(" on channel ") + QLatin1String(kWindowSupportChannelName)),
      method_(method) {}

}  // namespace vexa
