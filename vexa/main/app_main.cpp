#include "vexa/main/app_main.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/quit_request.h"
#include "vexa/app/startup/app_start.h"
#include "vexa/features/accounts/presentation/accounts_page.h"
#include "vexa/features/markdown_viewer/presentation/markdown_viewer_dialog.h"
#include "vexa/features/repository/presentation/repository_page.h"
#include "vexa/main/host_window_support_channel.h"
#include "vexa_chat/src/describe_error.h"

namespace {

// What the module keeps for the run; released when the event loop has ended, while the Qt
// application still exists (widgets must not outlive it).
struct AppModule {
  std::unique_ptr<vexa::WindowSupportChannel> channel;
  std::unique_ptr<vexa::AppStart> start;
};

// A run that could not start ends: no process stays alive without a window.
QCoro::Task<void> run(QPointer<vexa::AppStart> start) {
  std::exception_ptr failure;
  try {
    co_await start->main();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !start) co_return;
  const QString line = QStringLiteral("Vexa could not start: ") + vexa::describeError(failure) + QLatin1Char('\n');
  std::fputs(line.toLocal8Bit().constData(), stderr);
  vexa::AppCoordinator* coordinator = start->coordinator();
  if (coordinator && !coordinator->windows().isEmpty()) co_return;
  co_await start->exit(true);
}

}  // namespace

int vexaAppMain(const QStringList& arguments, vexa::WindowSupportHost host) {
  if (!QCoreApplication::instance()) return 1;
  // Quitting is the coordinator's alone: the loop must not end while the services are closing.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  vexa::installRepositoryPage();
  vexa::installAccountsPage();
  vexa::installMarkdownViewerWindows();
  auto* module = new AppModule;
  module->channel = std::make_unique<vexa::HostWindowSupportChannel>(std::move(host));
  module->start = std::make_unique<vexa::AppStart>(arguments);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [module] { delete module; });
  // Started from the event loop, so an early end can end the loop.
  QPointer<vexa::AppStart> start(module->start.get());
  QTimer::singleShot(0, [start] {
    if (start) run(start);
  });
  return 0;
}

void vexaRequestQuit() { vexa::requestApplicationQuit(); }

void vexaTerminate() { vexa::terminateApplication(); }
