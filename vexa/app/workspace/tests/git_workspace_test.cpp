#include <QFileInfo>

#include "git_workspace_test_support.h"
#include "vexa/app/workspace/bool_notifier.h"
#include "vexa/app/workspace/repository_model.h"

using namespace vexa;
using vexa::testing::WorkspaceFixture;
using vexa::testing::runOrFail;

namespace {

// Records how the workspace drives a model.
struct RecordingModel : WorkspaceRepositoryModel {
  RecordingModel(GitRepository repository, bool active) : repository_(std::move(repository)), active(active) {}
  const GitRepository& repository() const override { return repository_; }
  OneShot<> refresh() override {
    ++refreshes;
    OneShot<> done;
    done.complete();
    return done;
  }
  void setActive(bool value) override { active = value; }
  void dispose() override { disposed = true; }
  GitRepository repository_;
  bool active;
  int refreshes = 0;
  bool disposed = false;
};

RecordingModel& recorded(WorkspaceRepositoryModel* model) { return *static_cast<RecordingModel*>(model); }

GitWorkspace::Options recording() {
  GitWorkspace::Options options;
  options.makeModel = [](GitService&, const GitRepository& repository, bool active, BoolNotifier*) {
    return std::make_unique<RecordingModel>(repository, active);
  };
  return options;
}

}  // namespace

using WorkspaceLifecycle = WorkspaceFixture;

TEST_F(WorkspaceLifecycle, StartUpOpensARealRepository) {
  auto& workspace = loaded(recording());
  ASSERT_TRUE(workspace.firstLaunch());
  vexa::testing::waitFor(workspace.beginFirstLaunch());
  const QString repo = repository("app");
  QDir().mkpath(repo + "/src/deep");

  WorkspaceRepositoryModel* model = vexa::testing::waitFor(workspace.open(repo + "/src/deep", "default"));
  EXPECT_EQ(model->repository().path, repo);
  EXPECT_EQ(model->repository().commonDir, repo + "/.git");
  EXPECT_TRUE(recorded(model).active);
  EXPECT_EQ(recorded(model).refreshes, 1);
  EXPECT_EQ(workspace.repositoryModel(repo), model);

  const auto project = workspace.projectForPath(repo);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->id, projectIdOf(repo + "/.git"));
  EXPECT_EQ(project->name, "app");
  EXPECT_EQ(workspace.profile("default").projects.size(), 1);

  const QString other = repository("other");
  vexa::testing::waitFor(workspace.open(other, "default"));
  EXPECT_EQ(vexa::testing::waitFor(workspace.open(repo, "default")), model);
  EXPECT_EQ(workspace.settings().recent, QStringList({repo, other}));
  EXPECT_EQ(workspace.repositories().size(), 2);

  // What the windows show decides which models are active, also for models opened later.
  workspace.setActiveRepositories({other});
  EXPECT_FALSE(recorded(model).active);
  const QString third = repository("third");
  EXPECT_FALSE(recorded(vexa::testing::waitFor(workspace.open(third, "default"))).active);

  auto& fresh = loaded();
  EXPECT_EQ(fresh.settings().recent, QStringList({third, repo, other}));
  EXPECT_EQ(fresh.settings().projects.size(), 3);
  EXPECT_EQ(fresh.startPath("default"), third);

  vexa::testing::waitFor(workspace.shutdown());
  for (const auto& [path, open] : workspace.repositories()) EXPECT_TRUE(recorded(open).disposed) << path.toStdString();
}

TEST_F(WorkspaceLifecycle, OpenedModelsAreLiveAndDisposedAtShutdown) {
  auto& workspace = loaded();
  const QString repo = repository("live");
  WorkspaceRepositoryModel* opened = vexa::testing::waitFor(workspace.open(repo, "default"));
  RepositoryModel* model = opened->model();
  ASSERT_TRUE(model);
  ASSERT_TRUE(model->snapshot()) << model->error().value_or("").toStdString();
  EXPECT_TRUE(model->active());
  vexa::testing::waitFor(workspace.shutdown());
  EXPECT_TRUE(model->disposed());
}

TEST_F(WorkspaceLifecycle, EnsuredModelsAreInactiveAndNeverReplaceAnOpenOne) {
  auto& workspace = loaded(recording());
  const QString shown = repository("shown");
  const GitRepository repository = vexa::testing::waitFor(git->open(shown));
  // Shown by a window or not, a model added for a restored page waits to be made active.
  workspace.setActiveRepositories({shown});
  WorkspaceRepositoryModel* added = workspace.ensureRepositoryModel(repository);
  ASSERT_TRUE(added);
  EXPECT_FALSE(recorded(added).active);
  EXPECT_EQ(recorded(added).refreshes, 0);
  EXPECT_EQ(workspace.ensureRepositoryModel(repository), added);
  EXPECT_EQ(vexa::testing::waitFor(workspace.open(shown, "default")), added);
  EXPECT_EQ(workspace.repositories().size(), 1);

  vexa::testing::waitFor(workspace.shutdown());
  const GitRepository late{root + "/late", root + "/late/.git", root + "/late/.git"};
  EXPECT_EQ(workspace.ensureRepositoryModel(late), nullptr);
  EXPECT_EQ(workspace.repositories().size(), 1);
}

TEST_F(WorkspaceLifecycle, OpeningAFolderOutsideRepositoriesChangesNothing) {
  auto& workspace = loaded();
  QDir().mkpath(root + "/plain");
  EXPECT_ANY_THROW(vexa::testing::waitFor(workspace.open(root + "/plain", "default")));
  EXPECT_TRUE(workspace.repositories().isEmpty());
  EXPECT_TRUE(workspace.settings().recent.isEmpty());
  EXPECT_EQ(workspace.writes, 0);
}

TEST_F(WorkspaceLifecycle, RecentKeepsTwentyDistinctPaths) {
  auto& workspace = loaded();
  const QString repo = repository("base");
  for (int i = 0; i < 22; ++i) {
    const QString worktree = root + "/wt" + QString::number(i);
    runOrFail("git", {"-C", repo, "worktree", "add", "-q", "-b", "b" + QString::number(i), worktree});
    vexa::testing::waitFor(workspace.open(worktree, "default", false));
  }
  vexa::testing::waitFor(workspace.open(root + "/wt5", "default"));
  const QStringList recent = workspace.settings().recent;
  EXPECT_EQ(recent.size(), GitWorkspace::kMaxRecent);
  EXPECT_EQ(recent.first(), root + "/wt5");
  EXPECT_EQ(QSet<QString>(recent.begin(), recent.end()).size(), recent.size());
  // All worktrees of one repository are one project.
  EXPECT_EQ(workspace.settings().projects.size(), 1);
}

TEST_F(WorkspaceLifecycle, WorkspaceChoiceAndFallback) {
  auto& workspace = loaded();
  vexa::testing::waitFor(workspace.selectWorkspace("nope"));
  vexa::testing::waitFor(workspace.selectWorkspace("default"));
  EXPECT_EQ(workspace.writes, 0);
  vexa::testing::waitFor(workspace.selectWorkspace("work"));
  EXPECT_EQ(workspace.writes, 1);
  EXPECT_EQ(workspace.fallbackWorkspaceId(), "work");
  EXPECT_EQ(workspace.profile("unknown").id, "work");
  EXPECT_EQ(loaded().settings().lastWorkspaceId, "work");
}

TEST_F(WorkspaceLifecycle, StartPathSkipsOtherWorkspacesAndMissingFolders) {
  auto& workspace = loaded();
  const QString mine = repository("mine");
  const QString theirs = repository("theirs");
  const QString gone = repository("gone");
  vexa::testing::waitFor(workspace.open(mine, "default"));
  vexa::testing::waitFor(workspace.open(gone, "default"));
  vexa::testing::waitFor(workspace.open(theirs, "work"));
  EXPECT_EQ(workspace.startPath("default"), gone);
  QDir(gone).removeRecursively();
  EXPECT_EQ(workspace.startPath("default"), mine);
  EXPECT_EQ(workspace.startPath("open-source"), std::nullopt);
  EXPECT_EQ(workspace.startPath("nope"), std::nullopt);
}

TEST_F(WorkspaceLifecycle, WorkFolderFollowsTheSettingElseHome) {
  auto& workspace = loaded();
  EXPECT_EQ(workspace.workFolder(), root + "/Work");
  vexa::testing::waitFor(workspace.setWorkChatsFolder("/srv/chats"));
  EXPECT_EQ(workspace.workFolder(), "/srv/chats");
}
