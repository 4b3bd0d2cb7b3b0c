#include "git_workspace_test_support.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;
using vexa::testing::runOrFail;

using SavedFolders = WorkspaceFixture;

TEST_F(SavedFolders, TenFoldersNewestFirst) {
  auto& workspace = loaded();
  for (int i = 0; i < 11; ++i) vexa::testing::waitFor(workspace.rememberFolder("/f" + QString::number(i), {}));
  const auto& folders = workspace.settings().savedFolders;
  ASSERT_EQ(folders.size(), SavedFolder::maxFolders);
  EXPECT_EQ(folders.first().path, "/f10");
  EXPECT_EQ(folders.last().path, "/f1");
  vexa::testing::waitFor(workspace.rememberFolder("/f5", {"/x/.git"}));
  EXPECT_EQ(workspace.settings().savedFolders.first(), (SavedFolder{"/f5", {"/x/.git"}}));
  EXPECT_EQ(workspace.settings().savedFolders.size(), SavedFolder::maxFolders);
}

TEST_F(SavedFolders, RescanCountsRepositoriesThatAppeared) {
  auto& workspace = loaded();
  const QString code = root + "/code";
  repository("code/old");
  repository("code/known");
  vexa::testing::waitFor(workspace.open(code + "/known", "default"));
  vexa::testing::waitFor(workspace.rememberFolder(code, {code + "/old/.git"}));
  vexa::testing::waitFor(workspace.rememberFolder(root + "/missing", {}));
  repository("code/new1");
  repository("code/group/new2");

  vexa::testing::waitFor(workspace.scanSavedFolders());
  EXPECT_EQ(workspace.newRepositoryCounts(), (QMap<QString, int>{{code, 2}}));

  // Saving the folder again clears its count.
  vexa::testing::waitFor(workspace.rememberFolder(code, {}));
  EXPECT_TRUE(workspace.newRepositoryCounts().isEmpty());
}

TEST_F(SavedFolders, ImportAddsMainRepositoriesOnceAndCountsTheRest) {
  auto& workspace = loaded();
  const QString main = repository("main");
  const QString worktree = root + "/main-feature";
  runOrFail("git", {"-C", main, "worktree", "add", "-q", "-b", "feature", worktree});
  const QString plain = root + "/plain";
  QDir().mkpath(plain);

  const FolderImport result = vexa::testing::waitFor(
      workspace.importRepositories("work", {worktree, main, plain}, QString("  Team  "), root));
  EXPECT_EQ(result.added, 1);
  EXPECT_EQ(result.alreadyHere, 1);
  EXPECT_EQ(result.failures.keys(), QStringList{plain});
  const WorkspaceProfile work = workspace.profile("work");
  ASSERT_EQ(work.projects.size(), 1);
  EXPECT_EQ(work.projects[0].path, main);
  ASSERT_EQ(work.groups.size(), 1);
  EXPECT_EQ(work.groups[0].name, "Team");
  EXPECT_EQ(work.projects[0].groupId, work.groups[0].id);

  // Same folder: the group is reused and keeps its name; members already here keep their group,
  // and a group nobody joins is gone again.
  const FolderImport again =
      vexa::testing::waitFor(workspace.importRepositories("work", {main}, QString("Other"), root));
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.alreadyHere, 1);
  EXPECT_EQ(workspace.profile("work").groups, work.groups);
  vexa::testing::waitFor(workspace.importRepositories("work", {main}, QString("Fresh"), root + "/elsewhere"));
  EXPECT_EQ(workspace.profile("work").groups, work.groups);
  EXPECT_EQ(loaded().profile("work"), workspace.profile("work"));
}

TEST_F(SavedFolders, ImportRefusals) {
  auto& workspace = loaded();
  const QString repo = repository("r");
  EXPECT_THROW(vexa::testing::waitFor(workspace.importRepositories("work", {repo}, QString(81, 'g'))), FormatError);
  try {
    vexa::testing::waitFor(workspace.importRepositories("gone", {repo}));
    ADD_FAILURE();
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "Workspace no longer exists.");
  }
  EXPECT_TRUE(workspace.settings().projects.isEmpty());
  EXPECT_EQ(workspace.writes, 0);
}

TEST_F(SavedFolders, DuplicateProjectsOfOneRepositoryMerge) {
  const QString repo = repository("dup");
  Json document = PreferencesDocument().toJson();
  document["projects"] = Json::parse(QStringLiteral(R"([
    {"id":"by-path","name":"Old name","path":"%1","commonDir":"/somewhere/else/.git"},
    {"id":"by-common","name":"Dup","path":"/moved/dup","commonDir":"%1/.git"}])").arg(repo).toStdString());
  document["workspaces"][1]["projects"] = Json::parse(
      QStringLiteral(R"([{"projectId":"by-path","path":"%1","identityId":"me"}])").arg(repo).toStdString());
  document["workspaces"][1]["pinned"] = Json::parse(R"(["by-path"])");
  writeDocument(document);
  auto& workspace = loaded();
  ASSERT_FALSE(workspace.readOnly()) << workspace.notice().value_or("").toStdString();

  vexa::testing::waitFor(workspace.open(repo, "default"));
  ASSERT_EQ(workspace.settings().projects.size(), 1);
  const ProjectProfile kept = workspace.settings().projects[0];
  EXPECT_EQ(kept, (ProjectProfile{"by-common", "Dup", "/moved/dup", repo + "/.git"}));
  const WorkspaceProfile work = workspace.profile("work");
  ASSERT_EQ(work.projects.size(), 1);
  EXPECT_EQ(work.projects[0].projectId, "by-common");
  EXPECT_EQ(work.projects[0].identityId, "me");
  EXPECT_EQ(work.pinned, QStringList{"by-common"});
  EXPECT_EQ(workspace.profile("default").projects[0].path, repo);
}
