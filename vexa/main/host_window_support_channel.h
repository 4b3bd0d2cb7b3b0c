#pragma once

#include "vexa/core/platform/window_support_channel.h"
#include "vexa/main/window_support_host.h"

namespace vexa {

// The application's end of the window-support channel when the launcher runs in the same process:
// every call goes straight to the launcher's handler, and its answer becomes the channel's (an
// error reply fails with ChannelError, "not implemented" with ChannelNotImplemented).
class HostWindowSupportChannel : public WindowSupportChannel {
 public:
  explicit HostWindowSupportChannel(WindowSupportHost host) : host_(std::move(host)) {}

  QCoro::Task<QVariant> call(QString method, QVariant argument = {}) override;

 private:
  WindowSupportHost host_;
};

}  // namespace vexa
