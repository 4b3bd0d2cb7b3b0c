#include "vexa/app/startup/app_start.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QCoroTask>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "vexa/app/workspace/default_branch_keeper.h"
#include "vexa/app/di/app_dependencies.h"
#include "vexa/app/di/git_workspace_model.h"
#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/app/diagnostics/bloc_log.h"
#include "vexa/app/diagnostics/crash_report_client.h"
#include "vexa/app/diagnostics/crash_reporting.h"
#include "vexa/app/startup/single_instance.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/desktop_windows.h"
#include "vexa/app/windows/quit_request.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/platform/desktop_notifier.h"
#include "vexa/core/platform/file_drops.h"
#include "vexa/core/platform/isolate_file_watcher.h"
#include "vexa/core/platform/isolate_process_spawner.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_chat/src/storage/settings_path.h"
#include "vexa_ui/src/markdown/markdown_files.h"
#include "vexa_ui/src/state/vx_bloc.h"
#include "vexa_ui/src/theme/system_appearance.h"
#include "vexa_ui/src/widgets/app_logo.h"
#include "vexa_ui/src/widgets/motion_preference.h"

namespace vexa {

namespace {

// Completes once the events queued now, the window system's paints among them, have been handled.
QCoro::Task<void> nextFrame() {
  OneShot<> drawn;
  QTimer::singleShot(0, [drawn]() mutable { drawn.complete(); });
  co_await drawn;
}

QCoro::Task<bool> askYesNo(QString question) {
  OneShot<bool> answer;
  auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Vexa"), question,
                              QMessageBox::Yes | QMessageBox::No);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(QMessageBox::No);
  QObject::connect(box, &QMessageBox::finished, [answer](int result) mutable {
    answer.complete(result == QMessageBox::Yes);
  });
  box->open();
  const bool agreed = co_await answer;
  co_return agreed;
}

QString errorLogText(const QString& text) {
  return CrashReporting::scrub(text, CrashReporting::homeFolder());
}

}  // namespace

AppStart::AppStart(QStringList arguments, std::function<void(int)> endLoop, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), endLoop_(std::move(endLoop)) {
  if (!endLoop_) endLoop_ = [](int code) { QCoreApplication::exit(code); };
  // Requests that arrive before the event loop runs or while start-up is under way wait for the
  // first window: ending a loop that does not run yet would lose them.
  QPointer<AppStart> self(this);
  setQuitRequestHandler([self] {
    if (self) self->requestQuit();
  });
  setTerminateHandler([self] {
    if (self) self->terminate();
  });
}

AppStart::~AppStart() {
  setQuitRequestHandler({});
  setTerminateHandler({});
  finishClosing();
  desktop_.reset();
  dependencies_.reset();
  // The coordinator and its windows go once control is back in the event loop; that loop has
  // ended, so they go now, while the application still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (VXBlocObserver::current() == blocLog_.get()) VXBlocObserver::install(nullptr);
}

void AppStart::finishClosing() {
  if (!dependencies_ || closed_ || !QCoreApplication::instance()) return;
  // The loop ended before the services had closed: they close now, so that no coroutine of theirs
  // resumes into a container that is gone.
  if (!exiting_) exit();
  while (!closed_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QCoro::Task<void> AppStart::main() {
  QPointer<AppStart> self(this);
  errorLog_ = std::make_unique<AppErrorLog>(&errorLogText);
  blocLog_ = std::make_unique<BlocLog>(*errorLog_, BlocLog::configured());
  VXBlocObserver::install(blocLog_.get());

  try {
    co_await AppLogo::load();
  } catch (...) {
    // The logo is simply missing.
  }

  std::optional<QString> settingsFile;
  if (qEnvironmentVariableIsSet("VEXA_SETTINGS")) settingsFile = qEnvironmentVariable("VEXA_SETTINGS");

  // One copy serves a settings folder: a later one hands its repository over and ends.
  instance_ = std::make_unique<SingleInstance>(QFileInfo(settingsFile.value_or(settingsFilePath())).absolutePath());
  if (!instance_->claim()) {
    std::optional<QString> target = commandLineTarget();
    if (target) target = QDir::cleanPath(QDir::current().absoluteFilePath(*target));
    co_await instance_->send(target, systemClock());
    co_await exit();
    co_return;
  }
  connect(instance_.get(), &SingleInstance::requested, this, &AppStart::openRequested);

  spawner_ = std::make_shared<IsolateProcessSpawner>();
  watcher_ = std::make_shared<IsolateFileWatcher>();
  crashClient_ = std::make_unique<CrashReportClient>();
  CrashReportClient* client = crashClient_.get();
  crashReports_ = std::make_unique<CrashReports>(
      isReleaseBuild(),
      [client]() -> QCoro::Task<void> {
        CrashClientOptions options;
        CrashReporting::configureOptions(options);
        co_await client->start(std::move(options));
      },
      [client]() -> QCoro::Task<void> { co_await client->close(); });

  AppDependencyOptions options;
  options.endOfFrame = &nextFrame;
  options.crashReports = crashReports_.get();
  options.errorLog = errorLog_.get();
  options.exit = [self]() -> QCoro::Task<void> {
    if (self) co_await self->exit();
  };
  options.settingsFile = settingsFile;
  options.spawner = spawner_;
  options.watcher = watcher_;
  options.storeKey = storeKey_;
  std::shared_ptr<StoreKey> key = storeKey_;
  options.makeWorkspace = [key](GitService& git, BoolNotifier& hidden, const QString& settings) {
    GitWorkspace::Options workspaceOptions;
    workspaceOptions.settingsFile = settings;
    workspaceOptions.key = key;
    return std::make_shared<GitWorkspaceModel>(std::make_shared<GitWorkspace>(git, &hidden, workspaceOptions));
  };
  options.makeWindow = [](const WindowContext& context, std::function<void()> callback) {
    return std::make_unique<NativeWindowPort>(context, std::move(callback));
  };
  options.confirm = &askYesNo;
  dependencies_ = co_await AppDependencies::create(std::move(options));

  AppWorkspaceModel& model = dependencies_->workspace();
  if (auto* gitModel = qobject_cast<GitWorkspaceModel*>(&model)) workspace_ = &gitModel->workspace();
  coordinator_ = dependencies_->coordinator();
  if (!coordinator_ || !workspace_) throw StateError(QStringLiteral("The application has no window coordinator."));

  if (!settingsFile) coordinator_->forgetMissingGeometry();

  connect(&model, &AppWorkspaceModel::changed, this, &AppStart::syncAppearance);
  syncAppearance();

  if (DesktopAttention* attention = dependencies_->attention()) {
    connect(attention, &DesktopAttention::clicked, this, &AppStart::openNotice);
  }

  desktop_ = std::make_unique<DesktopWindows>(*coordinator_, dependencies_->services());
  SystemAppearanceWatcher& appearance = desktop_->appearance();
  MotionPreference::instance().setAnimationsDisabled(appearance.current().reducedMotion);
  connect(&appearance, &SystemAppearanceWatcher::changed, this, [](SystemAppearance next) {
    MotionPreference::instance().setAnimationsDisabled(next.reducedMotion);
  });

  std::exception_ptr failure;
  try {
    co_await openFirstWindow();
  } catch (...) {
    failure = std::current_exception();
  }
  firstWindowReady_ = !exiting_;
  if (failure) std::rethrow_exception(failure);
  dependencies_->checkGitInstalled();
  if (firstWindowReady_) workspace_->defaultBranchKeeper().start();
  // Remembered preview tabs come back once per run, after the first window.
  if (firstWindowReady_) co_await workspace_->previewWindows().restore();
  for (const QString& path : std::exchange(waitingRequests_, {})) openRequested(path);
  if (terminateRequested_) {
    terminate();
  } else if (quitRequested_) {
    requestQuit();
  }
}

std::optional<QString> AppStart::commandLineTarget() const {
  if (!arguments_.isEmpty()) return arguments_.first();
  if (!qEnvironmentVariableIsEmpty("VEXA_REPOSITORY")) return qEnvironmentVariable("VEXA_REPOSITORY");
  return std::nullopt;
}

QCoro::Task<void> AppStart::openFirstWindow() {
  const std::optional<QString> target = commandLineTarget();
  if (!target) {
    co_await coordinator_->openStartWindow();
    co_return;
  }
  co_await openTarget(*target);
}

QCoro::Task<WindowSession*> AppStart::openTarget(QString target) {
  const QString workspaceId = workspace_->fallbackWorkspaceId();
  // A text file opens in the Markdown and code viewer, in a window of its own.
  const QFileInfo file(target);
  bool text = false;
  if (file.isFile()) {
    text = isTextPath(target);
    if (!text) text = co_await looksLikeTextFile(target);
  }
  if (text) {
    WindowContext home{workspaceId, {}, {}};
    MarkdownWindowRequest request;
    request.path = file.absoluteFilePath();
    WindowSession* viewer = co_await coordinator_->open(std::move(home), std::move(request), true);
    co_return viewer;
  }
  std::exception_ptr failure;
  try {
    WorkspaceRepositoryModel* repository = co_await workspace_->open(target, workspaceId);
    const QString path = repository->repository().path;
    // Bound first: g++ 12 destroys a braced temporary inside co_await twice.
    WindowContext page{workspaceId, path, {}};
    WindowSession* opened = co_await coordinator_->open(std::move(page));
    co_return opened;
  } catch (...) {
    failure = std::current_exception();
  }
  workspace_->setNotice(QStringLiteral("Could not open ") + target + QStringLiteral(": ") + describeError(failure));
  WindowContext home{workspaceId, {}, {}};
  WindowSession* opened = co_await coordinator_->open(std::move(home));
  co_return opened;
}

void AppStart::openRequested(const QString& path) {
  if (exiting_) return;
  if (!firstWindowReady_) {
    waitingRequests_.append(path);
    return;
  }
  serveRequest(path);
}

QCoro::Task<void> AppStart::serveRequest(QString path) {
  QPointer<AppStart> self(this);
  try {
    WindowSession* shown = nullptr;
    if (path.isNull()) {
      // As the desktop's reopen: the start window when none is open, else the last one raised.
      if (coordinator_->windows().isEmpty() && !coordinator_->restoring()) {
        shown = co_await coordinator_->openStartWindow();
      } else if (!coordinator_->windows().isEmpty()) {
        shown = coordinator_->windows().last();
      }
    } else {
      shown = co_await openTarget(path);
    }
    if (self && !exiting_ && shown && coordinator_ && coordinator_->windows().contains(shown)) shown->native().activate();
  } catch (...) {
    if (self && errorLog_) errorLog_->record(QStringLiteral("Start-up"), describeError(std::current_exception()));
  }
}

void AppStart::openNotice(const QString& token) {
  DesktopNotifier* notifier = dependencies_ ? dependencies_->notifier() : nullptr;
  if (!notifier) return;
  const std::optional<QString> target = notifier->targetOf(token);
  const std::optional<NotifyTarget> parsed = target ? NotifyTarget::parse(*target) : std::nullopt;
  // The chat area is not there yet: the chat's folder opens in its window.
  if (parsed && !parsed->folder.isEmpty()) openRequested(parsed->folder);
}

void AppStart::syncAppearance() {
  if (!dependencies_ || dependencies_->closed()) return;
  // Windows follow the preference themselves; the desktop has no application-wide scheme to set.
  const ThemePreference theme = dependencies_->workspace().theme();
  if (syncedTheme_ != theme) syncedTheme_ = theme;
}

QCoro::Task<void> AppStart::exit(bool failed) {
  if (exiting_) co_return;
  exiting_ = true;
  firstWindowReady_ = false;
  setQuitRequestHandler({});
  setTerminateHandler({});
  int code = failed ? 1 : 0;
  if (dependencies_) {
    const int closing = co_await closeForExit(*dependencies_);
    if (closing != 0) code = closing;
  }
  coordinator_ = nullptr;
  workspace_ = nullptr;
  closed_ = true;
  endLoop_(code);
}

void AppStart::terminate() {
  if (exiting_) return;
  if (!coordinator_ || !firstWindowReady_) {
    terminateRequested_ = true;
    return;
  }
  endNow();
}

QCoro::Task<void> AppStart::endNow() {
  const bool saved = co_await coordinator_->saveForExit();
  co_await exit(!saved);
}

void AppStart::requestQuit() {
  if (exiting_) return;
  if (!coordinator_ || !firstWindowReady_) {
    // Start-up is still under way: the quit follows once the first window is there.
    quitRequested_ = true;
    return;
  }
  coordinator_->requestQuit();
}

QCoro::Task<std::optional<bool>> AppStart::handleWindowSupportCall(QString method, QVariant argument) {
  if (method == QLatin1String("requestQuit")) {
    if (!coordinator_ || exiting_) co_return std::optional<bool>(false);
    const bool mayQuit = co_await coordinator_->prepareQuit();
    co_return std::optional<bool>(mayQuit);
  }
  if (method == QLatin1String("holdUpdate")) {
    if (coordinator_ && !exiting_) {
      OneShot<> hold = coordinator_->holdUpdate();
      co_await hold;
    }
    co_return std::nullopt;
  }
  if (method == QLatin1String("reopen")) {
    if (firstWindowReady_ && coordinator_ && coordinator_->windows().isEmpty() && !coordinator_->restoring()) {
      co_await coordinator_->openStartWindow();
    }
    co_return std::nullopt;
  }
  if (method == QLatin1String("drop") || method == QLatin1String("dragOver") || method == QLatin1String("command")) {
    // The host's drops and native commands name a view; no view of this build takes them yet, but a
    // malformed call still fails the way the channel's callers expect.
    const QVariantMap map = argument.toMap();
    const bool isMap = argument.typeId() == QMetaType::QVariantMap;
    const QVariant viewId = map.value(QStringLiteral("viewId"));
    const bool integerView = viewId.typeId() == QMetaType::Int || viewId.typeId() == QMetaType::LongLong ||
                             viewId.typeId() == QMetaType::UInt || viewId.typeId() == QMetaType::ULongLong;
    const bool actionText =
        method != QLatin1String("command") || map.value(QStringLiteral("action")).typeId() == QMetaType::QString;
    if (!isMap || !integerView || !actionText) {
      throw ArgumentError(QStringLiteral("Invalid arguments for ") + method);
    }
    const int view = viewId.toInt();
    if (method == QLatin1String("drop")) {
      FileDrop drop;
      for (const QVariant& item : map.value(QStringLiteral("paths")).toList()) {
        if (item.typeId() == QMetaType::QString) drop.paths.append(item.toString());
      }
      const QVariant png = map.value(QStringLiteral("png"));
      if (png.typeId() == QMetaType::QByteArray) drop.png = png.toByteArray();
      drop.viewId = view;
      FileDrops::instance().dropped(drop, FileDrops::pointOf(map.value(QStringLiteral("at"))));
    } else if (method == QLatin1String("dragOver")) {
      const QVariant over = map.value(QStringLiteral("over"));
      FileDrops::instance().dragged(view, over.typeId() == QMetaType::Bool && over.toBool(),
                                    FileDrops::pointOf(map.value(QStringLiteral("at"))));
    }
  }
  co_return std::nullopt;
}

}  // namespace vexa
