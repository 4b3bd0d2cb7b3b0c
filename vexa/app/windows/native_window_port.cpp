#include "vexa/app/windows/native_window_port.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QTimer>

#include "vexa/app/windows/native_windows.h"

namespace vexa {

namespace {
quint64 nextViewId = 1;
}

NativeWindow::NativeWindow(std::function<void()> closeRequested)
    : QWidget(nullptr, Qt::Window), closeRequested_(std::move(closeRequested)), viewId_(nextViewId++) {}

void NativeWindow::closeEvent(QCloseEvent* event) {
  // The owner closes the window itself once it may.
  event->ignore();
  if (closeRequested_) closeRequested_();
}

NativeWindowPort::NativeWindowPort(WindowContext context_, std::function<void()> callback)
    : context(std::move(context_)) {
  auto* window = new NativeWindow(callback);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowTitle(context.label());
  // The window system places the window; the size is ours until the user changes it.
  window->resize(1200, 800);
  viewId_ = window->viewId();
  window_ = window;
  // A window that goes away tells the owner after the window system's own handling has returned;
  // not once the port itself is gone.
  std::weak_ptr<bool> alive = alive_;
  QObject::connect(window, &QObject::destroyed, [callback, alive] {
    QTimer::singleShot(0, [callback, alive] {
      if (callback && !alive.expired()) callback();
    });
  });
  window->show();
  window->update();
}

NativeWindowPort::~NativeWindowPort() { dispose(); }

void NativeWindowPort::setTitle(const QString& title) {
  if (window_) window_->setWindowTitle(title);
}

void NativeWindowPort::activate() {
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
}

void NativeWindowPort::destroy() {
  if (!window_) return;
  delete window_.data();
}

void NativeWindowPort::dispose() { destroy(); }

void NativeWindowPort::saveGeometryForWindow(WindowGeometryStore& store) const {
  if (!window_ || !windowId) return;
  nativeSave(store, viewId_, context.key(), *windowId);
}

}  // namespace vexa
