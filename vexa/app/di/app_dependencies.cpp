#include "vexa/app/di/app_dependencies.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <cstdio>

#include "vexa/app/di/app_lifecycle_listener.h"
#include "vexa/app/di/app_services.h"
#include "vexa/app/di/app_workspace_model.h"
#include "vexa/app/di/window_bloc_options.h"
#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/app/diagnostics/crash_reporting.h"
#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/restoration/window_archive_io.h"
#include "vexa/app/windows/agent_terminals.h"
#include "vexa/app/windows/agent_work.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/bool_notifier.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/desktop_notifier.h"
#include "vexa/core/platform/file_watcher.h"
#include "vexa/core/platform/image_clipboard.h"
#include "vexa/core/platform/open_in_apps.h"
#include "vexa/core/platform/process_spawner.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_chat/src/storage/settings_path.h"

namespace vexa {

namespace {

// Holds a service that someone else owns.
template <typename T>
std::shared_ptr<T> borrowed(T* instance) {
  return std::shared_ptr<T>(instance, [](T*) {});
}

// Work started without waiting never fails start-up; its failure goes to the error log.
QCoro::Task<void> recordFailure(QCoro::Task<void> work, QPointer<AppErrorLog> log, QString source) {
  try {
    co_await std::move(work);
  } catch (...) {
    const QString message = describeError(std::current_exception());
    if (log) log->record(source, message);
  }
}

QCoro::Task<void> awaitBool(QCoro::Task<bool> work) { co_await std::move(work); }

void startUnawaited(QCoro::Task<void> work, AppErrorLog* log, const QString& source) {
  // Dropping the task detaches it; it ends on its own.
  recordFailure(std::move(work), QPointer<AppErrorLog>(log), source);
}

}  // namespace

AppDependencies::AppDependencies(AppDependencyOptions options)
    : options_(std::move(options)), settingsFile_(options_.settingsFile.value_or(settingsFilePath())) {}

AppDependencies::~AppDependencies() = default;

QString AppDependencies::dataFolder() const { return QFileInfo(settingsFile_).absolutePath(); }

QCoro::Task<std::unique_ptr<AppDependencies>> AppDependencies::create(AppDependencyOptions options) {
  std::unique_ptr<AppDependencies> dependencies(new AppDependencies(std::move(options)));
  std::exception_ptr failure;
  try {
    co_await dependencies->build();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // What was registered so far is disposed; the build's own failure is the one start-up sees.
    try {
      co_await dependencies->close();
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  co_return dependencies;
}

// The registration order, fixed; a service not built yet keeps its place in this list and
// joins there: the error log, the process spawner, the file watcher, the lifecycle listener, the
// workspace model, the crash reporter, the git layer, the CI credentials, the window archive, the
// session and image services, the agent terminals, the desktop notifier, the agent accounts, the
// task scheduler, the updates service, the default-branch keeper, chat reviews, the review
// queue, chat message search, agent activity, the chat registry, worktree merges, remote hosts,
// this computer's remote host, flow proposals, the flow runner, the flow scheduler, chat
// orchestration, chat loops, chat review rounds, the activity inbox, turn-end stops, the
// worktree policy sweep, the agent status and worktree health indexes, worktree lists and
// setups, CI feeds, the CI controller factory, the services record, the window page factory,
// the agent bridge and the application coordinator.
QCoro::Task<void> AppDependencies::build() {
  if (!options_.errorLog || !options_.crashReports || !options_.spawner || !options_.watcher ||
      !options_.makeWorkspace) {
    throw StateError(QStringLiteral("The service container is missing a start-up service."));
  }
  AppErrorLog* errorLog = options_.errorLog;

  locator_.registerSingleton<AppErrorLog>(borrowed(errorLog));
  locator_.registerSingleton<ProcessSpawner>(options_.spawner, [](ProcessSpawner& spawner) -> QCoro::Task<void> {
    co_await spawner.close();
  });
  locator_.registerSingleton<FileWatcher>(options_.watcher, [](FileWatcher& watcher) -> QCoro::Task<void> {
    co_await watcher.close();
  });

  auto hidden = std::make_shared<BoolNotifier>(false);
  auto lifecycle = std::make_shared<AppLifecycleListener>(*hidden);
  locator_.registerSingleton<AppLifecycleListener>(
      lifecycle, [hidden](AppLifecycleListener& listener) -> QCoro::Task<void> {
        listener.dispose();
        // The flag tells nobody any more.
        hidden->disconnect();
        co_return;
      });

  auto git = std::make_shared<GitService>(options_.spawner);
  std::shared_ptr<AppWorkspaceModel> workspace = options_.makeWorkspace(*git, *hidden, settingsFile_);
  locator_.registerSingleton<AppWorkspaceModel>(workspace, [](AppWorkspaceModel& model) -> QCoro::Task<void> {
    co_await model.shutdown();
  });

  co_await workspace->load();
  if (workspace->firstLaunch()) co_await workspace->beginFirstLaunch();
  startUnawaited(workspace->scanSavedFolders(), errorLog, QStringLiteral("Saved folders"));

  CrashReports* crashReports = options_.crashReports;
  QPointer<AppWorkspaceModel> model(workspace.get());
  auto applyConsent = [crashReports, model, errorLog] {
    if (model) startUnawaited(crashReports->apply(model->crashReportsConsent()), errorLog, QStringLiteral("Crash reports"));
  };
  applyConsent();
  auto consent = std::make_shared<QMetaObject::Connection>(
      QObject::connect(workspace.get(), &AppWorkspaceModel::changed, workspace.get(), applyConsent));
  locator_.registerSingleton<CrashReports>(borrowed(crashReports), [consent](CrashReports&) -> QCoro::Task<void> {
    QObject::disconnect(*consent);
    co_return;
  });

  auto archive = std::make_shared<WindowArchive>(WindowArchive::fileFor(settingsFile_),
                                                 std::make_shared<WindowArchiveIo>(options_.storeKey));
  co_await archive->load();

  locator_.registerSingleton<GitService>(git);
  locator_.registerSingleton<WindowArchive>(archive);
  // A stand-in until terminals run in the application: it has no shells and no local runtime.
  locator_.registerSingleton<AgentTerminals>(std::make_shared<AgentTerminals>());

  // Chat notifications are on with the default settings until the workspace keeps its own; the
  // notifier is loaded before the first event can reach it.
  auto attention = std::make_shared<FreedesktopAttention>();
  locator_.registerSingleton<DesktopAttention>(attention);
  Clock& clock = options_.clock ? *options_.clock : systemClock();
  auto notifier = std::make_shared<DesktopNotifier>(
      [] { return true; }, QFileInfo(settingsFile_).absolutePath() + QStringLiteral("/notifications.secure"),
      [](const QString&) { return std::optional<NotifyProject>(); }, [] { return NotifySettings(); }, attention.get(),
      clock, options_.storeKey);
  co_await notifier->load();
  locator_.registerSingleton<DesktopNotifier>(notifier, [](DesktopNotifier& instance) -> QCoro::Task<void> {
    instance.dispose();
    co_return;
  });

  QMap<QString, QString> environment;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys()) environment.insert(name, system.value(name));
  auto openIn = std::make_shared<OpenInApps>(QStringLiteral("linux"), environment);
  startUnawaited(
      [](std::shared_ptr<OpenInApps> apps) -> QCoro::Task<void> { co_await apps->scan(); }(openIn), errorLog,
      QStringLiteral("Open in"));

  auto services = std::make_shared<AppServices>();
  services->imageClipboard = std::make_shared<ImageClipboard>();
  services->crashReports = crashReports;
  services->errorLog = errorLog;
  services->openInApps = openIn;
  services_ = services;
  locator_.registerSingleton<AppServices>(services);

  if (WindowWorkspace* pages = workspace->windowWorkspace()) {
    std::function<std::unique_ptr<WindowBloc>(WindowContext, WindowBlocOptions)> makePage =
        [pages](WindowContext context, WindowBlocOptions pageOptions) {
          return std::make_unique<WindowBloc>(*pages, std::move(context), std::move(pageOptions));
        };
    locator_.registerFactory(std::move(makePage));
  }

  CoordinatorWorkspace* windows = workspace->coordinatorWorkspace();
  if (windows && options_.makeWindow) registerCoordinator(*windows, *archive);
}

void AppDependencies::registerCoordinator(CoordinatorWorkspace& windows, WindowArchive& archive) {
  // Stand-ins until agents run in the application: no work to wait for, and the activity store is
  // ready at once.
  AgentTerminals* terminals = &locator_.get<AgentTerminals>();
  auto workChanges = std::make_shared<AgentWorkChanges>();
  locator_.registerSingleton<AgentWorkChanges>(workChanges);
  auto geometry = std::make_shared<WindowGeometryStore>();
  locator_.registerSingleton<WindowGeometryStore>(geometry);

  AppCoordinator::Collaborators c;
  c.endOfFrame = options_.endOfFrame;
  c.measureWork = [] { return AgentWork{}; };
  c.workChanges = workChanges.get();
  c.archive = &archive;
  c.shellsPresent = [terminals] { return terminals->hasShells(); };
  c.exit = options_.exit;
  c.refreshShells = []() -> QCoro::Task<void> { co_return; };
  c.workspace = &windows;
  c.terminals = terminals;
  ServiceLocator* locator = &locator_;
  c.makePage = [locator](const WindowContext& context, WindowBlocOptions pageOptions) {
    return WindowBlocPtr(locator->make<WindowBloc>(context, std::move(pageOptions)).release());
  };
  c.windowsReady.complete();
  c.makeWindow = options_.makeWindow;
  c.geometry = geometry.get();
  c.forgetGeometry = [geometry](QStringList ids) { geometry->keepOnly(ids); };
  c.clock = options_.clock;
  c.confirm = options_.confirm;
  // The exit routine closes this container from inside the coordinator's own close, so the
  // coordinator itself goes only once control is back in the event loop.
  std::shared_ptr<AppCoordinator> coordinator(new AppCoordinator(std::move(c)),
                                              [](AppCoordinator* instance) { instance->deleteLater(); });
  locator_.registerSingleton<AppCoordinator>(coordinator, [](AppCoordinator& instance) -> QCoro::Task<void> {
    co_await instance.close();
  });
}

DesktopNotifier* AppDependencies::notifier() {
  return locator_.isRegistered<DesktopNotifier>() ? &locator_.get<DesktopNotifier>() : nullptr;
}

DesktopAttention* AppDependencies::attention() {
  return locator_.isRegistered<DesktopAttention>() ? &locator_.get<DesktopAttention>() : nullptr;
}

void AppDependencies::checkGitInstalled() {
  auto& git = locator_.get<GitService>();
  startUnawaited(awaitBool(git.checkInstalled()), options_.errorLog, QStringLiteral("Git"));
}

AppCoordinator* AppDependencies::coordinator() {
  return locator_.isRegistered<AppCoordinator>() ? &locator_.get<AppCoordinator>() : nullptr;
}

QCoro::Task<void> AppDependencies::close() {
  if (closed_) co_return;
  closed_ = true;
  QList<DisposeFailure> failures = co_await locator_.reset();
  disposeFailures_ = failures;
  if (!failures.isEmpty()) std::rethrow_exception(failures.first().error);
}

QCoro::Task<int> closeForExit(AppDependencies& dependencies) {
  try {
    co_await dependencies.close();
  } catch (...) {
  }
  for (const DisposeFailure& failure : dependencies.disposeFailures()) {
    const QString line =
        QStringLiteral("Could not dispose %1: %2\n").arg(failure.type, describeError(failure.error));
    std::fputs(line.toLocal8Bit().constData(), stderr);
  }
  co_return dependencies.disposeFailures().isEmpty() ? 0 : 1;
}

}  // namespace vexa
