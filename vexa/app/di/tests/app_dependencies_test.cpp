#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "testing/test_support.h"
#include "vexa/app/di/app_dependencies.h"
#include "vexa/app/di/app_services.h"
#include "vexa/app/di/app_workspace_model.h"
#include "vexa/app/di/service_locator.h"
#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/app/diagnostics/crash_reporting.h"
#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/windows/window_workspace.h"
#include "vexa/app/workspace/bool_notifier.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/isolate_file_watcher.h"
#include "vexa/core/platform/isolate_process_spawner.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_chat/src/storage/store_key.h"
#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {
namespace {

// ---- the locator ---------------------------------------------------------------------------

struct Named {
  QString name;
};
struct First : Named {};
struct Second : Named {};
struct Third : Named {};
struct Fourth : Named {};
struct NeverMade : Named {};
struct Made : Named {};
struct Built {
  int value = 0;
};

template <typename T>
ServiceLocator::Dispose<T> recordInto(QStringList& order, bool fail = false) {
  return [&order, fail](T& service) -> QCoro::Task<void> {
    order << service.name;
    if (fail) throw StateError(service.name + QStringLiteral(" would not stop."));
    co_return;
  };
}

TEST(ServiceLocatorTest, DisposesInReverseOrderAndRunsEveryStepWhenOneFails) {
  QStringList order;
  ServiceLocator locator;
  locator.registerSingleton(std::make_shared<First>(First{{"first"}}), recordInto<First>(order));
  locator.registerSingleton(std::make_shared<Second>(Second{{"second"}}), recordInto<Second>(order, true));
  locator.registerLazySingleton<NeverMade>([] { return std::make_shared<NeverMade>(NeverMade{{"never"}}); },
                                           recordInto<NeverMade>(order));
  locator.registerLazySingleton<Made>([] { return std::make_shared<Made>(Made{{"made"}}); }, recordInto<Made>(order));
  locator.registerSingleton(std::make_shared<Third>(Third{{"third"}}), recordInto<Third>(order, true));
  locator.registerFactory<Built>([] { return std::make_unique<Built>(); });
  locator.registerSingleton(std::make_shared<Fourth>(Fourth{{"fourth"}}), recordInto<Fourth>(order));

  EXPECT_EQ(locator.get<Made>().name, "made");
  EXPECT_EQ(locator.registeredTypes(),
            QStringList({"First", "Second", "NeverMade", "Made", "Third", "Built", "Fourth"}));

  const QList<DisposeFailure> failures = vexa::testing::waitFor(locator.reset());

  // The never-made lazy singleton and the factory have nothing to dispose.
  EXPECT_EQ(order, QStringList({"fourth", "third", "made", "second", "first"}));
  ASSERT_EQ(failures.size(), 2);
  EXPECT_EQ(failures[0].type, "Third");
  EXPECT_EQ(describeError(failures[0].error), "third would not stop.");
  EXPECT_EQ(failures[1].type, "Second");
  EXPECT_FALSE(locator.isRegistered<First>());
}

TEST(ServiceLocatorTest, LooksUpByType) {
  ServiceLocator locator;
  int made = 0;
  locator.registerLazySingleton<Made>([&made] {
    ++made;
    return std::make_shared<Made>();
  });
  std::function<std::unique_ptr<Built>(int, int)> sum = [](int a, int b) {
    return std::make_unique<Built>(Built{a + b});
  };
  locator.registerFactory(sum);

  EXPECT_EQ(&locator.get<Made>(), &locator.get<Made>());
  EXPECT_EQ(made, 1);
  auto one = locator.make<Built>(2, 3);
  auto two = locator.make<Built>(2, 3);
  EXPECT_EQ(one->value, 5);
  EXPECT_NE(one.get(), two.get());

  EXPECT_THROW(locator.get<First>(), StateError);
  EXPECT_THROW(locator.get<Built>(), StateError);
  EXPECT_THROW(locator.registerLazySingleton<Made>([] { return std::make_shared<Made>(); }), StateError);
}

// A state container is closed at reset, whatever dispose step was registered for it.
TEST(ServiceLocatorTest, StateContainersAreClosed) {
  bool stepRan = false;
  auto bloc = std::make_shared<AppErrorLog>([](const QString& text) { return text; });
  ServiceLocator locator;
  locator.registerSingleton<AppErrorLog>(bloc, [&stepRan](AppErrorLog&) -> QCoro::Task<void> {
    stepRan = true;
    co_return;
  });
  vexa::testing::waitFor(locator.reset());
  EXPECT_TRUE(bloc->isClosed());
  EXPECT_FALSE(stepRan);
}

// ---- the container -------------------------------------------------------------------------

// Records what the container asks of the workspace model and what else has been disposed when
// it is shut down.
class FakeWorkspace : public AppWorkspaceModel {
 public:
  struct Script {
    bool firstLaunch = false;
    bool failLoad = false;
    bool failShutdown = false;
  };
  FakeWorkspace(Script script, QStringList& calls) : script_(script), calls_(calls) {}

  QCoro::Task<void> load() override {
    calls_ << "load";
    if (script_.failLoad) throw FormatError(QStringLiteral("The preferences could not be read."));
    co_return;
  }
  bool firstLaunch() const override { return script_.firstLaunch; }
  QCoro::Task<void> beginFirstLaunch() override {
    calls_ << "beginFirstLaunch";
    co_return;
  }
  QCoro::Task<void> scanSavedFolders() override {
    calls_ << "scanSavedFolders";
    co_return;
  }
  std::optional<bool> crashReportsConsent() const override { return false; }
  ThemePreference theme() const override { return ThemePreference::system; }
  QCoro::Task<void> setTheme(ThemePreference) override { co_return; }
  QCoro::Task<void> shutdown() override {
    calls_ << "shutdown";
    if (script_.failShutdown) throw StateError(QStringLiteral("The preferences could not be saved."));
    co_return;
  }

 private:
  Script script_;
  QStringList& calls_;
};

// A real spawner and watcher that note when they are closed.
class NotingSpawner : public IsolateProcessSpawner {
 public:
  NotingSpawner(QStringList& calls, AppErrorLog& log) : calls_(calls), log_(log) {}
  OneShot<> close() override {
    calls_ << (log_.isClosed() ? "spawner after log" : "spawner");
    return IsolateProcessSpawner::close();
  }

 private:
  QStringList& calls_;
  AppErrorLog& log_;
};

class NotingWatcher : public IsolateFileWatcher {
 public:
  explicit NotingWatcher(QStringList& calls) : calls_(calls) {}
  OneShot<> close() override {
    calls_ << "watcher";
    return IsolateFileWatcher::close();
  }

 private:
  QStringList& calls_;
};

class AppDependenciesTest : public ::testing::Test {
 protected:
  AppDependencyOptions options(FakeWorkspace::Script script = {}) {
    AppDependencyOptions result;
    result.errorLog = &log;
    result.crashReports = &crashReports;
    result.settingsFile = folder.filePath("settings.secure");
    result.spawner = std::make_shared<NotingSpawner>(calls, log);
    result.watcher = std::make_shared<NotingWatcher>(calls);
    result.storeKey = StoreKey::fixed(QByteArray(32, 'k'));
    result.makeWorkspace = [this, script](GitService&, BoolNotifier& hidden, const QString& settings) {
      calls << "workspace on " + QDir(folder.path()).relativeFilePath(settings);
      hiddenFlag = &hidden;
      return std::make_shared<FakeWorkspace>(script, calls);
    };
    return result;
  }

  QTemporaryDir folder;
  QStringList calls;
  AppErrorLog log{[](const QString& text) { return text; }};
  CrashReports crashReports{false, [] { return QCoro::Task<void>(); }, [] { return QCoro::Task<void>(); }};
  BoolNotifier* hiddenFlag = nullptr;
};

TEST_F(AppDependenciesTest, BuildsInOrderAndDisposesInReverse) {
  auto dependencies = vexa::testing::waitFor(AppDependencies::create(options({.firstLaunch = true})));

  EXPECT_EQ(dependencies->locator().registeredTypes(),
            QStringList({"AppErrorLog", "ProcessSpawner", "FileWatcher", "AppLifecycleListener", "AppWorkspaceModel",
                         "CrashReports", "GitService", "WindowArchive", "AgentTerminals", "DesktopAttention",
                         "DesktopNotifier", "AppServices"}));
  EXPECT_EQ(calls, QStringList({"workspace on settings.secure", "load", "beginFirstLaunch", "scanSavedFolders"}));
  EXPECT_EQ(dependencies->dataFolder(), QDir(folder.path()).absolutePath());
  EXPECT_EQ(dependencies->locator().get<WindowArchive>().file(), folder.filePath("settings.secure.windows.secure"));
  EXPECT_FALSE(dependencies->locator().get<WindowArchive>().unreadable());
  EXPECT_EQ(dependencies->services()->errorLog, &log);
  EXPECT_EQ(dependencies->services()->crashReports, &crashReports);
  EXPECT_NE(dependencies->services()->openInApps, nullptr);
  ASSERT_NE(dependencies->notifier(), nullptr);
  // No notification was posted, so no notifications store was written.
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("notifications.secure")));
  ASSERT_NE(hiddenFlag, nullptr);
  // The offscreen application is active.
  EXPECT_FALSE(hiddenFlag->value());

  calls.clear();
  EXPECT_EQ(vexa::testing::waitFor(closeForExit(*dependencies)), 0);
  EXPECT_EQ(calls, QStringList({"shutdown", "watcher", "spawner"}));
  EXPECT_TRUE(log.isClosed());
  EXPECT_TRUE(dependencies->closed());

  // A second close disposes nothing.
  calls.clear();
  vexa::testing::waitFor(dependencies->close());
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AppDependenciesTest, AFailingDisposeStepStopsNothingAndMakesTheExitCodeAFailure) {
  auto dependencies = vexa::testing::waitFor(AppDependencies::create(options({.failShutdown = true})));
  calls.clear();

  EXPECT_EQ(vexa::testing::waitFor(closeForExit(*dependencies)), 1);
  // Everything registered below the workspace model is still disposed, the error log last.
  EXPECT_EQ(calls, QStringList({"shutdown", "watcher", "spawner"}));
  EXPECT_TRUE(log.isClosed());
  ASSERT_EQ(dependencies->disposeFailures().size(), 1);
  EXPECT_EQ(dependencies->disposeFailures()[0].type, "AppWorkspaceModel");
  EXPECT_EQ(describeError(dependencies->disposeFailures()[0].error), "The preferences could not be saved.");

  // The container stays closed.
  calls.clear();
  vexa::testing::waitFor(dependencies->close());
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AppDependenciesTest, CloseFailsWithTheFirstDisposeFailure) {
  auto dependencies = vexa::testing::waitFor(AppDependencies::create(options({.failShutdown = true})));
  try {
    vexa::testing::waitFor(dependencies->close());
    FAIL() << "close succeeded";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "The preferences could not be saved.");
  }
  EXPECT_TRUE(log.isClosed());
}

TEST_F(AppDependenciesTest, AFailedBuildDisposesWhatWasRegisteredAndPassesTheFailureOn) {
  try {
    vexa::testing::waitFor(AppDependencies::create(options({.failLoad = true})));
    FAIL() << "create succeeded";
  } catch (const FormatError& error) {
    EXPECT_EQ(error.message(), "The preferences could not be read.");
  }
  EXPECT_EQ(calls, QStringList({"workspace on settings.secure", "load", "shutdown", "watcher", "spawner"}));
  EXPECT_TRUE(log.isClosed());
}

// Window pages are made per lookup once the workspace model offers what pages read.
class PagedWorkspace : public FakeWorkspace {
 public:
  class Pages : public WindowWorkspace {
   public:
    WindowRepositoryModel* openModel(const QString&) const override { return nullptr; }
    std::optional<ProjectProfile> projectForPath(const std::optional<QString>&) const override {
      return std::nullopt;
    }
    ChangesView changesView() const override { return ChangesView{}; }
  };
  using FakeWorkspace::FakeWorkspace;
  WindowWorkspace* windowWorkspace() override { return &pages_; }

 private:
  Pages pages_;
};

TEST_F(AppDependenciesTest, WindowPagesAreMadePerLookup) {
  AppDependencyOptions withPages = options();
  withPages.makeWorkspace = [this](GitService&, BoolNotifier&, const QString&) {
    return std::make_shared<PagedWorkspace>(FakeWorkspace::Script{}, calls);
  };
  auto dependencies = vexa::testing::waitFor(AppDependencies::create(std::move(withPages)));
  EXPECT_EQ(dependencies->locator().registeredTypes().last(), "WindowBloc");

  WindowContext context;
  context.workspaceId = QStringLiteral("default");
  VXBlocPtr<WindowBloc> first(
      dependencies->locator().make<WindowBloc, WindowContext, WindowBlocOptions>(context, {}).release());
  VXBlocPtr<WindowBloc> second(
      dependencies->locator().make<WindowBloc, WindowContext, WindowBlocOptions>(context, {}).release());
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(first->context(), context);
  vexa::testing::waitFor(dependencies->close());
}

}  // namespace
}  // namespace vexa
