#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"

namespace vexa {
namespace {

using testing::commitFile;
using testing::IsolatedGit;
using testing::RemotePair;
using testing::runOrFail;

class DefaultBranchTest : public ::testing::Test {
 protected:
  DefaultBranchTest() : service(nullptr, clock) {}

  DefaultBranchRefresh refresh(const QString& folder) {
    return testing::waitFor(service.keepDefaultBranchCurrent(folder, std::nullopt));
  }
  DefaultBranchRefresh skipped(std::optional<QString> reason = std::nullopt) const {
    return DefaultBranchRefresh{false, std::nullopt, std::move(reason), clock.now()};
  }

  IsolatedGit isolated;
  RemotePair pair;
  FakeClock clock;
  GitService service;
};

TEST_F(DefaultBranchTest, RemoteHeadThenMainOrMaster) {
  GitService& git = service;
  auto read = [&](const QString& folder) {
    return testing::waitFor(git.worktreeHealthReads().defaultBranch(git, folder));
  };
  EXPECT_EQ(read(pair.local), (DefaultBranch{"origin", "main"}));
  EXPECT_EQ(read(pair.local)->ref(), "refs/remotes/origin/main");

  // The remote's HEAD names another branch.
  runOrFail("git", {"-C", pair.local, "update-ref", "refs/remotes/origin/trunk", "HEAD"});
  runOrFail("git", {"-C", pair.local, "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/trunk"});
  EXPECT_EQ(read(pair.local), (DefaultBranch{"origin", "trunk"}));

  // Without a HEAD: main, else master; neither is nothing.
  runOrFail("git", {"-C", pair.local, "symbolic-ref", "-d", "refs/remotes/origin/HEAD"});
  EXPECT_EQ(read(pair.local), (DefaultBranch{"origin", "main"}));
  runOrFail("git", {"-C", pair.local, "update-ref", "refs/remotes/origin/master", "HEAD"});
  runOrFail("git", {"-C", pair.local, "update-ref", "-d", "refs/remotes/origin/main"});
  EXPECT_EQ(read(pair.local), (DefaultBranch{"origin", "master"}));
  runOrFail("git", {"-C", pair.local, "update-ref", "-d", "refs/remotes/origin/master"});
  EXPECT_EQ(read(pair.local), std::nullopt);

  // Another remote than origin is used when there is no origin; no remote gives nothing.
  runOrFail("git", {"-C", pair.local, "remote", "rename", "origin", "upstream"});
  runOrFail("git", {"-C", pair.local, "update-ref", "refs/remotes/upstream/main", "HEAD"});
  EXPECT_EQ(read(pair.local), (DefaultBranch{"upstream", "main"}));
  runOrFail("git", {"-C", pair.local, "remote", "remove", "upstream"});
  EXPECT_EQ(read(pair.local), std::nullopt);
}

TEST_F(DefaultBranchTest, TargetFindsTheWorktreeThatHasTheBranch) {
  const QString local = QDir(pair.local).canonicalPath();
  auto target = testing::waitFor(service.defaultBranchTarget(pair.local));
  EXPECT_EQ(target, (DefaultBranchTarget{"main", "refs/remotes/origin/main", local}));

  // Checked out in a linked worktree instead.
  const QString other = pair.dir.path() + "/other";
  runOrFail("git", {"-C", pair.local, "switch", "-q", "-c", "work"});
  runOrFail("git", {"-C", pair.local, "worktree", "add", "-q", other, "main"});
  target = testing::waitFor(service.defaultBranchTarget(pair.local));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->worktree, QDir(other).canonicalPath());

  // Nowhere: a target without a worktree, and a refresh that says so.
  runOrFail("git", {"-C", other, "switch", "-q", "--detach"});
  target = testing::waitFor(service.defaultBranchTarget(pair.local));
  ASSERT_TRUE(target);
  EXPECT_EQ(target->worktree, std::nullopt);
  EXPECT_EQ(refresh(pair.local), skipped("main is not checked out."));

  // No upstream, or no such local branch: no target.
  runOrFail("git", {"-C", pair.local, "branch", "-q", "--unset-upstream", "main"});
  EXPECT_EQ(testing::waitFor(service.defaultBranchTarget(pair.local)), std::nullopt);
  EXPECT_EQ(refresh(pair.local), skipped());
  runOrFail("git", {"-C", pair.local, "branch", "-q", "-D", "main"});
  EXPECT_EQ(testing::waitFor(service.defaultBranchTarget(pair.local)), std::nullopt);
}

TEST_F(DefaultBranchTest, ABehindCleanBranchFastForwards) {
  pair.advanceRemote("one.txt");
  pair.advanceRemote("two.txt");
  const QString remoteHead = pair.head(pair.seed);
  int announced = 0;
  QObject::connect(&service, &GitService::changes, [&](const QString&) { ++announced; });

  const DefaultBranchRefresh outcome = refresh(pair.local);
  EXPECT_EQ(outcome, (DefaultBranchRefresh{true, 2, std::nullopt, clock.now()}));
  EXPECT_EQ(pair.head(pair.local), remoteHead);
  EXPECT_GE(announced, 1);

  // Already current: it still counts as moved, by nothing git reports.
  clock.advance(std::chrono::seconds(900));
  EXPECT_EQ(refresh(pair.local), (DefaultBranchRefresh{true, std::nullopt, std::nullopt, clock.now()}));
}

TEST_F(DefaultBranchTest, NothingOfTheUsersIsTouched) {
  pair.advanceRemote("one.txt");
  const QString before = pair.head(pair.local);

  // One untracked file: skipped without a pull (the remote-tracking ref stays behind).
  testing::writeFile(pair.local + "/scratch.txt", "mine");
  EXPECT_EQ(refresh(pair.local), skipped());
  EXPECT_EQ(pair.head(pair.local), before);
  EXPECT_EQ(pair.head(pair.local, "refs/remotes/origin/main"), before);
  QFile::remove(pair.local + "/scratch.txt");

  // A commit of its own.
  commitFile(pair.local, "local.txt", "local", "Local work");
  const QString own = pair.head(pair.local);
  EXPECT_EQ(refresh(pair.local), skipped("main has commits of its own."));
  EXPECT_EQ(pair.head(pair.local), own);

  // History rewritten upstream: nothing of its own against the remote-tracking ref, but the
  // fetched remote has diverged, so the fast-forward pull refuses and nothing moves.
  runOrFail("git", {"-C", pair.local, "reset", "-q", "--hard", before});
  runOrFail("git", {"-C", pair.local, "pull", "-q", "--ff-only"});
  const QString pulled = pair.head(pair.local);
  runOrFail("git", {"-C", pair.seed, "reset", "-q", "--hard", "HEAD~1"});
  commitFile(pair.seed, "other.txt", "other", "Rewritten");
  runOrFail("git", {"-C", pair.seed, "push", "-q", "--force", "origin", "main"});
  EXPECT_EQ(refresh(pair.local), skipped());
  EXPECT_EQ(pair.head(pair.local), pulled);

  // An unfinished merge, and a folder that is no repository: skipped, not failed.
  QTemporaryDir plain;
  EXPECT_EQ(refresh(plain.path()), skipped());
  testing::writeFile(pair.local + "/.git/MERGE_HEAD", (pair.head(pair.local) + "\n").toUtf8());
  EXPECT_EQ(refresh(pair.local), skipped());
}

}  // namespace
}  // namespace vexa
