// Worktree locations, health reads and their words, against real repositories with a file://
// upstream and linked worktrees.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa/core/git/tests/git_work_fixture.h"
#include "vexa/core/git/worktree_health.h"
#include "vexa/core/git/worktree_location.h"
#include "vexa/core/git/worktree_overlaps.h"

namespace vexa {
namespace {

using testing::git;
using testing::IsolatedGit;
using testing::RemotePair;
using testing::runOrFail;
using testing::writeFile;
using testing::gitwork::commitOne;
using testing::gitwork::failureOf;

QString canonical(const QString& path) { return QDir(path).canonicalPath(); }

TEST(WorktreeLocation, WalksUpToTheRepositoryAndFollowsLinkedWorktrees) {
  IsolatedGit isolated;
  QTemporaryDir dir;
  const QString main = dir.path() + "/main";
  testing::makeGitRepository(main);
  git(main, {"worktree", "add", "-q", "-b", "side", dir.path() + "/linked"});
  QDir().mkpath(main + "/a/b/c");
  QDir().mkpath(dir.path() + "/linked/deep");
  writeFile(dir.path() + "/other/.git", "not a link\n");
  QDir().mkpath(dir.path() + "/other/inner");
  QDir().mkpath(dir.path() + "/linkedgit");
  QFile::link(main + "/.git", dir.path() + "/linkedgit/.git");
  QString deep = main;
  for (int i = 0; i < 33; ++i) deep += "/d";
  QDir().mkpath(deep);
  const QString common = canonical(main + "/.git");

  struct Case {
    QString name;
    QString path;
    int depth;
    std::optional<QString> root;
  };
  const QList<Case> cases{
      {"folder deep inside the main worktree", main + "/a/b/c", 32, main},
      {"linked worktree", dir.path() + "/linked/deep", 32, dir.path() + "/linked"},
      {"a .git file that is not a link stops the walk", dir.path() + "/other/inner", 32, std::nullopt},
      {"depth 0 looks at the folder itself only", main + "/a", 0, std::nullopt},
      {"a linked .git is passed over", dir.path() + "/linkedgit", 32, std::nullopt},
      {"33 folders below the top is too deep", deep, 32, std::nullopt},
      {"32 folders below is found with more depth", deep, 40, main},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const std::optional<WorktreeLocation> found = testing::waitFor(WorktreeLocation::of(c.path, c.depth));
    ASSERT_EQ(found.has_value(), c.root.has_value());
    if (!found) continue;
    EXPECT_EQ(found->root, *c.root);
    EXPECT_EQ(found->commonDir, common);
  }
}

// A clone of a file:// upstream (main with README.md, later.txt and Podfile.lock) and worktrees:
// "own" (two commits of its own, an untracked copy of later.txt, a link into the main worktree),
// "noise" (only Podfile.lock's version line changed), "settled" (merged into local main only).
struct HealthFixture {
  IsolatedGit isolated;
  RemotePair pair;
  QString main = canonical(pair.local);
  QString root = canonical(pair.dir.path());

  HealthFixture() {
    const QString fork = pair.head(pair.seed);
    pair.advanceRemote("Podfile.lock");
    writeFile(pair.seed + "/Podfile.lock", "COCOAPODS: 1.0\n");
    git(pair.seed, {"commit", "-q", "-am", "Pods"});
    writeFile(pair.seed + "/later.txt", "later\n");
    git(pair.seed, {"add", "later.txt"});
    git(pair.seed, {"commit", "-q", "-m", "Later"});
    git(pair.seed, {"push", "-q", "origin", "main"});
    git(main, {"pull", "-q"});
    git(main, {"remote", "set-head", "origin", "main"});

    git(main, {"worktree", "add", "-q", "-b", "claude/own", root + "/own", fork});
    commitOne(root + "/own", "a.txt", "a\n", "A");
    commitOne(root + "/own", "b.txt", "b\n", "B");
    writeFile(root + "/own/later.txt", "later\n");
    QDir().mkpath(main + "/node_modules");
    QFile::link(main + "/node_modules", root + "/own/node_modules");

    git(main, {"worktree", "add", "-q", "-b", "codex/noise", root + "/noise", "origin/main"});
    writeFile(root + "/noise/Podfile.lock", "COCOAPODS: 1.1\n");
    git(root + "/noise", {"commit", "-q", "-am", "Bump pods"});

    git(main, {"worktree", "add", "-q", "-b", "settled", root + "/settled", "origin/main"});
    commitOne(root + "/settled", "s.txt", "s\n", "S");
    git(main, {"merge", "-q", "--ff-only", "settled"});
  }
};

TEST(WorktreeHealth, ReadsOwnUncommittedNoiseSettledAndLinks) {
  HealthFixture fixture;
  GitService service;
  WorktreeHealthReads& reads = service.worktreeHealthReads();

  const WorktreeHealth own = testing::waitFor(reads.worktreeHealth(service, fixture.root + "/own"));
  EXPECT_EQ(own.branch, QString("claude/own"));
  EXPECT_FALSE(own.detached);
  EXPECT_TRUE(own.hasRemote);
  EXPECT_EQ(own.unpushed, 2);
  ASSERT_TRUE(own.defaultBranch.has_value());
  EXPECT_EQ(own.defaultBranch->ref(), "refs/remotes/origin/main");
  // later.txt is untracked but the default branch holds the same bytes: uncommitted, not own.
  EXPECT_EQ(own.uncommittedPaths, QStringList{"later.txt"});
  EXPECT_EQ(own.ownPaths, (QStringList{"a.txt", "b.txt"}));
  EXPECT_EQ(own.ownFiles, 2);
  EXPECT_EQ(own.onlyCopyFiles, 0);
  EXPECT_EQ(own.linksToMainPaths, QStringList{"node_modules"});
  EXPECT_EQ(own.inDefault(), false);
  EXPECT_TRUE(own.lastCommit.has_value());
  EXPECT_EQ(worktreeHealthSentence(own), QString("2 commits no remote has, 2 files of its own against main."));

  const WorktreeHealth noise = testing::waitFor(reads.worktreeHealth(service, fixture.root + "/noise"));
  EXPECT_EQ(noise.noisePaths, QStringList{"Podfile.lock"});
  EXPECT_EQ(noise.ownFiles, 0);
  EXPECT_EQ(noise.inDefault(), false);
  EXPECT_EQ(noise.contentInDefault(), false);

  const WorktreeHealth settled = testing::waitFor(reads.worktreeHealth(service, fixture.root + "/settled"));
  EXPECT_EQ(settled.settledIn, QString("main"));
  EXPECT_EQ(settled.ownFiles, 0);
  EXPECT_EQ(settled.inDefault(), true);
  EXPECT_EQ(worktreeHealthSentence(settled), QString("Already in main: nothing here is missing from main."));
  EXPECT_EQ(worktreeHealthWords(settled, WallTime(std::chrono::seconds(0)), false), QStringList{"1 not pushed"} << "In main");

  // The main worktree never lists links; a missing folder fails with the runner's sentence.
  const WorktreeHealth main = testing::waitFor(reads.worktreeHealth(service, fixture.main));
  EXPECT_TRUE(main.linksToMainPaths.isEmpty());
  EXPECT_TRUE(failureOf(reads.worktreeHealth(service, fixture.root + "/gone")).contains("does not exist"));
}

TEST(WorktreeHealth, DetachedUnbornAndRemoteless) {
  IsolatedGit isolated;
  QTemporaryDir dir;
  const QString plain = canonical(dir.path()) + "/plain";
  testing::makeGitRepository(plain);
  git(plain, {"checkout", "-q", "--detach"});
  commitOne(plain, "x.txt", "x\n", "X");
  GitService service;
  WorktreeHealthReads& reads = service.worktreeHealthReads();
  const WorktreeHealth detached = testing::waitFor(reads.worktreeHealth(service, plain));
  EXPECT_TRUE(detached.detached);
  EXPECT_FALSE(detached.branch.has_value());
  EXPECT_EQ(detached.name(), "plain");
  EXPECT_FALSE(detached.hasRemote);
  EXPECT_FALSE(detached.unpushed.has_value());
  EXPECT_FALSE(detached.defaultBranch.has_value());
  EXPECT_FALSE(detached.inDefault().has_value());
  EXPECT_EQ(worktreeHealthSentence(detached), std::nullopt);

  const QString unborn = canonical(dir.path()) + "/unborn";
  runOrFail("git", {"init", "-q", "-b", "main", unborn});
  writeFile(unborn + "/new.txt", "n\n");
  const WorktreeHealth empty = testing::waitFor(reads.worktreeHealth(service, unborn));
  EXPECT_EQ(empty.uncommittedPaths, QStringList{"new.txt"});
  EXPECT_FALSE(empty.lastCommit.has_value());
  EXPECT_FALSE(empty.contentInDefault().has_value());
  EXPECT_TRUE(empty.lastChange.has_value());
}

TEST(WorktreeHealth, DefaultBranchIsCachedForThirtySecondsEvenWhenNone) {
  IsolatedGit isolated;
  RemotePair pair;
  FakeClock clock;
  GitService service(nullptr, clock);
  WorktreeHealthReads& reads = service.worktreeHealthReads();
  const QString folder = canonical(pair.local);
  ASSERT_TRUE(testing::waitFor(reads.healthDefaultBranch(service, folder)).has_value());
  git(folder, {"remote", "remove", "origin"});
  clock.advance(std::chrono::seconds(29));
  EXPECT_TRUE(testing::waitFor(reads.healthDefaultBranch(service, folder)).has_value());
  clock.advance(std::chrono::seconds(2));
  EXPECT_FALSE(testing::waitFor(reads.healthDefaultBranch(service, folder)).has_value());
  git(folder, {"remote", "add", "origin", pair.bare});
  git(folder, {"fetch", "-q", "origin"});
  EXPECT_FALSE(testing::waitFor(reads.healthDefaultBranch(service, folder)).has_value());
}

TEST(WorktreeHealth, KeepsTwoHundredPathsAndCountsThemAll) {
  IsolatedGit isolated;
  RemotePair pair;
  const QString folder = canonical(pair.local);
  for (int i = 0; i < 205; ++i) writeFile(folder + "/many/f" + QString::number(i), QByteArray::number(i));
  git(folder, {"add", "many"});
  git(folder, {"commit", "-q", "-m", "Many"});
  writeFile(folder + "/only-here.txt", "mine\n");
  GitService service;
  const WorktreeHealth health = testing::waitFor(service.worktreeHealthReads().worktreeHealth(service, folder));
  EXPECT_EQ(health.ownFiles, 206);
  EXPECT_EQ(health.ownPaths.size(), 200);
  EXPECT_EQ(health.onlyCopyPaths, QStringList{"only-here.txt"});
  EXPECT_EQ(health.uncommittedPaths, QStringList{"only-here.txt"});
  EXPECT_EQ(health.unpushed, 1);
}

WorktreeHealth healthOf(QString path, QStringList own, QStringList uncommitted, bool withDefault = true) {
  WorktreeHealth health;
  health.path = path;
  health.branch = path.section('/', -1);
  health.ownPaths = own;
  health.ownFiles = static_cast<int>(own.size());
  health.uncommittedPaths = uncommitted;
  health.uncommittedFiles = static_cast<int>(uncommitted.size());
  if (withDefault) health.defaultBranch = DefaultBranch{"origin", "main"};
  return health;
}

TEST(WorktreeOverlaps, SharedPathsLockFilesAndWorktreesAlreadyInDefault) {
  const QList<WorktreeHealth> healths{
      healthOf("/r/a", {"x", "package-lock.json", "z"}, {"y"}),
      healthOf("/r/b", {"package-lock.json", "x"}, {}),
      healthOf("/r/c", {}, {"x", "y", "z", "w"}, false),
      healthOf("/r/done", {}, {}),
      healthOf("/r/lonely", {"q"}, {}),
  };
  const auto overlaps = worktreeOverlaps(healths);
  EXPECT_FALSE(overlaps.contains("/r/done"));
  EXPECT_FALSE(overlaps.contains("/r/lonely"));
  ASSERT_EQ(overlaps.value("/r/a").size(), 2);
  EXPECT_EQ(overlaps.value("/r/a")[0], (WorktreeOverlap{"b", {"x"}}));
  EXPECT_EQ(overlaps.value("/r/a")[1], (WorktreeOverlap{"c", {"x", "y", "z"}}));
  EXPECT_EQ(overlaps.value("/r/c")[0], (WorktreeOverlap{"a", {"x", "y", "z"}}));
  EXPECT_EQ(overlaps.value("/r/c")[1], (WorktreeOverlap{"b", {"x"}}));

  // The index kept up one worktree at a time gives what a whole rebuild gives.
  WorktreeOverlapIndex index;
  for (const WorktreeHealth& health : healths) index.put(health);
  index.put(healthOf("/r/b", {"z"}, {}));
  index.remove("/r/lonely");
  QList<WorktreeHealth> changed = healths;
  changed[1] = healthOf("/r/b", {"z"}, {});
  changed.removeLast();
  EXPECT_EQ(index.all(), worktreeOverlaps(changed));

  struct Words {
    QStringList paths;
    QString text;
  };
  for (const Words& w : {Words{{"a"}, "Overlaps with w: a"}, Words{{"a", "b"}, "Overlaps with w: a, b"},
                         Words{{"a", "b", "c"}, "Overlaps with w: a, b (+1)"}}) {
    EXPECT_EQ((WorktreeOverlap{"w", w.paths}.describe()), w.text);
  }
}

TEST(WorktreeHealthWords, SentencesWordsAndForgottenWorktrees) {
  const WallTime now(std::chrono::hours(24 * 400));
  WorktreeHealth health = healthOf("/r/w", {}, {"f"});
  health.lastChange = now - std::chrono::hours(2);
  EXPECT_EQ(worktreeHealthWords(health, now, false), QStringList{"Untouched 2 hours \u00b7 review"});
  EXPECT_TRUE(worktreeHealthWords(health, now, true).isEmpty());
  health.uncommittedPaths.clear();
  health.uncommittedFiles = 0;
  health.lastChange = now - std::chrono::hours(71);
  EXPECT_EQ(worktreeHealthWords(health, now, false), QStringList{"In main"});
  health.lastChange = now - std::chrono::hours(72);
  EXPECT_EQ(worktreeHealthWords(health, now, false), (QStringList{"In main", "Untouched 3 days \u00b7 review"}));

  WorktreeHealth detached = healthOf("/r/d", {}, {});
  detached.detached = true;
  detached.unpushed = 1;
  detached.ownFiles = 0;
  detached.uncommittedFiles = 1;
  EXPECT_EQ(worktreeHealthSentence(detached), QString("1 commit not on any branch."));
  WorktreeHealth noDefault = healthOf("/r/n", {}, {}, false);
  noDefault.hasRemote = true;
  EXPECT_EQ(worktreeHealthSentence(noDefault), QString("No default branch to compare with."));
  EXPECT_EQ(worktreeHealthWords(noDefault, now, false), QStringList{"No default branch"});
  noDefault.hasRemote = false;
  EXPECT_EQ(worktreeHealthSentence(noDefault), std::nullopt);
  EXPECT_EQ(worktreeAge(std::chrono::hours(24)), "1 day");
  EXPECT_EQ(worktreeAge(std::chrono::hours(23) + std::chrono::minutes(59)), "23 hours");
}

}  // namespace
}  // namespace vexa
