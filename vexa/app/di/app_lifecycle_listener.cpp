#include "vexa/app/di/app_lifecycle_listener.h"

#include <QGuiApplication>

#include "vexa/app/workspace/bool_notifier.h"

namespace vexa {

AppLifecycleListener::AppLifecycleListener(BoolNotifier& hidden, QObject* parent)
    : QObject(parent), hidden_(hidden) {
  // A console run (tests of the core) has no application state to follow.
  if (qGuiApp) {
    connection_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { recompute(); });
  }
  recompute();
}

AppLifecycleListener::~AppLifecycleListener() { dispose(); }

void AppLifecycleListener::dispose() {
  disposed_ = true;
  disconnect(connection_);
}

void AppLifecycleListener::recompute() {
  if (!qGuiApp) return;
  const Qt::ApplicationState state = QGuiApplication::applicationState();
  hidden_.setValue(state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended);
}

}  // namespace vexa
