#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

namespace vexa {

class AppCoordinator;
class SystemAppearanceWatcher;
class WindowContent;
class WindowSession;
struct AppServices;

// Turns the coordinator's windows into native windows with content: each new session's window
// gets the application's services (with a Markdown window opener) and a WindowContent filling it.
// A window's content goes with its native window when the coordinator closes it.
class DesktopWindows : public QObject {
  Q_OBJECT

 public:
  DesktopWindows(AppCoordinator& coordinator, std::shared_ptr<const AppServices> services,
                 QObject* parent = nullptr);
  ~DesktopWindows() override;

  // What the desktop says about appearance, shared by every window.
  SystemAppearanceWatcher& appearance() const { return *appearance_; }
  // The content of a listed session's window; null for a window without one.
  WindowContent* contentOf(WindowSession* session) const;

 private:
  void rebuild();

  QPointer<AppCoordinator> coordinator_;
  std::shared_ptr<const AppServices> services_;
  std::unique_ptr<SystemAppearanceWatcher> appearance_;
  QHash<WindowSession*, QPointer<WindowContent>> contents_;
};

}  // namespace vexa
