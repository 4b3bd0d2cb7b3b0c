#include "git_workspace_test_support.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;

namespace {
const QString kReadNotice = QStringLiteral("Could not read preferences. The existing file will be preserved: ");
}

using PreferencesStore = WorkspaceFixture;

TEST_F(PreferencesStore, FirstLaunchWritesOnlyAfterBeginning) {
  EXPECT_EQ(GitWorkspace::defaultSettings(), settings);
  auto& workspace = loaded();
  EXPECT_TRUE(workspace.firstLaunch());
  EXPECT_FALSE(workspace.readOnly());
  EXPECT_EQ(workspace.settings().workspaces.size(), 3);
  EXPECT_FALSE(QFile::exists(settings));

  vexa::testing::waitFor(workspace.beginFirstLaunch());
  ASSERT_TRUE(QFile::exists(settings));
  EXPECT_FALSE(QDir(QFileInfo(settings).absolutePath() + "/ci-tokens").exists());

  auto& again = loaded();
  EXPECT_FALSE(again.firstLaunch());
  ASSERT_EQ(again.settings().workspaces.size(), 1);
  EXPECT_EQ(again.settings().workspaces[0].id, "default");
  EXPECT_EQ(again.settings().lastWorkspaceId, "default");
  EXPECT_TRUE(again.settings().gettingStarted);
}

TEST_F(PreferencesStore, SettersSurviveAReloadAndKeepUnknownOwnersKeys) {
  Json document = PreferencesDocument().toJson();
  document["stackLinks"] = Json::parse(R"([{"repository":"/repo/.git","branch":"feature","parent":"main"}])");
  document["sessionLabels"] = Json::parse(R"({"claude:1":{"label":"Mine"}})");
  writeDocument(document);

  auto& workspace = loaded();
  ASSERT_FALSE(workspace.readOnly()) << workspace.notice().value_or("").toStdString();
  vexa::testing::waitFor(workspace.setDiffSplit(true));
  vexa::testing::waitFor(workspace.setOrchestratorWorkers(7));
  vexa::testing::waitFor(workspace.setTheme(ThemePreference::light));
  vexa::testing::waitFor(workspace.setChatPermissionMode(ChatPermissionMode::plan));
  vexa::testing::waitFor(workspace.rememberFolder(root + "/code", {root + "/code/a/.git"}));
  Allowance allowance{"agentWrites", "Agent changes", AllowanceScope::everywhere, "", true,
                      WallTime(std::chrono::seconds(1'700'000'000)), std::nullopt};
  vexa::testing::waitFor(workspace.answerAllowance(allowance));

  auto& fresh = loaded();
  EXPECT_EQ(fresh.settings(), workspace.settings());
  EXPECT_TRUE(fresh.settings().diffSplit);
  EXPECT_EQ(fresh.settings().orchestratorWorkers, 7);
  EXPECT_EQ(fresh.settings().theme, "light");
  EXPECT_EQ(fresh.settings().chatPermissionMode, ChatPermissionMode::plan);
  ASSERT_EQ(fresh.settings().savedFolders.size(), 1);
  EXPECT_EQ(fresh.allowances().items(), QList<Allowance>{allowance});
  const Json written = fresh.preferences();
  EXPECT_EQ(written["stackLinks"], document["stackLinks"]);
  EXPECT_EQ(written["sessionLabels"], document["sessionLabels"]);
}

TEST_F(PreferencesStore, FailedWriteLeavesMemoryAndFileAndSetsTheNotice) {
  auto& workspace = loaded();
  vexa::testing::waitFor(workspace.beginFirstLaunch());
  const QByteArray before = fileBytes();
  int notified = 0;
  QObject::connect(&workspace, &GitWorkspace::workspaceChanged, [&] { ++notified; });

  workspace.failNext = 1;
  EXPECT_THROW(vexa::testing::waitFor(workspace.setDiffSplit(true)), FileSystemError);
  EXPECT_FALSE(workspace.settings().diffSplit);
  ASSERT_TRUE(workspace.notice());
  EXPECT_TRUE(workspace.notice()->startsWith("Could not save preferences: No space left on device"))
      << workspace.notice()->toStdString();
  EXPECT_EQ(fileBytes(), before);

  vexa::testing::waitFor(workspace.setChatNotifications(true));
  EXPECT_EQ(workspace.notice(), std::nullopt);
  EXPECT_TRUE(workspace.settings().chatNotifications);
  EXPECT_GE(notified, 2);  // the notice came and went
}

TEST_F(PreferencesStore, LaterVersionOpensReadOnlyAndIsNeverWritten) {
  Json document = PreferencesDocument().toJson();
  document["schemaVersion"] = 3;
  writeDocument(document);
  const QByteArray before = fileBytes();

  auto& workspace = loaded();
  ASSERT_TRUE(workspace.readOnly());
  ASSERT_TRUE(workspace.notice());
  EXPECT_TRUE(workspace.notice()->startsWith(kReadNotice));
  EXPECT_TRUE(workspace.notice()->contains("Unsupported preferences version"));

  vexa::testing::waitFor(workspace.save());
  vexa::testing::waitFor(workspace.setTheme(ThemePreference::light));
  EXPECT_EQ(workspace.settings().theme, "light");  // appearance still follows the user
  try {
    vexa::testing::waitFor(workspace.setDiffSplit(true));
    ADD_FAILURE() << "a setter wrote while read-only";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), *workspace.notice());
  }
  EXPECT_FALSE(workspace.settings().diffSplit);

  workspace.dismissNotice();
  try {
    vexa::testing::waitFor(workspace.setDiffSplit(true));
    ADD_FAILURE() << "a setter wrote while read-only";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "Preferences are read-only.");
  }
  EXPECT_EQ(workspace.writes, 0);
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(PreferencesStore, UndecryptableFileIsPreserved) {
  QDir().mkpath(QFileInfo(settings).absolutePath());
  QFile file(settings);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("vexa-secure:v1:not a record\n");
  file.close();
  const QByteArray before = fileBytes();
  auto& workspace = loaded();
  EXPECT_TRUE(workspace.readOnly());
  EXPECT_FALSE(workspace.firstLaunch());
  vexa::testing::waitFor(workspace.beginFirstLaunch());
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(PreferencesStore, QueuedSettersRunInCallOrder) {
  for (const bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails);
    QFile::remove(settings);
    auto& workspace = loaded();
    workspace.failNext = firstFails ? 1 : 0;
    auto first = workspace.setDiffSplit(true);
    auto second = workspace.setAgentCredit(true);
    ASSERT_TRUE(workspace.pendingPreferences());
    if (firstFails) {
      EXPECT_THROW(vexa::testing::waitFor(std::move(first)), FileSystemError);
    } else {
      vexa::testing::waitFor(std::move(first));
    }
    vexa::testing::waitFor(std::move(second));
    EXPECT_EQ(workspace.writes, 2);
    EXPECT_FALSE(workspace.pendingPreferences());
    auto& fresh = loaded();
    EXPECT_EQ(fresh.settings().diffSplit, !firstFails);
    EXPECT_TRUE(fresh.settings().agentCredit);
  }
}

TEST_F(PreferencesStore, ShutdownWaitsForQueuedWrites) {
  auto& workspace = loaded();
  auto a = workspace.setLimitReminders(false);
  auto b = workspace.setKeepTerminalScrollback(true);
  auto c = workspace.setWorkChatsFolder(root + "/work");
  vexa::testing::waitFor(workspace.shutdown());
  EXPECT_FALSE(workspace.pendingPreferences());
  EXPECT_EQ(workspace.writes, 3);
  auto& fresh = loaded();
  EXPECT_FALSE(fresh.settings().limitReminders);
  EXPECT_TRUE(fresh.settings().keepTerminalScrollback);
  EXPECT_EQ(fresh.settings().workChatsFolder, root + "/work");
}
