#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "testing/test_support.h"
#include "vexa/app/di/app_dependencies.h"
#include "vexa/app/di/git_workspace_model.h"
#include "vexa/app/diagnostics/app_error_log.h"
#include "vexa/app/diagnostics/crash_reporting.h"
#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/platform/isolate_file_watcher.h"
#include "vexa/core/platform/isolate_process_spawner.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

class GitWorkspaceModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    savedHome = qgetenv("HOME");
    qputenv("HOME", folder.path().toUtf8());
  }
  void TearDown() override { qputenv("HOME", savedHome); }

  AppDependencyOptions options() {
    AppDependencyOptions result;
    result.errorLog = &log;
    result.crashReports = &crashReports;
    result.settingsFile = folder.filePath("config/settings.secure");
    result.spawner = std::make_shared<IsolateProcessSpawner>();
    result.watcher = std::make_shared<IsolateFileWatcher>();
    result.storeKey = key;
    result.makeWorkspace = [this](GitService& git, BoolNotifier& hidden, const QString& settings) {
      GitWorkspace::Options workspaceOptions;
      workspaceOptions.settingsFile = settings;
      workspaceOptions.key = key;
      return std::make_shared<GitWorkspaceModel>(std::make_shared<GitWorkspace>(git, &hidden, workspaceOptions));
    };
    return result;
  }

  QTemporaryDir folder;
  QByteArray savedHome;
  std::shared_ptr<StoreKey> key = StoreKey::fixed(QByteArray(32, 'k'));
  AppErrorLog log{[](const QString& text) { return text; }};
  CrashReports crashReports{false, [] { return QCoro::Task<void>(); }, [] { return QCoro::Task<void>(); }};
};

TEST_F(GitWorkspaceModelTest, TheContainerRunsTheWorkspaceThroughItsFirstLaunchAndShutdown) {
  auto dependencies = vexa::testing::waitFor(AppDependencies::create(options()));
  auto& model = static_cast<GitWorkspaceModel&>(dependencies->workspace());

  EXPECT_TRUE(model.firstLaunch());
  EXPECT_EQ(model.workspace().settingsFile(), folder.filePath("config/settings.secure"));
  EXPECT_EQ(model.theme(), ThemePreference::dark);
  EXPECT_EQ(model.crashReportsConsent(), std::nullopt);
  // The first launch wrote the preferences beside which every store lies.
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return QFile::exists(folder.filePath("config/settings.secure")); }));
  EXPECT_EQ(dependencies->locator().get<WindowArchive>().file(), folder.filePath("config/settings.secure.windows.secure"));

  int changes = 0;
  QObject::connect(&model, &AppWorkspaceModel::changed, [&changes] { ++changes; });
  vexa::testing::waitFor(model.setTheme(ThemePreference::light));
  EXPECT_EQ(model.theme(), ThemePreference::light);
  EXPECT_GT(changes, 0);

  EXPECT_EQ(vexa::testing::waitFor(closeForExit(*dependencies)), 0);
  EXPECT_TRUE(model.workspace().shuttingDown());
}

}  // namespace
}  // namespace vexa
