#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/windows/window_context.h"

class QCloseEvent;

namespace vexa {

// The platform's store of window positions: told the window's view id, its page's key and the
// window id when a window is saved, and which windows to keep. This build keeps none: windows
// open with the window system's default size and position.
class WindowGeometryStore {
 public:
  virtual ~WindowGeometryStore() = default;
  virtual void saveGeometry(quint64 viewId, const QString& contextKey, const QString& windowId) {}
  // Forgets every stored position but those of the window ids.
  virtual void keepOnly(const QStringList& windowIds) {}
};

// The top-level widget behind one application window. A close request from the window system is
// handed to the owner, which decides whether the window may close.
class NativeWindow : public QWidget {
  Q_OBJECT

 public:
  explicit NativeWindow(std::function<void()> closeRequested);
  // Each window's view has its own id for the whole run.
  quint64 viewId() const { return viewId_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void()> closeRequested_;
  quint64 viewId_;
};

// One application window as the coordinator holds it: the page whose title it shows, the window
// id it is saved under and its top-level widget.
class NativeWindowPort {
 public:
  // Makes the window with the context's label as its title. `callback` runs at once when the user
  // asks to close the window, and after the current event when the window has been destroyed.
  NativeWindowPort(WindowContext context, std::function<void()> callback);
  virtual ~NativeWindowPort();
  NativeWindowPort(const NativeWindowPort&) = delete;
  NativeWindowPort& operator=(const NativeWindowPort&) = delete;

  WindowContext context;
  // None for Markdown viewer windows.
  std::optional<QString> windowId;

  // Null once destroyed.
  NativeWindow* window() const { return window_; }
  virtual bool destroyed() const { return !window_; }
  quint64 viewId() const { return viewId_; }
  void setTitle(const QString& title);
  virtual void activate();
  virtual void destroy();
  virtual void dispose();
  // Hands the window's position to the store; nothing for a destroyed or unsaved window.
  virtual void saveGeometryForWindow(WindowGeometryStore& store) const;

 protected:
  // A window without a top-level widget, for stand-ins of the window system.
  explicit NativeWindowPort(WindowContext context_) : context(std::move(context_)) {}

 private:
  QPointer<NativeWindow> window_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  quint64 viewId_ = 0;
};

// Makes the native window for a context; the callback runs when the user asks to close it or it
// was destroyed.
using NativeWindowMaker =
    std::function<std::unique_ptr<NativeWindowPort>(const WindowContext&, std::function<void()>)>;

}  // namespace vexa
