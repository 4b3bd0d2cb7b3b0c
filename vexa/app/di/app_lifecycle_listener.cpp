#include "vexa/app/di/app_lifecycle_listener.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "vexa/app/workspace/bool_notifier.h"

namespace vexa {

AppLifecycleListener::AppLifecycleListener(BoolNotifier& hidden, QObject* parent)
    : QObject(parent), hidden_(hidden) {
  // A console run (tests of the core) has no application state to follow.
  if (qGuiApp) {
    connection_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { recompute(); });
    // Qt on X11 never reports the application hidden: the windows' own states tell it.
    qGuiApp->installEventFilter(this);
  }
  recompute();
}

AppLifecycleListener::~AppLifecycleListener() { dispose(); }

void AppLifecycleListener::dispose() {
  disposed_ = true;
  disconnect(connection_);
  if (qGuiApp) qGuiApp->removeEventFilter(this);
}

bool AppLifecycleListener::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::PlatformSurface:
      if (watched->isWindowType() && !recomputing_ && !disposed_) {
        // Once the event has been handled, so the window's state is its new one.
        recomputing_ = true;
        QTimer::singleShot(0, this, [this] {
          recomputing_ = false;
          if (!disposed_) recompute();
        });
      }
      break;
    default:
      break;
  }
  return false;
}

void AppLifecycleListener::recompute() {
  if (!qGuiApp) return;
  const Qt::ApplicationState state = QGuiApplication::applicationState();
  bool anyWindow = false;
  bool anyShown = false;
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    const Qt::WindowType type = window->type();
    if (type != Qt::Window && type != Qt::Dialog) continue;
    // A window that was never shown is not one the user has hidden.
    if (!window->handle()) continue;
    anyWindow = true;
    const bool minimised = window->windowStates() & Qt::WindowMinimized;
    if (window->isVisible() && !minimised && window->isExposed()) anyShown = true;
  }
  // Every window minimised or unmapped hides the application as well.
  hidden_.setValue(state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended || (anyWindow && !anyShown));
}

}  // namespace vexa
