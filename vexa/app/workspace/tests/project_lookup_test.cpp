#include "git_workspace_test_support.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;
using vexa::testing::runOrFail;

namespace {

// Records what the workspace asks of the preview windows.
struct RecordingWindows : LivePreviewWindows {
  QStringList invalidated;
  QStringList removed;
  int refreshed = 0;
  PreviewWindowsHooks hooks;
  void invalidate(const QString& folder) override { invalidated.append(folder); }
  QCoro::Task<void> removeData(QString worktree) override {
    removed.append(worktree);
    co_return;
  }
  void refresh() override { ++refreshed; }
  QCoro::Task<void> actBrowser(QString, QString, QVariantMap, QString) override { co_return; }
  QCoro::Task<void> shutdown() override { co_return; }
};

struct RecordingBroker : PreviewBrowserBroker {
  QStringList revoked;
  int revalidated = 0;
  void revalidate() override { ++revalidated; }
  void revoke(const Allowance& allowance) override { revoked.append(allowance.key()); }
  void dispose() override {}
};

}  // namespace

class ProjectLookup : public WorkspaceFixture {
 protected:
  GitWorkspace::Options previews() {
    GitWorkspace::Options options;
    options.makePreviewWindows = [this](PreviewBrowserBroker&, PreviewWindowsHooks hooks) {
      auto made = std::make_unique<RecordingWindows>();
      made->hooks = std::move(hooks);
      windows = made.get();
      return made;
    };
    options.makePreviewBrowser = [this](std::function<UserAllowances()>) {
      auto made = std::make_unique<RecordingBroker>();
      broker = made.get();
      return made;
    };
    return options;
  }
  RecordingWindows* windows = nullptr;
  RecordingBroker* broker = nullptr;
};

TEST_F(ProjectLookup, WorktreesAreFoundThroughTheirOpenModelOnly) {
  auto& workspace = loaded();
  const QString main = repository("main");
  const QString worktree = root + "/main-wt";
  runOrFail("git", {"-C", main, "worktree", "add", "-q", "-b", "wt", worktree});
  vexa::testing::waitFor(workspace.importRepositories("default", {main}));
  EXPECT_EQ(workspace.projectForPath(worktree), std::nullopt);
  EXPECT_EQ(workspace.projectForPath(std::nullopt), std::nullopt);

  // A remembered preview worktree is found under another spelling of its path.
  vexa::testing::waitFor(workspace.readPreviewProject(worktree));
  ASSERT_TRUE(workspace.previewProjectForPath(worktree + "/"));
  EXPECT_EQ(workspace.previewProjectForPath(worktree + "/")->path, main);

  vexa::testing::waitFor(workspace.open(worktree, "work"));
  ASSERT_TRUE(workspace.projectForPath(worktree));
  EXPECT_EQ(workspace.projectForPath(worktree)->path, main);
  EXPECT_EQ(workspace.settings().projects.size(), 1);
}

TEST_F(ProjectLookup, GroupFolders) {
  Json document = PreferencesDocument().toJson();
  document["projects"] = Json::parse(R"([{"id":"p","name":"p","path":"C:/code/team/p","commonDir":""}])");
  document["workspaces"][0]["groups"] = Json::parse(R"([{"id":"g","name":"G","path":"C:/code/team/"}])");
  document["workspaces"][0]["projects"] =
      Json::parse(R"([{"projectId":"p","path":"C:/code/team/p","groupId":"g"}])");
  writeDocument(document);
  auto& workspace = loaded();
  ASSERT_FALSE(workspace.readOnly()) << workspace.notice().value_or("").toStdString();
  EXPECT_EQ(workspace.groupFolderOf("C:\\code\\team\\app"), "C:/code/team/");
  EXPECT_EQ(workspace.groupFolderOf("C:/code/team"), std::nullopt);  // the folder is stored with its slash
  EXPECT_EQ(workspace.groupFolderOf("C:/code/teammate/app"), std::nullopt);
  EXPECT_EQ(workspace.groupFolderOf("c:/code/team/app"), std::nullopt);
}

TEST_F(ProjectLookup, ProjectsShareOnlyTheListingWorkspace) {
  Json document = PreferencesDocument().toJson();
  document["projects"] = Json::parse(
      R"([{"id":"a","name":"a","path":"/a","commonDir":""},{"id":"b","name":"b","path":"/b","commonDir":""}])");
  document["workspaces"][0]["projects"] = Json::parse(R"([{"projectId":"a","path":"/a"}])");
  document["workspaces"][1]["projects"] =
      Json::parse(R"([{"projectId":"a","path":"/a"},{"projectId":"b","path":"/b"}])");
  writeDocument(document);
  auto& workspace = loaded();
  ASSERT_FALSE(workspace.readOnly()) << workspace.notice().value_or("").toStdString();
  EXPECT_TRUE(workspace.projectsShareWorkspace("x", "x"));
  EXPECT_FALSE(workspace.projectsShareWorkspace("a", "b"));  // "default" lists "a" but not "b"
  EXPECT_TRUE(workspace.projectsShareWorkspace("b", "a"));
  EXPECT_FALSE(workspace.projectsShareWorkspace("nobody", "a"));
}

TEST_F(ProjectLookup, PreviewStoresAreMadeOnceAndCleared) {
  auto& workspace = loaded(previews());
  auto first = workspace.previewStoreId(root + "/a/one");
  auto second = workspace.previewStoreId(root + "/a/one");
  const QString id = vexa::testing::waitFor(std::move(first));
  EXPECT_EQ(vexa::testing::waitFor(std::move(second)), id);
  EXPECT_TRUE(PreviewStores::isId(id));
  EXPECT_EQ(workspace.writes, 1);
  vexa::testing::waitFor(workspace.previewStoreId(root + "/a/two"));
  vexa::testing::waitFor(workspace.previewStoreId(root + "/b"));
  EXPECT_EQ(loaded().settings().previewStores, workspace.settings().previewStores);

  vexa::testing::waitFor(workspace.clearPreviewData(root + "/a"));
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->invalidated, QStringList{root + "/a"});
  EXPECT_EQ(windows->removed, QStringList({root + "/a/one", root + "/a/two"}));
  EXPECT_EQ(workspace.settings().previewStores.ids().size(), 1);

  windows->removed.clear();
  vexa::testing::waitFor(workspace.clearPreviewData(root + "/none"));
  EXPECT_EQ(windows->removed, QStringList{root + "/none"});

  // A failed write keeps the id for a later attempt.
  workspace.failNext = 1;
  EXPECT_THROW(vexa::testing::waitFor(workspace.clearPreviewData(root + "/b")), FileSystemError);
  EXPECT_EQ(workspace.settings().previewStores.of(root + "/b"), loaded().settings().previewStores.of(root + "/b"));
  EXPECT_TRUE(workspace.settings().previewStores.of(root + "/b"));
}

TEST_F(ProjectLookup, PreviewWindowsSaveAndTitle) {
  auto& workspace = loaded(previews());
  const QString repo = repository("site");
  vexa::testing::waitFor(workspace.open(repo, "default"));
  workspace.previewWindows();
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->hooks.title(repo), "site · site");
  EXPECT_FALSE(windows->hooks.outsideResourcesAllowed(repo));
  const int before = workspace.writes;
  vexa::testing::waitFor(windows->hooks.save());
  EXPECT_EQ(workspace.writes, before + 1);
}

TEST(PreviewStandIns, RefuseOnThisPlatform) {
  auto broker = makePreviewBrowserStandIn({});
  auto windows = makePreviewWindowsStandIn(*broker, {});
  try {
    vexa::testing::waitFor(windows->actBrowser("tab", "", {}, "open"));
    ADD_FAILURE();
  } catch (const UnsupportedError& error) {
    EXPECT_EQ(error.message(), "Preview needs macOS.");
  }
  vexa::testing::waitFor(windows->removeData("/anything"));
}
