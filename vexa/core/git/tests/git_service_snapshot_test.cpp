#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/not_git_repository.h"
#include "vexa/core/platform/direct_process_spawner.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;
using vexa::testing::makeGitRepository;
using vexa::testing::runOrFail;

using vexa::testing::writeFile;

namespace {

// The real spawner, remembering the git subcommand of every run.
class RecordingSpawner : public ProcessSpawner {
 public:
  QCoro::Task<SpawnResult> run(QString executable, QStringList arguments,
                               SpawnOptions options) override {
    QStringList command = arguments;
    while (!command.isEmpty() && command.first().startsWith("--")) command.removeFirst();
    subcommands << command.value(0);
    co_return co_await inner_.run(std::move(executable), std::move(arguments), std::move(options));
  }
  OneShot<> close() override { return inner_.close(); }
  int count(const QString& subcommand) const { return subcommands.count(subcommand); }

  QStringList subcommands;

 private:
  DirectProcessSpawner inner_;
};

struct Fixture {
  QTemporaryDir dir;
  QString repo = dir.path() + "/repo";
  std::shared_ptr<RecordingSpawner> spawner = std::make_shared<RecordingSpawner>();
  GitService service{spawner};

  QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }
};

template <typename E, typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    vexa::testing::waitFor(std::move(task));
  } catch (const E& failure) {
    return failure.message();
  }
  return QStringLiteral("no failure");
}

}  // namespace

TEST(GitOpen, FoldersInsideOutsideAndMissing) {
  Fixture f;
  makeGitRepository(f.repo);
  QDir().mkpath(f.repo + "/sub/deeper");
  const GitRepository opened = vexa::testing::waitFor(f.service.open(f.repo + "/sub/deeper"));
  EXPECT_EQ(opened.path, f.canonical(f.repo));
  EXPECT_EQ(opened.gitDir, f.canonical(f.repo) + "/.git");
  EXPECT_EQ(opened.commonDir, f.canonical(f.repo) + "/.git");

  // Links are resolved, so one repository has one identity.
  ASSERT_TRUE(QFile::link(f.repo, f.dir.path() + "/alias"));
  EXPECT_EQ(vexa::testing::waitFor(f.service.open(f.dir.path() + "/alias")), opened);

  EXPECT_EQ(failureOf<ArgumentError>(f.service.open("")), "Enter a repository path.");
  const QString empty = f.dir.path() + "/empty";
  QDir().mkpath(empty);
  EXPECT_EQ(failureOf<NotGitRepository>(f.service.open(empty)), empty + " is not a Git repository.");
  const QString missing = f.dir.path() + "/missing";
  const QString message = failureOf<GitFailure>(f.service.open(missing));
  EXPECT_TRUE(message.contains("does not exist")) << message.toStdString();
  EXPECT_FALSE(message.contains("not a Git repository"));
}

TEST(GitOpen, OneRunAnswersAllThreeUnlessAPathHoldsALineBreak) {
  Fixture f;
  const QString odd = f.dir.path() + "/line\nbreak";
  makeGitRepository(odd);
  const GitRepository opened = vexa::testing::waitFor(f.service.open(odd));
  EXPECT_EQ(opened.path, f.canonical(odd));
  EXPECT_EQ(opened.gitDir, f.canonical(odd) + "/.git");
  EXPECT_EQ(opened.commonDir, f.canonical(odd) + "/.git");
}

TEST(GitOpen, ALinkedWorktreeHasItsOwnGitFolderAndTheMainCommonFolder) {
  Fixture f;
  makeGitRepository(f.repo);
  runOrFail("git", {"-C", f.repo, "worktree", "add", "-q", "-b", "side", f.dir.path() + "/side"});
  const GitRepository side = vexa::testing::waitFor(f.service.open(f.dir.path() + "/side"));
  EXPECT_EQ(side.path, f.canonical(f.dir.path() + "/side"));
  EXPECT_EQ(side.gitDir, f.canonical(f.repo) + "/.git/worktrees/side");
  EXPECT_EQ(side.commonDir, f.canonical(f.repo) + "/.git");

  const GitSnapshot snapshot = vexa::testing::waitFor(f.service.snapshot(side));
  EXPECT_EQ(snapshot.branch, "side");
  ASSERT_EQ(snapshot.worktrees.size(), 2);
  EXPECT_TRUE(snapshot.worktrees[0].main);
  EXPECT_EQ(snapshot.worktrees[1].branch, "side");
  EXPECT_EQ(snapshot.commits.size(), 1);
}

TEST(GitSnapshot, UnbornBranchRenameAndIgnoredChanges) {
  Fixture f;
  runOrFail("git", {"init", "-q", "-b", "trunk", f.repo});
  writeFile(f.repo + "/a.txt", "a\n");
  runOrFail("git", {"-C", f.repo, "add", "a.txt"});
  const GitRepository unborn = vexa::testing::waitFor(f.service.open(f.repo));
  const GitSnapshot empty = vexa::testing::waitFor(f.service.snapshot(unborn));
  EXPECT_EQ(empty.branch, "trunk");
  EXPECT_EQ(empty.head, std::nullopt);
  EXPECT_TRUE(empty.commits.isEmpty());
  ASSERT_EQ(empty.changes.size(), 1);
  EXPECT_TRUE(empty.changes[0].beforeAbsent);
  EXPECT_TRUE(empty.fingerprint);

  runOrFail("git", {"-C", f.repo, "-c", "user.name=T", "-c", "user.email=t@vexa.invalid", "commit",
                    "-q", "-m", "first"});
  QDir().mkpath(f.repo + "/moved");
  ASSERT_TRUE(QFile::rename(f.repo + "/a.txt", f.repo + "/moved/a.txt"));
  writeFile(f.repo + "/build.log", "noise\n");
  writeFile(f.repo + "/.vxignore", "*.log\n");
  const GitSnapshot moved = vexa::testing::waitFor(f.service.snapshot(unborn));
  ASSERT_EQ(moved.changes.size(), 3);
  EXPECT_EQ(moved.changes[0].status, "R");
  EXPECT_EQ(moved.changes[0].oldPath, "a.txt");
  EXPECT_EQ(moved.changes[0].path, "moved/a.txt");
  EXPECT_EQ(moved.changes[1].path, ".vxignore");
  EXPECT_FALSE(moved.changes[1].vxignored);
  EXPECT_EQ(moved.changes[2].path, "build.log");
  EXPECT_TRUE(moved.changes[2].vxignored);
  EXPECT_EQ(moved.commits.size(), 1);
  EXPECT_EQ(moved.commits[0].subject, "first");

  // A rule that is no valid expression fails the read.
  writeFile(f.repo + "/.vxignore", "[z-a]\n");
  EXPECT_THROW(vexa::testing::waitFor(f.service.snapshot(unborn)), FormatError);
}

// Names git allows but UTF-8 does not: raw bytes, written past Qt's text file names.
void writeRaw(const QByteArray& path, const QByteArray& bytes) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  ::close(fd);
}

TEST(GitSnapshot, ANameThatIsNotUtf8IsShownMarkedAndRefusedAlone) {
  Fixture f;
  makeGitRepository(f.repo);
  writeFile(f.repo + "/README.md", "changed\n");
  const QByteArray repo = QFile::encodeName(f.repo);
  writeRaw(repo + "/caf\xe9.txt", "latin-1 name\n");
  const QString head = vexa::testing::git(f.repo, {"rev-parse", "HEAD"}).trimmed();
  writeRaw(repo + "/.git/refs/heads/caf\xe9", head.toLatin1() + "\n");
  const GitRepository repository = vexa::testing::waitFor(f.service.open(f.repo));

  const GitSnapshot snapshot = vexa::testing::waitFor(f.service.snapshot(repository));
  EXPECT_EQ(snapshot.branch, "main");
  EXPECT_EQ(snapshot.commits.size(), 1);
  ASSERT_EQ(snapshot.changes.size(), 2);
  EXPECT_EQ(snapshot.changes[0].path, "README.md");
  EXPECT_FALSE(snapshot.changes[0].unrepresentable);
  const GitChange odd = snapshot.changes[1];
  EXPECT_EQ(odd.path, QStringLiteral("caf\uFFFD.txt"));
  EXPECT_TRUE(odd.unrepresentable);
  // Its file cannot be looked at by this name, so a poll cannot tell whether it changed.
  EXPECT_EQ(snapshot.fingerprint, std::nullopt);
  const QString branchName = QStringLiteral("caf\uFFFD");
  auto branch = std::find_if(snapshot.branches.begin(), snapshot.branches.end(),
                             [&](const GitBranch& b) { return b.name == branchName; });
  ASSERT_NE(branch, snapshot.branches.end());
  EXPECT_TRUE(branch->unrepresentable);
  EXPECT_EQ(branch->oid, head);
  EXPECT_EQ(std::count_if(snapshot.refs.begin(), snapshot.refs.end(),
                          [](const GitReference& r) { return r.unrepresentable; }),
            1);

  // Every operation on them refuses with a sentence; the other change reads as usual.
  const QString pathRefusal = QStringLiteral("The file name \"caf\uFFFD.txt\" is not valid UTF-8, so vexa cannot "
                                             "hand it to Git. Rename the file in a terminal to work with it here.");
  EXPECT_EQ(failureOf<GitFailure>(f.service.readVersion(repository, odd, false)), pathRefusal);
  EXPECT_EQ(failureOf<GitFailure>(f.service.diff(repository, odd)), pathRefusal);
  EXPECT_EQ(failureOf<GitFailure>(f.service.generated(repository, odd.path)), pathRefusal);
  const QString refRefusal = QStringLiteral("The name \"caf\uFFFD\" is not valid UTF-8, so vexa cannot hand it to "
                                            "Git. Rename the branch or tag in a terminal to work with it here.");
  EXPECT_EQ(failureOf<GitFailure>(f.service.checkout(repository, branchName)), refRefusal);
  EXPECT_EQ(failureOf<GitFailure>(f.service.switchDetached(repository, branchName, std::nullopt, std::nullopt)),
            refRefusal);
  GitLogOptions history;
  history.ref = branchName;
  EXPECT_EQ(failureOf<GitFailure>(f.service.log(repository, history)), refRefusal);
  EXPECT_EQ(vexa::testing::waitFor(f.service.readVersion(repository, snapshot.changes[0], false)), "changed\n");
}

TEST(GitSnapshot, AConflictIsListedAndHasNoFingerprint) {
  Fixture f;
  makeGitRepository(f.repo);
  writeFile(f.repo + "/a.txt", "base\n");
  runOrFail("git", {"-C", f.repo, "add", "."});
  runOrFail("git", {"-C", f.repo, "commit", "-q", "-m", "base"});
  runOrFail("git", {"-C", f.repo, "checkout", "-q", "-b", "other"});
  writeFile(f.repo + "/a.txt", "other\n");
  runOrFail("git", {"-C", f.repo, "commit", "-q", "-am", "other"});
  runOrFail("git", {"-C", f.repo, "checkout", "-q", "main"});
  writeFile(f.repo + "/a.txt", "main\n");
  runOrFail("git", {"-C", f.repo, "commit", "-q", "-am", "main"});
  QProcess merge;
  merge.start("git", {"-C", f.repo, "merge", "other"});
  merge.waitForFinished(30000);

  const GitRepository repository = vexa::testing::waitFor(f.service.open(f.repo));
  const GitSnapshot snapshot = vexa::testing::waitFor(f.service.snapshot(repository));
  ASSERT_EQ(snapshot.changes.size(), 1);
  EXPECT_EQ(snapshot.changes[0].scope, ChangeScope::conflict);
  EXPECT_EQ(snapshot.changes[0].status, "UU");
  EXPECT_EQ(snapshot.fingerprint, std::nullopt);
  EXPECT_EQ(snapshot.branch, "main");
}

TEST(GitSnapshot, HistoryIsReadAgainOnlyWhenRefsMoveAndAtMostThirtyTwoAreKept) {
  Fixture f;
  makeGitRepository(f.repo);
  const GitRepository repository = vexa::testing::waitFor(f.service.open(f.repo));
  vexa::testing::waitFor(f.service.snapshot(repository));
  const GitSnapshot again = vexa::testing::waitFor(f.service.snapshot(repository));
  EXPECT_EQ(f.spawner->count("log"), 1);
  EXPECT_EQ(again.commits.size(), 1);
  runOrFail("git", {"-C", f.repo, "commit", "-q", "--allow-empty", "-m", "second"});
  EXPECT_EQ(vexa::testing::waitFor(f.service.snapshot(repository)).commits.size(), 2);
  EXPECT_EQ(f.spawner->count("log"), 2);
  vexa::testing::waitFor(f.service.snapshot(repository, 1));  // another limit is another history
  EXPECT_EQ(f.spawner->count("log"), 3);

  // 32 other worktrees read after it push its history out.
  for (int i = 0; i < 32; ++i) {
    const QString path = f.dir.path() + QString("/w%1").arg(i);
    runOrFail("git", {"-C", f.repo, "worktree", "add", "-q", "--detach", path});
  }
  const GitRepository first = vexa::testing::waitFor(f.service.open(f.repo));
  vexa::testing::waitFor(f.service.snapshot(first));  // the listing changed: read again
  const int reads = f.spawner->count("log");
  for (int i = 0; i < 31; ++i) {
    vexa::testing::waitFor(f.service.snapshot(vexa::testing::waitFor(f.service.open(f.dir.path() + QString("/w%1").arg(i)))));
  }
  vexa::testing::waitFor(f.service.snapshot(first));
  EXPECT_EQ(f.spawner->count("log"), reads + 31);  // 32 entries: still cached
  vexa::testing::waitFor(f.service.snapshot(vexa::testing::waitFor(f.service.open(f.dir.path() + "/w31"))));
  vexa::testing::waitFor(f.service.snapshot(vexa::testing::waitFor(f.service.open(f.dir.path() + "/w0"))));
  EXPECT_EQ(f.spawner->count("log"), reads + 33);  // w0 was the oldest and was dropped
}
