#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/di/service_locator.h"
#include "vexa/app/windows/native_window_port.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class DesktopAttention;
class DesktopNotifier;

class AppCoordinator;
class AppErrorLog;
class Clock;
class CoordinatorWorkspace;
class WindowArchive;
class AppWorkspaceModel;
class BoolNotifier;
class CrashReports;
class FileWatcher;
class GitService;
class ProcessSpawner;
class StoreKey;
struct AppServices;

// What start-up hands the container.
struct AppDependencyOptions {
  // Completes after the next frame has been drawn.
  std::function<QCoro::Task<void>()> endOfFrame;
  // From start-up, which keeps them; the container only registers them.
  CrashReports* crashReports = nullptr;
  AppErrorLog* errorLog = nullptr;
  // Closes every service and ends the application; the coordinator calls it when the last window
  // has closed.
  std::function<QCoro::Task<void>()> exit;
  // None: the default settings file.
  std::optional<QString> settingsFile;
  std::shared_ptr<ProcessSpawner> spawner;
  std::shared_ptr<FileWatcher> watcher;
  // Makes the workspace model over the git layer, the window-hidden flag and the settings file.
  std::function<std::shared_ptr<AppWorkspaceModel>(GitService&, BoolNotifier&, const QString& settingsFile)>
      makeWorkspace;
  // The stores' key; none: the process's.
  std::shared_ptr<StoreKey> storeKey;
  // Makes the top-level window of a window session; none: the container makes no coordinator.
  NativeWindowMaker makeWindow;
  // A plain yes-or-no question to the user.
  std::function<QCoro::Task<bool>(QString)> confirm;
  // Timers of the coordinator; none: the system clock.
  Clock* clock = nullptr;
};

// The service container of one run: builds every long-lived service in one fixed order, loads
// what must be read before the first window opens and disposes everything in the reverse order.
// Screens never use it: they reach the services through AppServices.
class AppDependencies {
 public:
  ~AppDependencies();

  // Fails with the first failure of a step, after disposing what was registered.
  static QCoro::Task<std::unique_ptr<AppDependencies>> create(AppDependencyOptions options);

  // Disposes every service once, highest registration first; later calls return at once. Every
  // dispose step runs even after one failed; then close fails with the first failure.
  QCoro::Task<void> close();
  bool closed() const { return closed_; }
  // The dispose steps that failed, in order.
  const QList<DisposeFailure>& disposeFailures() const { return disposeFailures_; }

  AppWorkspaceModel& workspace() { return locator_.get<AppWorkspaceModel>(); }
  const std::shared_ptr<const AppServices>& services() const { return services_; }
  ServiceLocator& locator() { return locator_; }
  const QString& settingsFile() const { return settingsFile_; }
  // The folder that holds the settings file: every store of the run lies in it.
  QString dataFolder() const;
  const std::function<QCoro::Task<void>()>& endOfFrame() const { return options_.endOfFrame; }
  // Asks whether git runs (the answer shows as the git service's missing notice), without waiting:
  // start-up calls it once the first window is open, where it no longer competes with the reads.
  void checkGitInstalled();
  // The application coordinator; null when no window maker was given.
  AppCoordinator* coordinator();
  // The desktop notifier and the desktop's side of it (clicks arrive there); null before the build.
  DesktopNotifier* notifier();
  DesktopAttention* attention();

 private:
  explicit AppDependencies(AppDependencyOptions options);
  QCoro::Task<void> build();
  void registerCoordinator(CoordinatorWorkspace& windows, WindowArchive& archive);

  AppDependencyOptions options_;
  QString settingsFile_;
  ServiceLocator locator_;
  std::shared_ptr<const AppServices> services_;
  bool closed_ = false;
  QList<DisposeFailure> disposeFailures_;
};

// Closes the container for the process's exit and answers the exit code: 0 when every service
// was disposed, 1 when a dispose step failed (each failure is written to standard error).
QCoro::Task<int> closeForExit(AppDependencies& dependencies);

}  // namespace vexa
