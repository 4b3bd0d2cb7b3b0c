#include "vexa/app/windows/desktop_windows.h"

#include <QCoroTask>
#include <QVBoxLayout>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/native_windows.h"
#include "vexa/app/windows/window_session.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/theme/system_appearance.h"

namespace vexa {

namespace {

// Opens the request in a separate window on the home page of the requesting window's workspace.
QCoro::Task<void> openViewer(QPointer<AppCoordinator> coordinator, WindowSession* session,
                             MarkdownWindowRequest request) {
  if (!coordinator || !coordinator->windows().contains(session)) {
    throw StateError(QStringLiteral("The window that asked for the viewer has closed."));
  }
  WindowContext home{session->context().workspaceId, {}, {}};
  co_await coordinator->open(std::move(home), std::move(request), true);
}

MarkdownWindowOpener openerFor(QPointer<AppCoordinator> coordinator, WindowSession* session) {
  return MarkdownWindowOpener{session->id(), [coordinator, session](MarkdownWindowRequest request) {
                                return openViewer(coordinator, session, std::move(request));
                              }};
}

}  // namespace

DesktopWindows::DesktopWindows(AppCoordinator& coordinator, std::shared_ptr<const AppServices> services,
                               QObject* parent)
    : QObject(parent),
      coordinator_(&coordinator),
      services_(std::move(services)),
      appearance_(std::make_unique<SystemAppearanceWatcher>()) {
  connect(&coordinator, &AppCoordinator::changed, this, &DesktopWindows::rebuild);
  rebuild();
}

DesktopWindows::~DesktopWindows() = default;

WindowContent* DesktopWindows::contentOf(WindowSession* session) const { return contents_.value(session); }

void DesktopWindows::rebuild() {
  if (!coordinator_) return;
  const QList<WindowSession*>& windows = coordinator_->windows();
  contents_.removeIf([&windows](const auto& entry) { return !entry.value() || !windows.contains(entry.key()); });
  for (WindowSession* session : windows) {
    if (contents_.contains(session)) continue;
    QWidget* window = session->native().window();
    if (!window) continue;
    AppServicesScope::install(window, services_, openerFor(coordinator_, session));
    auto* content = new WindowContent(*session, *coordinator_, appearance_.get(), window);
    auto* layout = window->layout();
    if (!layout) {
      layout = new QVBoxLayout(window);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(content);
    contents_.insert(session, content);
  }
}

}  // namespace vexa
