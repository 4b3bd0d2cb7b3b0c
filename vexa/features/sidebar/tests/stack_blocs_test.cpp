#include <gtest/gtest.h>

#include <QDir>

#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa/features/sidebar/bloc/stack_blocs.h"

namespace vexa {
namespace {

using testing::git;
using testing::waitUntil;

// A clone of a file:// upstream read by a real repository model that neither watches nor polls.
struct Opened {
  testing::IsolatedGit isolated;
  testing::RemotePair pair;
  QString folder = QDir(pair.local).canonicalPath();
  GitService service;
  FakeClock clock;
  std::unique_ptr<RepositoryModel> model;

  Opened() {
    RepositoryModel::Options options;
    options.watch = false;
    options.clock = &clock;
    model = std::make_unique<RepositoryModel>(service, GitRepository{folder, folder + "/.git", folder + "/.git"},
                                              options);
    read();
  }
  void read() {
    const OneShot<> done = model->refresh();
    ASSERT_TRUE(waitUntil([&] { return done.isCompleted(); }));
  }
  void commit(const QString& name) {
    testing::commitFile(folder, name, name.toUtf8(), name);
    read();
  }
};

TEST(BranchesInDefaultBloc, AsksOnlyWhenTheHistoryChangedAndKeepsTheNewestAnswer) {
  Opened o;
  git(o.folder, {"branch", "merged"});
  git(o.folder, {"branch", "claude/new"});
  o.commit("a.txt");
  VXBlocPtr<BranchesInDefaultBloc> bloc(new BranchesInDefaultBloc);
  bloc->track(*o.model);
  bloc->track(*o.model);
  EXPECT_EQ(bloc->generation(), 1);
  ASSERT_TRUE(waitUntil([&] { return bloc->data().historyKey.has_value(); }));
  EXPECT_EQ(bloc->data().defaultBranch, QString("main"));
  EXPECT_EQ(bloc->data().branches, (QSet<QString>{"refs/heads/main", "refs/heads/merged", "refs/heads/claude/new"}));
  bloc->track(*o.model);
  EXPECT_EQ(bloc->generation(), 1);

  // Two moves in a row: only the answer for the newest history is kept.
  o.commit("b.txt");
  bloc->track(*o.model);
  const QString older = o.model->snapshot()->historyKey();
  o.commit("c.txt");
  bloc->track(*o.model);
  EXPECT_EQ(bloc->generation(), 3);
  ASSERT_TRUE(waitUntil([&] { return !bloc->pendingKey().has_value(); }));
  EXPECT_NE(bloc->data().historyKey, older);
  EXPECT_EQ(bloc->data().historyKey, o.model->snapshot()->historyKey());
}

TEST(StackStatesBloc, ReadsStackedBranchesAndClearsWhenTheLastLinkGoes) {
  Opened o;
  git(o.folder, {"checkout", "-q", "-b", "feature"});
  testing::commitFile(o.folder, "f.txt", "f", "Feature");
  git(o.folder, {"checkout", "-q", "-b", "child"});
  testing::commitFile(o.folder, "c.txt", "c", "Child");
  o.read();
  const QString project = o.model->repository().commonDir;
  VXBlocPtr<StackStatesBloc> bloc(new StackStatesBloc);

  StackLinks none;
  bloc->track(*o.model, none, {});
  EXPECT_EQ(bloc->generation(), 0);  // nothing to read and nothing to clear

  StackLink link;
  link.project = project;
  link.child = "refs/heads/child";
  link.parent = "refs/heads/feature";
  link.fork = git(o.folder, {"rev-parse", "feature"});
  StackLink deleted = link;
  deleted.child = "refs/heads/deleted";
  const StackLinks links = none.put(link).put(deleted);
  bloc->track(*o.model, links, {});
  bloc->track(*o.model, links, {});
  EXPECT_EQ(bloc->generation(), 1);
  ASSERT_TRUE(waitUntil([&] { return bloc->data().key.has_value(); }));
  EXPECT_EQ(bloc->data().project, project);
  ASSERT_EQ(bloc->data().byChild.size(), 1);  // a link whose branch is gone is not read
  EXPECT_EQ(bloc->data().byChild.value("refs/heads/child").state, StackState::inStep);
  EXPECT_EQ(bloc->data().ofWorktree(o.folder)->link.child, "refs/heads/child");

  bloc->track(*o.model, none, {});
  EXPECT_EQ(bloc->generation(), 2);
  ASSERT_TRUE(waitUntil([&] { return !bloc->pendingKey().has_value(); }));
  EXPECT_TRUE(bloc->data().byChild.isEmpty());
  bloc->track(*o.model, none, {});
  EXPECT_EQ(bloc->generation(), 2);
}

}  // namespace
}  // namespace vexa
