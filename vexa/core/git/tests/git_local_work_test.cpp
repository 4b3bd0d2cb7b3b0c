#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QUrl>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_work_fixture.h"
#include "vexa/core/git/tests/test_spawner.h"

namespace vexa {
namespace {

using namespace testing::gitwork;
using testing::git;
using testing::writeFile;

// A clone of a bare remote; the remote has main with one commit.
struct Clone {
  testing::IsolatedGit home;
  QTemporaryDir dir;
  QString bare = dir.path() + "/remote.git";
  QString path = dir.path() + "/clone";
  GitRepository repository;
  std::shared_ptr<testing::TestSpawner> spawner = std::make_shared<testing::TestSpawner>();
  GitService service{spawner};

  Clone() {
    const QString seed = dir.path() + "/seed";
    testing::makeGitRepository(seed);
    git(dir.path(), {"clone", "-q", "--bare", seed, bare});
    git(dir.path(), {"clone", "-q", QUrl::fromLocalFile(bare).toString(), path});
    repository = openedAt(path);
  }
  ~Clone() { finish(service.dispose()); }

  LocalWork read(std::optional<QStringList> tips = std::nullopt) {
    return vexa::testing::waitFor(service.localWork(repository, "origin", tips));
  }
};

TEST(GitLocalWorkTest, AFreshCloneHoldsNothingOfItsOwn) {
  Clone c;
  const LocalWork work = c.read();
  EXPECT_TRUE(work.isEmpty());
  EXPECT_EQ(work, LocalWork());

  // Recovery copies alone make it not empty, and they never count as another namespace.
  git(c.path, {"update-ref", "refs/vexa/backups/1", "HEAD"});
  git(c.path, {"update-ref", "refs/vexa/checkpoints/x", "HEAD"});
  const LocalWork copies = c.read();
  EXPECT_EQ(copies.recoveryCopies, 1);
  EXPECT_TRUE(copies.otherRefs.isEmpty());
  EXPECT_FALSE(copies.isEmpty());
}

TEST(GitLocalWorkTest, FindsWhatOnlyThisCloneHas) {
  Clone c;
  git(c.path, {"switch", "-q", "-c", "work"});
  commitOne(c.path, "a.txt", "a\n", "One");
  const QString second = commitOne(c.path, "b.txt", "b\n", "Two");
  git(c.path, {"tag", "-a", "-m", "Release", "v1", second});
  git(c.path, {"tag", "light", "origin/main"});  // on the remote already
  writeFile(c.path + "/a.txt", "changed\n");
  git(c.path, {"stash", "push", "-q", "-m", "Half done"});
  // An agent's checkpoint namespace with a blob nothing else holds; a two-part ref never counts.
  writeFile(c.path + "/blob", QByteArray(4096, 'x'));
  const QString blob = git(c.path, {"hash-object", "-w", "blob"});
  QFile::remove(c.path + "/blob");
  git(c.path, {"update-ref", "refs/checkpoints/run-1", blob});
  git(c.path, {"update-ref", "refs/checkpoints/run-2", "origin/main"});

  // A worktree with changes on a branch, a detached one with a commit of its own, a clean one.
  const QString dirty = c.dir.path() + "/dirty";
  const QString detached = c.dir.path() + "/detached";
  const QString clean = c.dir.path() + "/clean";
  const QString gone = c.dir.path() + "/gone";
  git(c.path, {"worktree", "add", "-q", "-b", "dirty", dirty, "origin/main"});
  // A renamed file whose old name reads like a status entry counts once.
  commitOne(dirty, "? odd", "odd\n", "Odd name");
  git(dirty, {"mv", "--", "? odd", "renamed"});
  writeFile(dirty + "/README.md", "edited\n");
  writeFile(dirty + "/new one.txt", "new\n");
  git(c.path, {"worktree", "add", "-q", "--detach", detached, "origin/main"});
  commitOne(detached, "d.txt", "d\n", "Detached work");
  git(c.path, {"worktree", "add", "-q", "-b", "clean", clean, "origin/main"});
  git(c.path, {"worktree", "add", "-q", "-b", "gone", gone, "origin/main"});
  QDir(gone).removeRecursively();

  const LocalWork work = c.read();
  EXPECT_EQ(work.branches, QList<LocalWorkRef>({{1, "dirty"}, {2, "work"}}));
  EXPECT_EQ(work.tags, QList<LocalWorkRef>({{2, "v1"}}));
  EXPECT_EQ(work.stashes, QStringList({"On work: Half done"}));
  // The main worktree is clean; git orders the others as it likes.
  EXPECT_EQ(QSet<QString>({work.worktrees.value(0).path, work.worktrees.value(1).path}),
            QSet<QString>({dirty, detached}));
  for (const LocalWorkWorktree& worktree : work.worktrees) {
    if (worktree.path == dirty) {
      EXPECT_EQ(worktree, (LocalWorkWorktree{QString("dirty"), 3, 0, dirty}));
    }
    if (worktree.path == detached) {
      EXPECT_EQ(worktree, (LocalWorkWorktree{std::nullopt, 0, 1, detached}));
    }
  }
  EXPECT_EQ(work.recoveryCopies, 0);
  ASSERT_EQ(work.otherRefs.size(), 1);
  EXPECT_EQ(work.otherRefs[0].name, "refs/checkpoints");
  EXPECT_EQ(work.otherRefs[0].refs, 2);
  EXPECT_GT(work.otherRefs[0].bytes, 0);
  EXPECT_TRUE(work.goneBranches.isEmpty());

  // Compared with no tips at all, every branch and tag counts with all its commits.
  const LocalWork alone = c.read(QStringList());
  EXPECT_EQ(alone.branches, QList<LocalWorkRef>({{1, "clean"}, {2, "dirty"}, {1, "gone"}, {1, "main"}, {3, "work"}}));
  EXPECT_EQ(alone.tags, QList<LocalWorkRef>({{1, "light"}, {3, "v1"}}));
}

// A snapshot of a clone's current branch as the repository model would read it.
GitSnapshot snapshotOf(const QString& path, int ahead, int behind, bool gone = false) {
  GitSnapshot snapshot;
  snapshot.branch = "main";
  snapshot.head = git(path, {"rev-parse", "HEAD"});
  GitBranch branch;
  branch.name = "main";
  branch.current = true;
  branch.upstream = "refs/remotes/origin/main";
  branch.ahead = ahead;
  branch.behind = behind;
  branch.upstreamGone = gone;
  GitBranch tracking = branch;
  tracking.remote = true;
  snapshot.branches = {tracking, branch};
  return snapshot;
}

TEST(GitLocalWorkTest, UpstreamMarksTellUnpushedFromUnpulled) {
  Clone c;
  const QString other = c.dir.path() + "/other";
  git(c.dir.path(), {"clone", "-q", c.bare, other});
  const QString pulled = commitOne(other, "r.txt", "r\n", "Remote work");
  git(other, {"push", "-q", "origin", "main"});
  git(c.path, {"fetch", "-q"});
  const QString one = commitOne(c.path, "l1.txt", "1\n", "Local one");
  const QString two = commitOne(c.path, "l2.txt", "2\n", "Local two");

  const UpstreamMarks marks = vexa::testing::waitFor(c.service.upstreamMarks(c.repository, snapshotOf(c.path, 2, 1)));
  EXPECT_EQ(marks.upstream(), "origin/main");
  EXPECT_EQ(marks.unpushed(), QSet<QString>({one, two}));
  EXPECT_EQ(marks.unpulled(), QSet<QString>({pulled}));

  // Even with its upstream: no git at all.
  const auto runs = c.spawner->calls.size();
  EXPECT_EQ(vexa::testing::waitFor(c.service.upstreamMarks(c.repository, snapshotOf(c.path, 0, 0))),
            UpstreamMarks("origin/main"));
  EXPECT_EQ(vexa::testing::waitFor(c.service.upstreamMarks(c.repository, snapshotOf(c.path, 2, 1, true))),
            UpstreamMarks());
  GitSnapshot detached = snapshotOf(c.path, 2, 1);
  detached.branch = "Detached HEAD · " + one.left(8);
  EXPECT_EQ(vexa::testing::waitFor(c.service.upstreamMarks(c.repository, detached)), UpstreamMarks());
  GitSnapshot unborn = snapshotOf(c.path, 2, 1);
  unborn.head.reset();
  EXPECT_EQ(vexa::testing::waitFor(c.service.upstreamMarks(c.repository, unborn)), UpstreamMarks());
  EXPECT_EQ(c.spawner->calls.size(), runs);
}

TEST(GitLocalWorkTest, UpstreamMarksKeepAtMost2000OnASide) {
  Clone c;
  // 2100 empty commits on top of main, written in one go.
  const QString head = git(c.path, {"rev-parse", "HEAD"});
  QByteArray stream;
  for (int i = 0; i < 2100; ++i) {
    const QByteArray message = "Commit " + QByteArray::number(i);
    stream += "commit refs/heads/main\ncommitter T <t@vexa.invalid> " + QByteArray::number(1700000000 + i) +
              " +0000\ndata " + QByteArray::number(message.size()) + "\n" + message + "\n";
    if (i == 0) stream += "from " + head.toUtf8() + "\n";
    stream += "\n";
  }
  QProcess import;
  import.setWorkingDirectory(c.path);
  import.start("git", {"fast-import", "--quiet", "--force"});
  import.write(stream);
  import.closeWriteChannel();
  ASSERT_TRUE(import.waitForFinished(120000));
  ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();

  const UpstreamMarks marks =
      vexa::testing::waitFor(c.service.upstreamMarks(c.repository, snapshotOf(c.path, 2100, 0)));
  EXPECT_EQ(marks.unpushed().size(), 2000);
  EXPECT_TRUE(marks.unpulled().isEmpty());
}

}  // namespace
}  // namespace vexa
