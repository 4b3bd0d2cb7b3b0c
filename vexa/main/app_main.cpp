#include "vexa/main/app_main.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <memory>

#include "vexa/app/windows/quit_request.h"
#include "vexa/main/host_window_support_channel.h"

namespace {

// What the module keeps for the run; released when the event loop has ended, while the Qt
// application still exists (widgets must not outlive it).
struct AppModule {
  QStringList arguments;
  std::unique_ptr<vexa::WindowSupportChannel> channel;
  std::unique_ptr<QMainWindow> window;
};

}  // namespace

int vexaAppMain(const QStringList& arguments, vexa::WindowSupportHost host) {
  if (!QCoreApplication::instance()) return 1;
  auto* module = new AppModule;
  module->arguments = arguments;
  module->channel = std::make_unique<vexa::HostWindowSupportChannel>(std::move(host));
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                   [module] { delete module; });

  module->window = std::make_unique<QMainWindow>();
  module->window->setWindowTitle(QStringLiteral("Vexa"));
  module->window->resize(1200, 800);
  module->window->show();
  return 0;
}

void vexaRequestQuit() { vexa::requestApplicationQuit(); }
