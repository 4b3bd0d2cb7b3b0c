#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/windows/window_context.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The top-level window behind a window session, as the coordinator drives it.
class NativeWindowPort {
 public:
  virtual ~NativeWindowPort() = default;
  virtual void setWindowId(std::optional<QString> id) = 0;
  virtual void activate() = 0;
  virtual void destroy() = 0;
  virtual void dispose() = 0;
  virtual bool destroyed() const = 0;
  // Hands the window's geometry to the platform store.
  virtual QCoro::Task<void> saveGeometry() = 0;
};

// Makes the native window for a context; the callback runs when the user asks to close it or it
// was destroyed.
using NativeWindowMaker =
    std::function<std::unique_ptr<NativeWindowPort>(const WindowContext&, std::function<void()>)>;

}  // namespace vexa
