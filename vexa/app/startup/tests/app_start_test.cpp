#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/app/di/app_dependencies.h"
#include "vexa/app/di/git_workspace_model.h"
#include "vexa/app/startup/app_start.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/git_service.h"
#include "vexa/features/repository/presentation/repository_page.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

// One user's machine: a home, a settings file in its own folder, and repositories made by git init.
class AppStartTest : public ::testing::Test {
 protected:
  // The application module installs the page before it starts; so do these runs.
  static void SetUpTestSuite() { installRepositoryPage(); }

  QString repository(const QString& name) {
    const QString folder = root.filePath(QStringLiteral("repos/") + name);
    QDir().mkpath(folder);
    vexa::testing::makeGitRepository(folder);
    return QFileInfo(folder).canonicalFilePath();
  }

  std::unique_ptr<AppStart> start(QStringList arguments) {
    auto run = std::make_unique<AppStart>(std::move(arguments), [this](int code) { exitCodes << code; });
    run->useStoreKey(std::make_shared<StoreKey>());
    vexa::testing::waitFor(run->main());
    return run;
  }

  static QString title(WindowSession* window) {
    NativeWindow* native = window->native().window();
    return native ? native->windowTitle() : QString();
  }

  static GitWorkspace& workspaceOf(AppStart& run) {
    return static_cast<GitWorkspaceModel&>(run.dependencies()->workspace()).workspace();
  }

  QTemporaryDir root;
  QString dataFolder = root.filePath(QStringLiteral("data"));
  vexa::testing::ScopedEnv home{"HOME", root.filePath(QStringLiteral("home"))};
  vexa::testing::ScopedEnv config{"XDG_CONFIG_HOME", root.filePath(QStringLiteral("home/config"))};
  vexa::testing::ScopedEnv settings{"VEXA_SETTINGS", root.filePath(QStringLiteral("data/settings.secure"))};
  vexa::testing::ScopedEnv noRepository{"VEXA_REPOSITORY", QByteArray()};
  QList<int> exitCodes;
};

TEST_F(AppStartTest, TheCommandLineRepositoryWinsAndItsWindowCarriesTheWorkspaceAndFolder) {
  const QString chosen = repository(QStringLiteral("chosen"));
  vexa::testing::ScopedEnv other{"VEXA_REPOSITORY", repository(QStringLiteral("other"))};
  QDir().mkpath(root.filePath(QStringLiteral("home")));

  auto run = start({chosen});

  AppCoordinator* coordinator = run->coordinator();
  ASSERT_NE(coordinator, nullptr);
  ASSERT_EQ(coordinator->windows().size(), 1);
  WindowSession* window = coordinator->windows().first();
  EXPECT_EQ(window->context().path, chosen);
  EXPECT_TRUE(run->firstWindowReady());
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return title(window) == QStringLiteral("Personal · vexa · chosen"); }))
      << title(window).toStdString();
  // The window shows the repository page, whose header names the branch.
  RepositoryPage* page = window->native().window()->findChild<RepositoryPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(vexa::testing::waitUntil([&] {
    QWidget* header = page->findChild<QWidget*>(QStringLiteral("repository-header"));
    if (!header) return false;
    for (QLabel* label : header->findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("main")) return true;
    }
    return false;
  }));

  // Quit as a termination signal asks it: windows are saved, then every service closes.
  run->requestQuit();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return !exitCodes.isEmpty(); }));
  EXPECT_EQ(exitCodes, QList<int>{0});
  EXPECT_FALSE(run->firstWindowReady());
  // Every store of the run lies beside the settings file; nothing went to the user's folders.
  EXPECT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("/settings.secure")));
  EXPECT_TRUE(QFileInfo::exists(dataFolder + QStringLiteral("/settings.secure.windows.secure")));
  EXPECT_TRUE(QDir(root.filePath(QStringLiteral("home"))).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

TEST_F(AppStartTest, AFolderThatIsNoRepositoryOpensTheHomeWindowWithTheReason) {
  const QString plain = root.filePath(QStringLiteral("plain"));
  QDir().mkpath(plain);

  auto run = start({plain});

  ASSERT_EQ(run->coordinator()->windows().size(), 1);
  WindowSession* window = run->coordinator()->windows().first();
  EXPECT_FALSE(window->context().path.has_value());
  const std::optional<QString> notice = workspaceOf(*run).notice();
  ASSERT_TRUE(notice.has_value());
  EXPECT_EQ(*notice, QStringLiteral("Could not open ") + plain + QStringLiteral(": ") + plain +
                        QStringLiteral(" is not a Git repository."));
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return title(window) == QStringLiteral("Personal · vexa"); }))
      << title(window).toStdString();

  // Closing the last window ends the run.
  run->coordinator()->closeSession(window);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return !exitCodes.isEmpty(); }));
  EXPECT_EQ(exitCodes, QList<int>{0});
  EXPECT_TRUE(run->dependencies()->closed());
}

TEST_F(AppStartTest, ReopenIsIgnoredUntilTheFirstWindowIsOpen) {
  AppStart early({}, [this](int code) { exitCodes << code; });
  early.useStoreKey(std::make_shared<StoreKey>());
  EXPECT_EQ(vexa::testing::waitFor(early.handleWindowSupportCall(QStringLiteral("reopen"), {})), std::nullopt);
  EXPECT_EQ(early.coordinator(), nullptr);

  vexa::testing::waitFor(early.main());
  // No argument and nothing saved: the workspace's home window.
  ASSERT_EQ(early.coordinator()->windows().size(), 1);
  EXPECT_FALSE(early.coordinator()->windows().first()->context().path.has_value());
  EXPECT_THROW(vexa::testing::waitFor(early.handleWindowSupportCall(QStringLiteral("command"), QVariant(3))),
               ArgumentError);
  vexa::testing::waitFor(early.exit());
  EXPECT_EQ(exitCodes, QList<int>{0});
}

// The real program: opened on a repository, ended by SIGTERM as a session manager ends it, started
// again without an argument, its window comes back.
TEST_F(AppStartTest, TheLastWindowComesBackAfterTheProgramWasTerminated) {
  const QString project = repository(QStringLiteral("project"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/config")));
  environment.insert(QStringLiteral("VEXA_SETTINGS"), root.filePath(QStringLiteral("data/settings.secure")));
  environment.remove(QStringLiteral("VEXA_REPOSITORY"));
  QProcess program;
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {project});
  ASSERT_TRUE(program.waitForStarted());
  const QString archive = dataFolder + QStringLiteral("/settings.secure.windows.secure");
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return QFileInfo::exists(archive); }))
      << program.readAllStandardError().toStdString();
  ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

  auto run = start({});
  ASSERT_EQ(run->coordinator()->windows().size(), 1);
  EXPECT_EQ(run->coordinator()->windows().first()->context().path, project);
  vexa::testing::waitFor(run->exit());
  EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files, QDir::Name),
            QStringList({"settings.secure", "settings.secure.windows.secure", "store.key", "store.key.lock",
                         "vexa.lock"}));
}

}  // namespace
}  // namespace vexa
