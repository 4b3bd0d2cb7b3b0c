#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "testing/test_support.h"
#include "vexa/core/git/git_parsers.h"
#include "vexa/core/git/git_working_renames.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;
using vexa::testing::makeGitRepository;
using vexa::testing::runOrFail;

using vexa::testing::writeFile;

namespace {

// Real git in the worktree, counting each subcommand; ls-files can be made to fail.
struct CountingGit {
  QString folder;
  QHash<QString, int> runs;
  bool failListing = false;
  bool failHashing = false;

  WorktreeGit function() {
    return [this](QStringList arguments, std::optional<QByteArray> input,
                  bool optional) -> QCoro::Task<QByteArray> {
      runs[arguments.value(0)] += 1;
      if (failListing && arguments.value(0) == "ls-files") throw Failure("fatal: index file corrupt");
      if (failHashing && arguments.value(0) == "hash-object") co_return QByteArray();
      QProcess process;
      process.setWorkingDirectory(folder);
      process.start("git", QStringList{"--no-pager", "--literal-pathspecs"} + arguments);
      if (input) process.write(*input);
      process.closeWriteChannel();
      process.waitForFinished(30000);
      if (process.exitCode() != 0) {
        if (optional) co_return QByteArray();
        throw Failure(QString::fromUtf8(process.readAllStandardError()));
      }
      co_return process.readAllStandardOutput();
    };
  }
};

struct Fixture {
  QTemporaryDir dir;
  QString repo = dir.path() + "/repo";
  GitRepository repository{repo, repo + "/.git", repo + "/.git"};
  CountingGit git{repo};
  StatusCache cache;
  IndexListings listings;

  Fixture() { makeGitRepository(repo); }
  void commitFiles(const QMap<QString, QByteArray>& files) {
    for (auto it = files.begin(); it != files.end(); ++it) writeFile(repo + "/" + it.key(), it.value());
    runOrFail("git", {"-C", repo, "add", "-A"});
    runOrFail("git", {"-C", repo, "commit", "-q", "-m", "files"});
  }
  void move(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(repo + "/" + to).path());
    ASSERT_TRUE(QFile::rename(repo + "/" + from, repo + "/" + to));
  }
  QList<GitChange> status() {
    // As the service reads it: a status that rewrote the index would change what is kept.
    return parseStatus(runOrFail("git", {"-C", repo, "--no-optional-locks", "status", "--porcelain=v2", "--branch", "-z",
                                         "--untracked-files=all"}))
        .changes;
  }
  QList<GitChange> paired() { return paired(status()); }
  QList<GitChange> paired(const QList<GitChange>& changes) {
    return vexa::testing::waitFor(pairWorkingRenames(git.function(), repository, changes, cache, listings));
  }
};

QStringList summary(const QList<GitChange>& changes) {
  QStringList out;
  for (const GitChange& change : changes) {
    out << toStored(change.scope) + " " + change.status + " " + change.oldPath.value_or("") + ">" + change.path;
  }
  return out;
}

}  // namespace

TEST(WorkingRenames, AMoveBecomesOneRenameAndASecondReadHashesNothing) {
  Fixture f;
  f.commitFiles({{"a.txt", "alpha content\n"}, {"z.txt", "zulu\n"}});
  f.move("a.txt", "dir/moved a.txt");
  writeFile(f.repo + "/new.txt", "unrelated\n");
  writeFile(f.repo + "/z.txt", "zulu edited\n");

  const QList<GitChange> changes = f.paired();
  EXPECT_EQ(summary(changes), QStringList({"unstaged R a.txt>dir/moved a.txt", "unstaged M >z.txt",
                                           "untracked ? >new.txt"}));
  const GitChange& rename = changes[0];
  EXPECT_EQ(rename.beforeRef, ":");
  EXPECT_EQ(rename.afterRef, std::nullopt);
  EXPECT_EQ(rename.beforeObject, std::nullopt);
  EXPECT_FALSE(rename.beforeAbsent || rename.afterAbsent || rename.vxignored);
  EXPECT_EQ(f.git.runs.value("hash-object"), 1);
  EXPECT_EQ(f.cache.size(), 1);  // only the file whose size matched

  // Unchanged files are not hashed again.
  EXPECT_EQ(f.paired(), changes);
  EXPECT_EQ(f.git.runs.value("hash-object"), 1);

  // Once the file is no longer untracked its cached hash is dropped.
  runOrFail("git", {"-C", f.repo, "add", "-A"});
  f.paired();
  EXPECT_TRUE(f.cache.isEmpty());
}

TEST(WorkingRenames, PairsOnlyWhenBothSidesAreUniqueFreeAndPlain) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
  };
  const QList<Case> cases = {
      {"two deleted files with one content",
       [](Fixture& f) {
         f.commitFiles({{"a.txt", "same\n"}, {"b.txt", "same\n"}});
         f.move("a.txt", "c.txt");
         QFile::remove(f.repo + "/b.txt");
       }},
      {"two untracked copies of one deleted file",
       [](Fixture& f) {
         f.commitFiles({{"a.txt", "same\n"}});
         f.move("a.txt", "c.txt");
         writeFile(f.repo + "/d.txt", "same\n");
       }},
      {"the deleted path has a staged change",
       [](Fixture& f) {
         f.commitFiles({{"a.txt", "content\n"}});
         writeFile(f.repo + "/a.txt", "staged\n");
         runOrFail("git", {"-C", f.repo, "add", "a.txt"});
         f.move("a.txt", "c.txt");
       }},
      {"the new path is the source of a staged rename",
       [](Fixture& f) {
         f.commitFiles({{"a.txt", "content\n"}, {"b.txt", "bravo\n"}});
         runOrFail("git", {"-C", f.repo, "mv", "b.txt", "x.txt"});
         f.move("a.txt", "b.txt");
       }},
      {"a moved file that was also edited",
       [](Fixture& f) {
         f.commitFiles({{"a.txt", "content\n"}});
         f.move("a.txt", "c.txt");
         writeFile(f.repo + "/c.txt", "contenT\n");
       }},
      {"a file over 32 MiB",
       [](Fixture& f) {
         f.commitFiles({{"big.bin", QByteArray(33'554'433, 'x')}});
         f.move("big.bin", "moved.bin");
       }},
      {"a link in the index",
       [](Fixture& f) {
         ASSERT_TRUE(QFile::link("target.txt", f.repo + "/link"));
         f.commitFiles({});
         QFile::remove(f.repo + "/link");
         writeFile(f.repo + "/copy", "target.txt");
       }},
      {"an untracked link",
       [](Fixture& f) {
         f.commitFiles({{"a.txt", "content\n"}});
         QFile::remove(f.repo + "/a.txt");
         writeFile(f.repo + "/elsewhere/a.txt", "content\n");
         ASSERT_TRUE(QFile::link(f.repo + "/elsewhere/a.txt", f.repo + "/link.txt"));
         runOrFail("git", {"-C", f.repo, "add", "elsewhere"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.arrange(f);
    const QList<GitChange> before = f.status();
    EXPECT_EQ(f.paired(before), before);
  }
}

TEST(WorkingRenames, AFailingListingLeavesTheChangesUnpaired) {
  Fixture f;
  f.commitFiles({{"a.txt", "content\n"}});
  f.move("a.txt", "b.txt");
  f.git.failListing = true;
  const QList<GitChange> before = f.status();
  EXPECT_EQ(f.paired(before), before);
  EXPECT_EQ(f.git.runs.value("hash-object"), 0);
}

TEST(WorkingRenames, PathsThatLookLikeOptionsOrQuotesReachGitAsPaths) {
  const struct {
    const char* from;
    const char* to;
  } cases[] = {{"-n", "--help"}, {"a.txt", "\"quoted\".txt"}, {"b.txt", "line\nbreak.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    Fixture f;
    f.commitFiles({{c.from, QByteArray("content of ") + c.from + "\n"}});
    f.move(c.from, c.to);
    EXPECT_EQ(summary(f.paired()), QStringList({QString("unstaged R ") + c.from + ">" + c.to}));
  }
}

TEST(WorkingRenames, TheIndexIsListedAgainOnlyWhenItChanged) {
  Fixture f;
  f.commitFiles({{"a.txt", "alpha\n"}, {"b.txt", "bravo\n"}, {"c.txt", "charlie\n"}});
  f.move("a.txt", "moved.txt");
  EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt"}));
  EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt"}));
  EXPECT_EQ(f.git.runs.value("ls-files"), 1);
  EXPECT_EQ(f.git.runs.value("cat-file"), 0);  // the index noted the file's size

  // Another deletion under the same index: the kept listing answers it.
  f.move("b.txt", "moved b.txt");
  EXPECT_EQ(summary(f.paired()),
            QStringList({"unstaged R a.txt>moved.txt", "unstaged R b.txt>moved b.txt"}));
  EXPECT_EQ(f.git.runs.value("ls-files"), 1);

  // Staging rewrites the index: it is listed again.
  writeFile(f.repo + "/c.txt", "charlie edited\n");
  runOrFail("git", {"-C", f.repo, "add", "c.txt"});
  EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt", "unstaged R b.txt>moved b.txt",
                                              "staged M >c.txt"}));
  EXPECT_EQ(f.git.runs.value("ls-files"), 2);
}

TEST(WorkingRenames, AnIndexThatNotedNoSizeStillPairs) {
  // Files are hashed by the sizes the index noted; an entry added by its object id has none, so
  // its size comes from cat-file (once: the answer is kept) and the file is hashed after it.
  for (const bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "size noted" : "no size noted");
    Fixture f;
    f.commitFiles({{"a.txt", "alpha\n"}, {"b.txt", "bravo\n"}});
    if (!noted) {
      const QString object = QString::fromUtf8(runOrFail("git", {"-C", f.repo, "rev-parse", ":a.txt"})).trimmed();
      runOrFail("git", {"-C", f.repo, "update-index", "--cacheinfo", "100644," + object + ",a.txt"});
    }
    f.move("a.txt", "moved.txt");
    writeFile(f.repo + "/other.txt", "other size\n");
    EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt", "untracked ? >other.txt"}));
    EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt", "untracked ? >other.txt"}));
    EXPECT_EQ(f.git.runs.value("hash-object"), 1);
    EXPECT_EQ(f.git.runs.value("cat-file"), noted ? 0 : 1);
    EXPECT_EQ(f.cache.size(), 1);
  }
}

TEST(WorkingRenames, AFailedHashingCachesNothingAndTheNextReadPairs) {
  Fixture f;
  f.commitFiles({{"a.txt", "content\n"}});
  f.move("a.txt", "b.txt");
  f.git.failHashing = true;
  const QList<GitChange> before = f.status();
  EXPECT_EQ(f.paired(before), before);
  EXPECT_TRUE(f.cache.isEmpty());
  f.git.failHashing = false;
  EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>b.txt"}));
}

TEST(WorkingRenames, OnlyAWorktreeWithDeletedFilesIsListedAhead) {
  Fixture f;
  f.commitFiles({{"a.txt", "alpha\n"}, {"c.txt", "charlie\n"}});
  writeFile(f.repo + "/new.txt", "new\n");
  auto prefetch = [&f] {
    vexa::testing::waitFor(prefetchIndexListing(f.git.function(), f.repository, f.listings));
  };
  prefetch();  // never read: listed ahead
  EXPECT_EQ(f.git.runs.value("ls-files"), 1);
  f.paired();  // nothing deleted: the listing is dropped and not fetched again
  writeFile(f.repo + "/c.txt", "charlie edited\n");
  runOrFail("git", {"-C", f.repo, "add", "c.txt"});
  prefetch();
  EXPECT_EQ(f.git.runs.value("ls-files"), 1);

  f.move("a.txt", "moved.txt");
  EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt", "staged M >c.txt",
                                              "untracked ? >new.txt"}));
  EXPECT_EQ(f.git.runs.value("ls-files"), 2);
  prefetch();  // current: nothing to do
  EXPECT_EQ(f.git.runs.value("ls-files"), 2);
  runOrFail("git", {"-C", f.repo, "reset", "-q", "c.txt"});
  prefetch();  // the index changed and the worktree has deletions: listed ahead
  EXPECT_EQ(f.git.runs.value("ls-files"), 3);
  EXPECT_EQ(summary(f.paired()), QStringList({"unstaged R a.txt>moved.txt", "unstaged M >c.txt",
                                              "untracked ? >new.txt"}));
  EXPECT_EQ(f.git.runs.value("ls-files"), 3);
}
