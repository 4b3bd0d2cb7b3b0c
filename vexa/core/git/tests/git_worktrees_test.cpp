#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/tests/git_work_fixture.h"
#include "vexa/core/git/tests/test_spawner.h"

namespace vexa {
namespace {

using namespace testing::gitwork;
using testing::git;
using testing::writeFile;

// A repository with a second worktree ("feature", one commit ahead of main) beside it.
struct Worktrees {
  testing::IsolatedGit home;
  QTemporaryDir dir;
  QString mainPath;
  QString featurePath;
  GitRepository main;
  GitRepository feature;
  QString first;      // main's commit
  QString ahead;      // feature's commit
  std::shared_ptr<testing::TestSpawner> spawner = std::make_shared<testing::TestSpawner>();
  GitService service{spawner};
  QStringList announced;

  Worktrees() {
    mainPath = dir.path() + "/main";
    featurePath = dir.path() + "/feature";
    testing::makeGitRepository(mainPath);
    first = git(mainPath, {"rev-parse", "HEAD"});
    git(mainPath, {"worktree", "add", "-q", "-b", "feature", featurePath});
    ahead = commitOne(featurePath, "feature.txt", "feature\n", "Feature work");
    main = openedAt(mainPath);
    feature = openedAt(featurePath);
    QObject::connect(&service, &GitService::changes, [this](const QString& c) { announced << c; });
  }
  ~Worktrees() { finish(service.dispose()); }

  QString branchOf(const QString& folder) { return git(folder, {"branch", "--show-current"}); }
  QString headOf(const QString& folder) { return git(folder, {"rev-parse", "HEAD"}); }
};

TEST(GitWorktreesTest, AddsWorktreesOnNewExistingAndDetachedHeads) {
  Worktrees w;
  const QString added = w.dir.path() + "/added";
  GitWorktreeAddOptions fresh;
  fresh.startPoint = "feature";
  finish(w.service.addWorktree(w.main, added, "topic", fresh));
  EXPECT_EQ(w.branchOf(added), "topic");
  EXPECT_EQ(w.headOf(added), w.ahead);
  EXPECT_EQ(w.announced, QStringList{w.main.commonDir});

  // An existing branch; a start point given with it is neither resolved nor passed.
  git(w.mainPath, {"branch", "existing", w.first});
  const QString existing = w.dir.path() + "/existing";
  GitWorktreeAddOptions take;
  take.create = false;
  take.startPoint = "no-such-revision";
  finish(w.service.addWorktree(w.main, existing, "existing", take));
  EXPECT_EQ(w.branchOf(existing), "existing");
  EXPECT_EQ(w.spawner->calls.back().arguments.mid(2),
            QStringList({"worktree", "add", "--", existing, "existing"}));

  const QString detached = w.dir.path() + "/detached";
  finish(w.service.addDetachedWorktree(w.main, detached, "feature~1"));
  EXPECT_EQ(w.headOf(detached), w.first);
  EXPECT_EQ(w.branchOf(detached), "");

  finish(w.service.removeOwnWorktree(w.main, detached));
  EXPECT_FALSE(QFileInfo::exists(detached));
}

TEST(GitWorktreesTest, BranchNamesAndRevisionsNeverReachGitAsOptions) {
  Worktrees w;
  const QString path = w.dir.path() + "/new";
  for (const QString& name : {QString("-b"), QString("--orphan=x"), QString("a..b"), QString("")}) {
    EXPECT_FALSE(failureOf(w.service.addWorktree(w.main, path, name)).isEmpty()) << name.toStdString();
    EXPECT_FALSE(failureOf(w.service.checkout(w.main, name)).isEmpty()) << name.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(w.branchOf(w.mainPath), "main");
  // A revision that reads like an option is only ever a revision.
  EXPECT_FALSE(failureOf(w.service.addDetachedWorktree(w.main, path, "--output=/tmp/x")).isEmpty());
  EXPECT_EQ(failureOf(w.service.addDetachedWorktree(w.main, path, "  ")), "Choose a commit or full reference.");
  GitWorktreeAddOptions start;
  start.startPoint = "--all";
  EXPECT_FALSE(failureOf(w.service.addWorktree(w.main, path, "fine", start)).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(path));
  // Nothing of this changed the repository, so nothing was announced.
  EXPECT_TRUE(w.announced.isEmpty());
}

TEST(GitWorktreesTest, AuthorizeRunsUnderTheLockAndCanRefuse) {
  Worktrees w;
  const QString path = w.dir.path() + "/refused";
  GitWorktreeAddOptions options;
  options.authorize = [] { throw GitFailure("No longer allowed."); };
  EXPECT_EQ(failureOf(w.service.addWorktree(w.main, path, "refused", options)), "No longer allowed.");
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(git(w.mainPath, {"branch", "--list", "refused"}), "");
}

TEST(GitWorktreesTest, CheckoutRechecksWhatTheConfirmationShowed) {
  Worktrees w;
  git(w.mainPath, {"branch", "other"});
  // A stale confirmation changes nothing and is not announced.
  GitCheckoutOptions stale;
  stale.expectedBranch = "main";
  stale.expectedHead = w.ahead;
  EXPECT_EQ(failureOf(w.service.checkout(w.main, "other", stale)),
            "The current branch changed while confirmation was open. Review it and try again.");
  EXPECT_EQ(w.branchOf(w.mainPath), "main");
  EXPECT_TRUE(w.announced.isEmpty());

  GitCheckoutOptions shown;
  shown.expectedBranch = "main";
  shown.expectedHead = w.first;
  finish(w.service.checkout(w.main, "other", shown));
  EXPECT_EQ(w.branchOf(w.mainPath), "other");
  EXPECT_EQ(w.announced, QStringList{w.main.commonDir});
  const auto& last = w.spawner->calls.back();
  EXPECT_EQ(last.arguments.mid(2), QStringList({"switch", "--no-overwrite-ignore", "other"}));
  EXPECT_EQ(last.options.environment.value("GIT_NO_LAZY_FETCH"), "0");

  GitCheckoutOptions create;
  create.create = true;
  finish(w.service.checkout(w.main, "made", create));
  EXPECT_EQ(w.branchOf(w.mainPath), "made");

  // A detached HEAD is confirmed by its label; progress listeners add the progress flag.
  git(w.mainPath, {"switch", "-q", "--detach", w.first});
  GitCheckoutOptions detached;
  detached.expectedBranch = "Detached HEAD · " + w.first.left(8);
  detached.expectedHead = w.first;
  GitRunContext listening;
  listening.progress = [](const GitProgress&) {};
  finish(w.service.checkout(w.main, "main", detached, listening));
  EXPECT_EQ(w.branchOf(w.mainPath), "main");
  EXPECT_EQ(w.spawner->calls.back().arguments.mid(2),
            QStringList({"switch", "--progress", "--no-overwrite-ignore", "main"}));
}

TEST(GitWorktreesTest, CommitsOnlyADetachedHeadHoldsStopTheSwitchWithoutBackups) {
  Worktrees w;
  git(w.mainPath, {"switch", "-q", "--detach"});
  commitOne(w.mainPath, "a.txt", "a\n", "Loose one");
  const QString loose = commitOne(w.mainPath, "b.txt", "b\n", "Loose two");
  const QString shortFeature = w.ahead.left(8);

  EXPECT_EQ(failureOf(w.service.switchDetached(w.main, "feature", std::nullopt, std::nullopt)),
            "The detached HEAD has 2 commits that no branch, tag or remote contains. Create a branch there, or "
            "enable backups, before switching to " + shortFeature + ".");
  EXPECT_EQ(failureOf(w.service.checkout(w.main, "main")),
            "The detached HEAD has 2 commits that no branch, tag or remote contains. Create a branch there, or "
            "enable backups, before switching to main.");
  EXPECT_EQ(w.headOf(w.mainPath), loose);

  // Once a branch holds them, the switch goes ahead.
  git(w.mainPath, {"branch", "kept"});
  finish(w.service.switchDetached(w.main, "feature", std::nullopt, std::nullopt));
  EXPECT_EQ(w.headOf(w.mainPath), w.ahead);
  EXPECT_EQ(w.branchOf(w.mainPath), "");
}

// Backups that are on: they keep the detached commits, so the switch may leave them.
class KeepingBackups : public RepositoryBackups {
 public:
  QStringList labels;
  bool enabled() const override { return true; }
  QCoro::Task<void> keepHead(GitRepository, QString label) override {
    labels << "keep: " + label;
    co_return;
  }
  QCoro::Task<void> beforeMutation(GitRepository, QString label) override {
    labels << label;
    co_return;
  }
};

TEST(GitWorktreesTest, BackupsKeepDetachedCommitsOrCopyBeforeTheSwitch) {
  Worktrees w;
  auto backups = std::make_shared<KeepingBackups>();
  w.service.setBackups(backups);
  finish(w.service.checkout(w.main, "side", {.create = true}));
  git(w.mainPath, {"switch", "-q", "--detach"});
  commitOne(w.mainPath, "a.txt", "a\n", "Loose");
  finish(w.service.checkout(w.main, "main"));
  finish(w.service.switchDetached(w.main, w.first, std::nullopt, std::nullopt));
  EXPECT_EQ(backups->labels, QStringList({"Before switching to side", "keep: Before leaving detached HEAD for main",
                                          "Before switching to " + w.first.left(8)}));
}

TEST(GitWorktreesTest, TakesAHeldBranchAndTheHolderMovesToTheSameCommit) {
  Worktrees w;
  int rechecks = 0;
  // Without a release branch the holder ends on a detached HEAD at its head.
  finish(w.service.checkoutFromWorktree(w.main, "feature", "main", w.first, w.feature, w.ahead,
                                        [&] { ++rechecks; }, std::nullopt));
  EXPECT_EQ(w.branchOf(w.mainPath), "feature");
  EXPECT_EQ(w.branchOf(w.featurePath), "");
  EXPECT_EQ(w.headOf(w.featurePath), w.ahead);
  EXPECT_EQ(rechecks, 1);
  EXPECT_EQ(w.announced, QStringList{w.main.commonDir});

  // With a release branch at the holder's head, the holder moves onto it.
  git(w.mainPath, {"switch", "-q", "main"});
  git(w.featurePath, {"switch", "-q", "feature"});
  git(w.mainPath, {"branch", "parking", w.ahead});
  finish(w.service.checkoutFromWorktree(w.main, "feature", std::nullopt, std::nullopt, w.feature, w.ahead, {},
                                        QString("parking")));
  EXPECT_EQ(w.branchOf(w.mainPath), "feature");
  EXPECT_EQ(w.branchOf(w.featurePath), "parking");
}

TEST(GitWorktreesTest, TakeOverRefusesWhatChangedWhileTheDialogWasOpen) {
  Worktrees w;
  const auto take = [&](GitRepository holder, QString holderHead, std::optional<QString> release,
                        std::function<void()> recheck = {}) {
    return failureOf(w.service.checkoutFromWorktree(w.main, "feature", "main", w.first, holder, holderHead,
                                                    recheck, release));
  };
  EXPECT_EQ(take(w.main, w.first, std::nullopt), "Choose another worktree of this repository.");
    QTemporaryDir elsewhere;
  testing::makeGitRepository(elsewhere.path());
  EXPECT_EQ(take(openedAt(elsewhere.path()), w.ahead, std::nullopt), "Choose another worktree of this repository.");

  // A release branch one commit away from the holder's head.
  git(w.mainPath, {"branch", "parking", w.first});
  EXPECT_EQ(take(w.feature, w.ahead, QString("parking")),
            "parking moved or was checked out while confirmation was open. Review it and try again.");
  // The holder's head moved.
  EXPECT_EQ(take(w.feature, w.first, std::nullopt),
            w.feature.path + " changed while confirmation was open. Review it and try again.");
  // The holder is in the middle of a rebase.
  QDir().mkpath(w.feature.gitDir + "/rebase-merge");
  EXPECT_EQ(take(w.feature, w.ahead, std::nullopt),
            "A Git operation is unfinished in " + w.feature.path + ". Continue or abort it there first.");
  QDir(w.feature.gitDir + "/rebase-merge").removeRecursively();
  // The caller's own last check.
  EXPECT_EQ(take(w.feature, w.ahead, std::nullopt, [] { throw GitFailure("A chat started working here."); }),
            "A chat started working here.");

  EXPECT_EQ(w.branchOf(w.mainPath), "main");
  EXPECT_EQ(w.branchOf(w.featurePath), "feature");
}

TEST(GitWorktreesTest, AFailedSwitchGivesTheBranchBackToTheHolder) {
  Worktrees w;
  // An untracked file that the switch would overwrite.
  writeFile(w.mainPath + "/feature.txt", "mine\n");
  const QString message =
      failureOf(w.service.checkoutFromWorktree(w.main, "feature", "main", w.first, w.feature, w.ahead, {},
                                               std::nullopt));
  EXPECT_TRUE(message.contains("untracked working tree files would be overwritten")) << message.toStdString();
  EXPECT_FALSE(message.contains("could not go back"));
  EXPECT_EQ(w.branchOf(w.featurePath), "feature");
  EXPECT_EQ(w.branchOf(w.mainPath), "main");
  QFile mine(w.mainPath + "/feature.txt");
  ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
  EXPECT_EQ(mine.readAll(), "mine\n");
  EXPECT_EQ(w.announced, QStringList{w.main.commonDir});
}

TEST(GitWorktreesTest, SubmodulesAreSetUpOnlyWhereThereAreAny) {
  Worktrees w;
  finish(w.service.initSubmodules(w.main, w.mainPath, WorktreeSubmodules::all));
  EXPECT_TRUE(w.spawner->calls.empty());
  EXPECT_TRUE(w.announced.isEmpty());

  writeFile(w.mainPath + "/.gitmodules", "");
  finish(w.service.initSubmodules(w.main, w.mainPath, WorktreeSubmodules::none));
  EXPECT_TRUE(w.spawner->calls.empty());
  bool authorized = false;
  finish(w.service.initSubmodules(w.main, w.mainPath, WorktreeSubmodules::topLevel, [&] { authorized = true; }));
  EXPECT_TRUE(authorized);
  ASSERT_EQ(w.spawner->calls.size(), 1u);
  EXPECT_EQ(w.spawner->calls.back().arguments.mid(2), QStringList({"submodule", "update", "--init"}));
  finish(w.service.initSubmodules(w.main, w.mainPath, WorktreeSubmodules::all));
  EXPECT_EQ(w.spawner->calls.back().arguments.mid(2),
            QStringList({"submodule", "update", "--init", "--recursive"}));
  EXPECT_EQ(w.announced.size(), 2);

  EXPECT_EQ(worktreeSubmodulesFromStored("topLevel"), WorktreeSubmodules::topLevel);
  EXPECT_EQ(worktreeSubmodulesFromStored("recursive"), WorktreeSubmodules::all);
  EXPECT_EQ(toStored(WorktreeSubmodules::none), "none");
}

}  // namespace
}  // namespace vexa
