#pragma once

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/theme/theme_choices.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class AppCoordinator;
class AppDependencies;
class AppErrorLog;
class BlocLog;
class CrashReportClient;
class CrashReports;
class DesktopWindows;
class FileWatcher;
class GitWorkspace;
class ProcessSpawner;
class SingleInstance;
class StoreKey;
class WindowSession;

// One run of the application: builds the services in their fixed order, opens the first window
// and ends the run. Lives on the UI thread from the launcher's call until the event loop ends.
class AppStart : public QObject {
  Q_OBJECT

 public:
  // `endLoop` ends the event loop with the exit code; by default the application's.
  explicit AppStart(QStringList arguments, std::function<void(int)> endLoop = {}, QObject* parent = nullptr);
  ~AppStart() override;

  // The stores' key; by default the process's. Several runs in one process (tests) each need their
  // own, read from their own settings folder.
  void useStoreKey(std::shared_ptr<StoreKey> key) { storeKey_ = std::move(key); }

  // Builds everything and opens the first window; fails when the services cannot be built or the
  // first window step failed.
  QCoro::Task<void> main();
  // Closes every service, then ends the event loop: 0 when all of them closed, 1 otherwise or
  // when the run `failed`.
  QCoro::Task<void> exit(bool failed = false);
  // The application's end of the window-support channel: calls from the host. Answers the
  // quit question's boolean, or none.
  QCoro::Task<std::optional<bool>> handleWindowSupportCall(QString method, QVariant argument);
  // A quit asked from outside the windows (a termination signal, the session manager).
  void requestQuit();
  // Ends the run without asking: saves the windows where it can, then exits; 1 when they were not
  // saved.
  void terminate();

  // Another copy of the application asked for a repository (a null path: to reopen).
  void openRequested(const QString& path);

  bool firstWindowReady() const { return firstWindowReady_; }
  AppDependencies* dependencies() const { return dependencies_.get(); }
  AppCoordinator* coordinator() const { return coordinator_; }

 private:
  // The repository the command line names (its first argument, else VEXA_REPOSITORY), if any.
  std::optional<QString> commandLineTarget() const;
  QCoro::Task<void> openFirstWindow();
  // Opens a repository's window, or the home window with the reason it did not open.
  QCoro::Task<WindowSession*> openTarget(QString target);
  QCoro::Task<void> serveRequest(QString path);
  // A clicked desktop notification: opens the folder its target names and brings its window up.
  void openNotice(const QString& token);
  QCoro::Task<void> endNow();
  void syncAppearance();
  // Waits until the services have closed, starting that when nobody did.
  void finishClosing();

  QStringList arguments_;
  std::function<void(int)> endLoop_;
  std::shared_ptr<StoreKey> storeKey_;
  std::unique_ptr<AppErrorLog> errorLog_;
  std::unique_ptr<BlocLog> blocLog_;
  std::unique_ptr<SingleInstance> instance_;
  QStringList waitingRequests_;
  std::unique_ptr<CrashReportClient> crashClient_;
  std::unique_ptr<CrashReports> crashReports_;
  std::shared_ptr<ProcessSpawner> spawner_;
  std::shared_ptr<FileWatcher> watcher_;
  std::unique_ptr<AppDependencies> dependencies_;
  // The container owns it.
  GitWorkspace* workspace_ = nullptr;
  AppCoordinator* coordinator_ = nullptr;
  std::unique_ptr<DesktopWindows> desktop_;
  std::optional<ThemePreference> syncedTheme_;
  bool firstWindowReady_ = false;
  bool quitRequested_ = false;
  bool terminateRequested_ = false;
  bool exiting_ = false;
  bool closed_ = false;
};

}  // namespace vexa
