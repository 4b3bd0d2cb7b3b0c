// Turn snapshots in real git repositories: what is captured, what is left out for its size, and
// the changes between two snapshots; the user's index is never written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/turns/turn_snapshots.h"
#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_service.h"

namespace vexa {
namespace {

using testing::git;

using testing::writeFile;

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sparse file of the size: no disk space, real bytes for git.
void sparse(const QString& path, qint64 size) {
  writeFile(path, {});
  ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
}

// git with dates of its own (a commit made long ago, a cherry-pick keeping its author date).
void gitDated(const QString& folder, const QStringList& arguments, const QString& authorDate,
              const QString& committerDate) {
  QProcess process;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GIT_AUTHOR_DATE"), authorDate);
  environment.insert(QStringLiteral("GIT_COMMITTER_DATE"), committerDate);
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), folder} + arguments);
  ASSERT_TRUE(process.waitForFinished(120000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

class TurnSnapshotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A temporary folder of its own, so leftovers of other programs do not count.
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
    tmp = std::make_unique<testing::ScopedEnv>("TMPDIR", dir.path() + QStringLiteral("/tmp"));
    repo = QDir(dir.path()).canonicalPath() + QStringLiteral("/repo");
    testing::makeGitRepository(repo);
  }
  TurnSnapshot take(bool limitTracked = false, qint64 maxFile = TurnSnapshots::kMaxFile) {
    return testing::waitFor(snapshots.take(repo, limitTracked, maxFile));
  }
  ChatTurnChanges diff(const TurnSnapshot& a, const TurnSnapshot& b, QSet<QString> edited = {}) {
    return testing::waitFor(snapshots.diff(a, b, std::move(edited)));
  }
  const ChatTurnFile* file(const ChatTurnChanges& changes, const QString& path) {
    for (const ChatTurnFile& f : changes.files) {
      if (f.path == path) return &f;
    }
    return nullptr;
  }

  QTemporaryDir dir;
  std::unique_ptr<testing::ScopedEnv> tmp;
  QString repo;
  GitService service;
  TurnSnapshots snapshots{service};
};

TEST_F(TurnSnapshotsTest, ACleanWorktreeIsHeadsTreeAndNeverTouchesTheIndex) {
  const auto first = take();
  EXPECT_EQ(first.root, repo);
  EXPECT_EQ(first.tree, git(repo, {"rev-parse", "HEAD^{tree}"}));
  EXPECT_EQ(first.head, git(repo, {"rev-parse", "HEAD"}));
  const auto same = diff(first, take());
  EXPECT_TRUE(same.files.isEmpty());
  EXPECT_TRUE(same.root.isEmpty());

  // Work of every kind, with a staged change so the index differs from HEAD.
  writeFile(repo + "/staged.txt", "staged\n");
  git(repo, {"add", "staged.txt"});
  writeFile(repo + "/README.md", "changed\n");
  writeFile(repo + "/new/untracked.txt", "new\n");
  const QByteArray index = bytesOf(repo + "/.git/index");
  const auto second = take();
  EXPECT_EQ(bytesOf(repo + "/.git/index"), index) << "the user's index stays byte for byte";
  EXPECT_TRUE(git(repo, {"status", "--porcelain"}).contains("A  staged.txt")) << "the staged change stays staged";
  const auto changes = diff(first, second);
  EXPECT_EQ(changes.root, repo);
  QStringList paths;
  for (const auto& f : changes.files) paths << f.status + QLatin1Char(' ') + f.path;
  EXPECT_EQ(paths, (QStringList{"M README.md", "A new/untracked.txt", "A staged.txt"}));
  EXPECT_EQ(file(changes, "README.md")->added, 1);
  EXPECT_EQ(file(changes, "README.md")->removed, 1);
  EXPECT_TRUE(file(changes, "README.md")->diff.startsWith("@@ -1 +1 @@"));
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"vexa-turn-*"}).isEmpty()) << "the temporary index is gone";
}

TEST_F(TurnSnapshotsTest, SizeLimitsAtTheBoundary) {
  constexpr qint64 limit = TurnSnapshots::kMaxFile;
  sparse(repo + "/tracked.bin", 10);
  git(repo, {"add", "tracked.bin"});
  git(repo, {"commit", "-q", "-m", "tracked"});
  sparse(repo + "/exact.bin", limit);
  sparse(repo + "/over.bin", limit + 1);
  sparse(repo + "/tracked.bin", limit + 1);
  const auto plain = take();
  EXPECT_EQ(plain.skipped, QStringList{"over.bin"});
  const QString listed = git(repo, {"ls-tree", "-r", "--name-only", plain.tree});
  EXPECT_TRUE(listed.contains("exact.bin"));
  EXPECT_FALSE(listed.contains("over.bin"));
  EXPECT_EQ(git(repo, {"cat-file", "-s", plain.tree + ":tracked.bin"}), QString::number(limit + 1));

  const auto limited = take(true);
  EXPECT_EQ(limited.skipped, (QStringList{"tracked.bin", "over.bin"}));
  EXPECT_EQ(git(repo, {"cat-file", "-s", limited.tree + ":tracked.bin"}), "10") << "the indexed version stays";
  // Skipped paths of either snapshot are left out of the changes and listed once.
  const auto changes = diff(plain, limited);
  EXPECT_EQ(changes.skipped, (QStringList{"over.bin", "tracked.bin"}));
  EXPECT_EQ(file(changes, "tracked.bin"), nullptr);
}

TEST_F(TurnSnapshotsTest, TheTotalLimitCoversEveryCapturedFile) {
  // Raised per-file limit: the first 200 MiB go in, the next 100 MiB would pass 256 MiB, a later
  // 10 MiB still fits. A type change counts too: a link replaced by a large file is captured
  // first (git lists tracked changes first) and leaves no room for the untracked 200 MiB.
  const qint64 mib = 1 << 20;
  sparse(repo + "/a.bin", 200 * mib);
  sparse(repo + "/b.bin", 100 * mib);
  sparse(repo + "/c.bin", 10 * mib);
  const auto first = take(false, 300 * mib);
  EXPECT_EQ(first.skipped, QStringList{"b.bin"});

  QFile::remove(repo + "/b.bin");
  QFile::remove(repo + "/c.bin");
  ASSERT_EQ(::symlink("a.bin", QFile::encodeName(repo + "/link").constData()), 0);
  git(repo, {"add", "link"});
  git(repo, {"commit", "-q", "-m", "link"});
  QFile::remove(repo + "/link");
  sparse(repo + "/link", 60 * mib);
  EXPECT_EQ(git(repo, {"status", "--porcelain", "link"}), "T link");
  const auto second = take(false, 300 * mib);
  EXPECT_EQ(second.skipped, QStringList{"a.bin"}) << "60 + 200 MiB is over the total";
}

TEST_F(TurnSnapshotsTest, RenamesDeletionsBinariesAndIgnoredFiles) {
  QByteArray text;
  for (int i = 0; i < 40; ++i) text += "line " + QByteArray::number(i) + "\n";
  writeFile(repo + "/old.txt", text);
  writeFile(repo + "/gone.txt", "bye\n");
  writeFile(repo + "/image.bin", QByteArray("\x00\x01\x02", 3));
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "files"});
  const auto before = take();
  QDir(repo).rename("old.txt", "new.txt");
  QFile::remove(repo + "/gone.txt");
  writeFile(repo + "/image.bin", QByteArray("\x00\x09\x02\x07", 4));
  writeFile(repo + "/.vxignore", "*.log\n");
  writeFile(repo + "/build.log", "noise\n");
  QByteArray big;
  for (int i = 0; i < 7000; ++i) big += "0123456789\n";
  writeFile(repo + "/big.txt", big);
  const auto changes = diff(before, take());
  const auto* renamed = file(changes, "new.txt");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->status, "R");
  EXPECT_EQ(renamed->oldPath, QStringLiteral("old.txt"));
  EXPECT_EQ(file(changes, "gone.txt")->status, "D");
  const auto* binary = file(changes, "image.bin");
  EXPECT_TRUE(binary->binary);
  EXPECT_TRUE(binary->diff.isEmpty());
  EXPECT_EQ(binary->added + binary->removed, 0);
  EXPECT_EQ(file(changes, "build.log"), nullptr);
  EXPECT_EQ(changes.hidden, 1);
  const auto* cut = file(changes, "big.txt");
  EXPECT_EQ(cut->added, 7000) << "counts cover every line";
  EXPECT_EQ(cut->diff.size(), 65536 + 2);
  EXPECT_TRUE(cut->diff.endsWith(QStringLiteral("\n\u2026")));
}

TEST_F(TurnSnapshotsTest, APullInTheMiddleOfATurnIsBroughtIn) {
  const QString upstream = dir.path() + "/upstream";
  git(dir.path(), {"clone", "-q", repo, upstream});
  git(upstream, {"config", "user.name", "Other"});
  git(upstream, {"config", "user.email", "other@vexa.invalid"});
  writeFile(upstream + "/pulled.txt", "from elsewhere\n");
  writeFile(upstream + "/both.txt", "from elsewhere\n");
  writeFile(upstream + "/pulled.log", "ignored but brought in\n");
  git(upstream, {"add", "."});
  gitDated(upstream, {"commit", "-q", "-m", "older work"}, "2020-01-01T00:00:00Z", "2020-01-01T00:00:00Z");
  writeFile(repo + "/.vxignore", "*.log\n");
  git(repo, {"add", ".vxignore"});
  git(repo, {"commit", "-q", "-m", "ignore"});

  const auto before = take();
  const QByteArray index = bytesOf(repo + "/.git/index");
  git(repo, {"pull", "-q", "--no-rebase", "--no-edit", upstream, "main"});
  // The agent's own commit during the turn, cherry-picked with an old author date.
  writeFile(repo + "/own.txt", "mine\n");
  git(repo, {"add", "own.txt"});
  gitDated(repo, {"commit", "-q", "-m", "own"}, "2019-06-01T00:00:00Z", QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  const auto after = take();
  Q_UNUSED(index);
  const auto changes = diff(before, after, {"both.txt"});
  EXPECT_TRUE(changes.broughtIn.contains("pulled.txt"));
  EXPECT_TRUE(changes.broughtIn.contains("pulled.log")) << "brought in, even when ignored";
  EXPECT_EQ(file(changes, "pulled.txt"), nullptr);
  EXPECT_NE(file(changes, "both.txt"), nullptr) << "edited by the agent's tools as well";
  EXPECT_NE(file(changes, "own.txt"), nullptr) << "committed during the turn, whatever its author date";
}

TEST_F(TurnSnapshotsTest, FailuresAndPatchPieces) {
  QTemporaryDir plain;
  EXPECT_THROW(testing::waitFor(snapshots.take(plain.path())), GitFailure);
  EXPECT_EQ(TurnSnapshots::split("diff --git a b\r\n@@ x\r\ndiff --git c d\n+y"),
            (QStringList{"diff --git a b\n@@ x\n", "diff --git c d\n+y\n"}));
  EXPECT_EQ(TurnSnapshots::stat(repo + "/missing"), std::nullopt);
  EXPECT_EQ(TurnSnapshots::stat(repo + "/README.md")->size, 6);
}

}  // namespace
}  // namespace vexa
