#include "vexa/app/startup/app_start.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "vexa/app/di/app_dependencies.h"
#include "vexa/app/di/git_workspace_model.h"
#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/app/diagnostics/bloc_log.h"
#include "vexa/app/diagnostics/crash_report_client.h"
#include "vexa/app/diagnostics/crash_reporting.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/desktop_windows.h"
#include "vexa/app/windows/quit_request.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/platform/isolate_file_watcher.h"
#include "vexa/core/platform/isolate_process_spawner.h"
#include "vexa_chat/src/describe_error.h"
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
}

AppStart::~AppStart() {
  setQuitRequestHandler({});
  desktop_.reset();
  dependencies_.reset();
  // The coordinator and its windows go once control is back in the event loop; that loop has
  // ended, so they go now, while the application still exists.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (VXBlocObserver::current() == blocLog_.get()) VXBlocObserver::install(nullptr);
}

QCoro::Task<void> AppStart::main() {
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
  QPointer<AppStart> self(this);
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
  setQuitRequestHandler([self] {
    if (self) self->requestQuit();
  });

  if (!settingsFile) coordinator_->forgetMissingGeometry();

  connect(&model, &AppWorkspaceModel::changed, this, &AppStart::syncAppearance);
  syncAppearance();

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
  if (quitRequested_) requestQuit();
}

QCoro::Task<void> AppStart::openFirstWindow() {
  std::optional<QString> target;
  if (!arguments_.isEmpty()) {
    target = arguments_.first();
  } else if (!qEnvironmentVariableIsEmpty("VEXA_REPOSITORY")) {
    target = qEnvironmentVariable("VEXA_REPOSITORY");
  }
  if (!target) {
    co_await coordinator_->openStartWindow();
    co_return;
  }
  const QString workspaceId = workspace_->fallbackWorkspaceId();
  std::exception_ptr failure;
  try {
    WorkspaceRepositoryModel* repository = co_await workspace_->open(*target, workspaceId);
    const QString path = repository->repository().path;
    // Bound first: g++ 12 destroys a braced temporary inside co_await twice.
    WindowContext page{workspaceId, path, {}};
    co_await coordinator_->open(std::move(page));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  workspace_->setNotice(QStringLiteral("Could not open ") + *target + QStringLiteral(": ") + describeError(failure));
  WindowContext home{workspaceId, {}, {}};
  co_await coordinator_->open(std::move(home));
}

void AppStart::syncAppearance() {
  if (!dependencies_ || dependencies_->closed()) return;
  // Windows follow the preference themselves; the desktop has no application-wide scheme to set.
  const ThemePreference theme = dependencies_->workspace().theme();
  if (syncedTheme_ != theme) syncedTheme_ = theme;
}

QCoro::Task<void> AppStart::exit() {
  if (exiting_) co_return;
  exiting_ = true;
  firstWindowReady_ = false;
  setQuitRequestHandler({});
  int code = 0;
  if (dependencies_) code = co_await closeForExit(*dependencies_);
  coordinator_ = nullptr;
  workspace_ = nullptr;
  endLoop_(code);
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
  }
  co_return std::nullopt;
}

}  // namespace vexa
