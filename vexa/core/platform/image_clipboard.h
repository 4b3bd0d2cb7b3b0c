#pragma once

#include <QByteArray>
#include <optional>

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class WindowSupportChannel;

// PNG images on the system clipboard, reached through the launcher's window-support channel.
// Without a channel (no launcher serves one) it behaves as a launcher that serves neither method.
class ImageClipboard {
 public:
  explicit ImageClipboard(WindowSupportChannel* channel = nullptr) : channel_(channel) {}

  // Puts the image on the clipboard. Any failure becomes StateError "Unable to copy image to the
  // system clipboard: " followed by the failure's text.
  QCoro::Task<void> writePng(QByteArray png) const;
  // The clipboard's image as PNG bytes; absent when there is none or on any failure.
  QCoro::Task<std::optional<QByteArray>> readPng() const;

 private:
  WindowSupportChannel* channel_;
};

}  // namespace vexa
