#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEvent>
#include <QPointer>
#include <algorithm>

#include "testing/test_support.h"
#include "vexa/app/di/git_coordinator_workspace.h"
#include "vexa/app/di/git_workspace_model.h"
#include "vexa/app/di/tests/git_workspace_run.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

using testing::GitWorkspaceRun;

// Wrappers go by deleteLater, which a nested event loop does not run by itself.
bool deleted(const QPointer<WindowRepositoryModel>& model) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return model.isNull();
}

bool lists(const std::optional<QList<GitChange>>& changes, const QString& path) {
  return changes && std::any_of(changes->begin(), changes->end(),
                                [&path](const GitChange& change) { return change.path == path; });
}

class GitCoordinatorWorkspaceTest : public ::testing::Test {
 protected:
  CoordinatorWorkspace& workspace() { return run.coordinator(); }
  // A repository with one file not yet added, opened in the default workspace.
  QString openRepository(const QString& name) {
    const QString folder = run.folders.repository(name);
    vexa::testing::writeFile(folder + "/new.txt", "new\n");
    return vexa::testing::waitFor(workspace().openRepository(folder, "default"));
  }

  GitWorkspaceRun run;
};

TEST_F(GitCoordinatorWorkspaceTest, OpenModelReadsTheLiveRepositoryAndRelaysItsChanges) {
  const QString folder = run.folders.repository("alpha");
  vexa::testing::writeFile(folder + "/new.txt", "new\n");
  const QString path = vexa::testing::waitFor(workspace().openRepository(folder, "default"));
  EXPECT_EQ(path, folder);
  EXPECT_TRUE(workspace().hasRepositoryModel(path));

  WindowRepositoryModel* model = workspace().openModel(path);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(workspace().openModel(path), model);
  EXPECT_EQ(workspace().openModel(folder + "/elsewhere"), nullptr);
  EXPECT_EQ(model->commonDir(), path + "/.git");
  int changes = 0;
  QObject::connect(model, &WindowRepositoryModel::changed, [&changes] { ++changes; });
  // The open did not wait for the first status read: it lands later, and the page hears of it.
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return lists(model->changes(), "new.txt"); }));
  EXPECT_GT(changes, 0);

  // A refresh completes once its read has finished.
  vexa::testing::writeFile(path + "/later.txt", "later\n");
  vexa::testing::waitFor(workspace().refreshRepository(path));
  EXPECT_TRUE(lists(model->changes(), "later.txt"));
}

TEST_F(GitCoordinatorWorkspaceTest, ProjectsAreLookedUpInTheLiveCatalogue) {
  EXPECT_EQ(workspace().projectForPath(std::nullopt), std::nullopt);
  const QString path = openRepository("alpha");

  const std::optional<ProjectProfile> project = workspace().projectForPath(path);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->name, "alpha");
  EXPECT_EQ(project->path, path);
  EXPECT_EQ(project->commonDir, path + "/.git");
  EXPECT_EQ(workspace().project(project->id), project);
  EXPECT_EQ(workspace().project("no-such-project"), std::nullopt);
  EXPECT_TRUE(workspace().workspaceListsProject("default", project->id));
  EXPECT_FALSE(workspace().workspaceListsProject("work", project->id));
  EXPECT_FALSE(workspace().workspaceListsProject("gone", project->id));
  EXPECT_EQ(workspace().startPath("default"), path);
  EXPECT_EQ(workspace().startPath("work"), std::nullopt);
}

TEST_F(GitCoordinatorWorkspaceTest, WorkspacesAreReadAtEachCallAndARemovedOneHasNoName) {
  EXPECT_EQ(workspace().workspaceIds(), QStringList({"default", "work", "open-source"}));
  EXPECT_EQ(workspace().workspaceName("work"), "Work");
  EXPECT_EQ(workspace().workspaceName("nowhere"), std::nullopt);

  vexa::testing::waitFor(workspace().selectWorkspace("work"));
  EXPECT_EQ(workspace().currentWorkspaceId(), "work");
  EXPECT_EQ(workspace().fallbackWorkspaceId(), "work");

  int changes = 0;
  QObject::connect(&workspace(), &WindowWorkspace::changed, [&changes] { ++changes; });
  // The first launch keeps only the default workspace.
  vexa::testing::waitFor(run.model().beginFirstLaunch());
  EXPECT_GT(changes, 0);
  EXPECT_EQ(workspace().workspaceIds(), QStringList({"default"}));
  EXPECT_FALSE(workspace().hasWorkspace("work"));
  EXPECT_EQ(workspace().workspaceName("work"), std::nullopt);
  EXPECT_EQ(workspace().fallbackWorkspaceId(), "default");
}

TEST_F(GitCoordinatorWorkspaceTest, NoticeThemeAndChangesViewRoundTrip) {
  int changes = 0;
  QObject::connect(&workspace(), &WindowWorkspace::changed, [&changes] { ++changes; });
  workspace().setStartNotice("Could not restore the last window: gone");
  EXPECT_EQ(workspace().notice(), "Could not restore the last window: gone");
  EXPECT_EQ(changes, 1);
  workspace().notifyListeners();
  EXPECT_EQ(changes, 2);

  EXPECT_EQ(workspace().theme(), ThemePreference::dark);
  EXPECT_EQ(workspace().contrast(), ContrastPreference::system);
  vexa::testing::waitFor(run.model().setTheme(ThemePreference::light));
  EXPECT_EQ(workspace().theme(), ThemePreference::light);

  EXPECT_EQ(workspace().changesView(), ChangesView());
  ChangesView view;
  view.tree = true;
  view.group = ChangeGroup::staged;
  view.kinds = {ChangeKind::untracked, ChangeKind::added};
  view.wrapLines = true;
  changes = 0;
  vexa::testing::waitFor(workspace().setChangesView(view));
  EXPECT_EQ(workspace().changesView(), view);
  EXPECT_EQ(changes, 0);  // new pages read it; nobody is told

  // Both were saved: a new run reads them back.
  run.start();
  EXPECT_EQ(workspace().theme(), ThemePreference::light);
  EXPECT_EQ(workspace().changesView(), view);

  const int writes = run.writes();
  vexa::testing::waitFor(workspace().setChangesView(view));
  EXPECT_EQ(run.writes(), writes);

  // A failed save keeps the old default and reaches the caller.
  ChangesView other;
  other.imagesOnly = true;
  run.failNextWrites(1);
  EXPECT_THROW(vexa::testing::waitFor(workspace().setChangesView(other)), Failure);
  EXPECT_EQ(workspace().changesView(), view);
}

TEST_F(GitCoordinatorWorkspaceTest, EnsuredModelIsAddedAndRefreshedForTheRestoredPage) {
  const QString folder = run.folders.repository("beta");
  vexa::testing::writeFile(folder + "/new.txt", "new\n");
  EXPECT_FALSE(workspace().hasRepositoryModel(folder));

  int changes = 0;
  QObject::connect(&workspace(), &WindowWorkspace::changed, [&changes] { ++changes; });
  workspace().ensureRepositoryModel(folder);
  EXPECT_TRUE(workspace().hasRepositoryModel(folder));
  workspace().ensureRepositoryModel(folder);
  vexa::testing::waitFor(workspace().refreshRepository(folder));
  EXPECT_EQ(changes, 1);  // pages showing the path bind to the new model

  WindowRepositoryModel* model = workspace().openModel(folder);
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(lists(model->changes(), "new.txt"));
  // Only a model: nothing joined the catalogue.
  EXPECT_EQ(workspace().projectForPath(folder), std::nullopt);
}

TEST_F(GitCoordinatorWorkspaceTest, WrapperGoesAwayWithItsModel) {
  const QString path = openRepository("alpha");
  QPointer<WindowRepositoryModel> model = workspace().openModel(path);
  ASSERT_TRUE(model);

  // Shut down: the disposed model is no longer offered and its wrapper goes.
  vexa::testing::waitFor(run.model().shutdown());
  EXPECT_EQ(workspace().openModel(path), nullptr);
  EXPECT_TRUE(deleted(model));

  // A workspace model that outlives the workspace: its wrappers go with the destroyed models.
  run.start();
  const QString again = openRepository("gamma");
  auto outliving = std::make_unique<GitCoordinatorWorkspace>(run.model().workspace());
  QPointer<WindowRepositoryModel> held = outliving->openModel(again);
  ASSERT_TRUE(held);
  run.end();
  EXPECT_TRUE(deleted(held));
  outliving.reset();
}

}  // namespace
}  // namespace vexa
