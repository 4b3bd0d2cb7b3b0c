#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "testing/test_support.h"
#include "vexa/core/git/repository_scanner.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;

using vexa::testing::writeFile;

namespace {

struct Collected {
  QList<FoundRepository> found;
  QList<int> progress;
  std::optional<RepositoryScanSummary> summary;

  QStringList names() const {
    QStringList result;
    for (const auto& repository : found) result.append(repository.path);
    return result;
  }
};

Collected scanNow(const RepositoryScanner& scanner, const QString& folder) {
  Collected collected;
  scanner.scan(folder, [&](const RepositoryScanEvent& event) {
    if (auto* found = std::get_if<RepositoryScanFound>(&event)) collected.found.append(found->repository);
    if (auto* progress = std::get_if<RepositoryScanProgress>(&event)) collected.progress.append(progress->folders);
    if (auto* finished = std::get_if<RepositoryScanFinished>(&event)) collected.summary = finished->summary;
    return true;
  });
  return collected;
}

QString real(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

class RepositoryScannerTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    root_ = real(temp_.path());
    vexa::testing::makeGitRepository(root_ + "/app");
    vexa::testing::runOrFail("git", {"-C", root_ + "/app", "remote", "add", "upstream", "https://example.com/up/app.git"});
    vexa::testing::runOrFail("git", {"-C", root_ + "/app", "remote", "add", "origin", "git@github.com:org/app.git"});
    vexa::testing::runOrFail("git", {"-C", root_ + "/app", "worktree", "add", "-q", "-b", "side", root_ + "/work/side"});
    vexa::testing::makeGitRepository(root_ + "/app/inner");  // inside a repository: never reached
    vexa::testing::makeGitRepository(root_ + "/d1/d2/d3/four");
    vexa::testing::makeGitRepository(root_ + "/d1/d2/d3/d4/five");
    vexa::testing::makeGitRepository(root_ + "/.hidden/repo");
    vexa::testing::makeGitRepository(root_ + "/node_modules/repo");
    vexa::testing::makeGitRepository(root_ + "/detached");
    vexa::testing::runOrFail("git", {"-C", root_ + "/detached", "checkout", "-q", "--detach"});
    vexa::testing::runOrFail("git", {"init", "-q", "--bare", root_ + "/bare.git"});
    writeFile(root_ + "/fake/.git", "not a pointer\n");
    QDir().mkpath(root_ + "/outside");
    vexa::testing::makeGitRepository(outside_.path() + "/linked");
    ASSERT_TRUE(QFile::link(outside_.path(), root_ + "/link"));
  }

  QTemporaryDir temp_;
  QTemporaryDir outside_;
  QString root_;
};

TEST_F(RepositoryScannerTree, FindsRepositoriesWithoutEnteringThemOrFollowingLinks) {
  const Collected scan = scanNow(RepositoryScanner::forFolders(), root_);
  EXPECT_EQ(scan.names(), QStringList({root_ + "/app", root_ + "/detached", root_ + "/work/side",
                                       root_ + "/d1/d2/d3/four"}));
  ASSERT_TRUE(scan.summary);
  EXPECT_EQ(scan.summary->bare, 1);
  EXPECT_EQ(scan.summary->unreadable, 0);
  EXPECT_FALSE(scan.summary->limitReached);
  EXPECT_TRUE(scan.summary->notLookedInto.isEmpty());
  // app, bare.git, d1, d1/d2, d1/d2/d3, d1/d2/d3/d4, d1/d2/d3/four, detached, fake, outside, work,
  // work/side: d4 is examined at the fourth level but not entered.
  EXPECT_EQ(scan.summary->folders, 12);

  const FoundRepository& app = scan.found[0];
  EXPECT_EQ(app.name(), "app");
  EXPECT_EQ(app.commonDir, root_ + "/app/.git");
  EXPECT_FALSE(app.linked);
  EXPECT_EQ(app.branch, QString("main"));
  EXPECT_EQ(app.remote, QString("github.com/org/app"));  // origin wins over the first remote
  EXPECT_EQ(std::chrono::floor<Millis>(app.modified).time_since_epoch().count(),
            QFileInfo(root_ + "/app/.git/logs/HEAD").lastModified().toMSecsSinceEpoch());

  EXPECT_EQ(scan.found[1].branch, std::nullopt);
  EXPECT_EQ(scan.found[1].remote, std::nullopt);
  const FoundRepository& side = scan.found[2];
  EXPECT_TRUE(side.linked);
  EXPECT_EQ(side.commonDir, root_ + "/app/.git");
  EXPECT_EQ(side.branch, QString("side"));
  EXPECT_EQ(side.remote, QString("github.com/org/app"));
}

TEST_F(RepositoryScannerTree, DepthAndFolderLimits) {
  RepositoryScanner shallow = RepositoryScanner::forFolders();
  shallow.maxDepth = 3;
  EXPECT_FALSE(scanNow(shallow, root_).names().contains(root_ + "/d1/d2/d3/four"));
  RepositoryScanner deep = RepositoryScanner::forFolders();
  deep.maxDepth = 5;
  EXPECT_TRUE(scanNow(deep, root_).names().contains(root_ + "/d1/d2/d3/d4/five"));

  RepositoryScanner few = RepositoryScanner::forFolders();
  few.maxFolders = 3;  // app, bare.git, d1
  const Collected limited = scanNow(few, root_);
  EXPECT_EQ(limited.summary->folders, 3);
  EXPECT_TRUE(limited.summary->limitReached);
  EXPECT_EQ(limited.names(), QStringList{root_ + "/app"});

  few.maxFolders = 12;  // exactly all: the limit is not reached
  EXPECT_FALSE(scanNow(few, root_).summary->limitReached);
}

TEST_F(RepositoryScannerTree, ScanningARepositoryReportsItAlone) {
  const Collected scan = scanNow(RepositoryScanner::forFolders(), root_ + "/app/../app");
  EXPECT_EQ(scan.names(), QStringList{root_ + "/app"});
  EXPECT_EQ(scan.summary, (RepositoryScanSummary{1, 0, 0, {}, false}));
  // A bare repository as the starting folder is walked like any folder.
  const Collected bare = scanNow(RepositoryScanner::forFolders(), root_ + "/bare.git");
  EXPECT_TRUE(bare.found.isEmpty());
  EXPECT_GE(bare.summary->folders, 4);  // hooks, info, objects, refs and what they hold
}

TEST_F(RepositoryScannerTree, GuardedFoldersOfHomeAreNotLookedInto) {
  RepositoryScanner scanner = RepositoryScanner::forSuggestions(root_);
  scanner.guarded = {"app"};
  const Collected scan = scanNow(scanner, root_);
  EXPECT_FALSE(scan.names().contains(root_ + "/app"));
  EXPECT_EQ(scan.summary->notLookedInto, QStringList{root_ + "/app"});
}

TEST(RepositoryScanner, DetectsByFiles) {
  QTemporaryDir temp;
  const QString root = real(temp.path());
  writeFile(root + "/notes/.git", "gitdir is elsewhere\n");
  EXPECT_EQ(RepositoryScanner::detect(root + "/notes").kind, RepositoryDetection::Kind::none);
  writeFile(root + "/pointer/.git", "gitdir: ../store\n");
  writeFile(root + "/store/HEAD", "ref: refs/heads/feature/x\r\n");
  writeFile(root + "/store/config",
            "[core]\n\tbare = false\n[remote \"fork\"]\n\turl = ssh://me@host.example:2222/team/app.git/\n"
            "[ remote  \"origin\" ] trailing\n    URL =  https://user:pw@git.example.com:8443/org/app.git  \n"
            "[branch \"main\"]\n\turl = ignored\n");
  const RepositoryDetection pointer = RepositoryScanner::detect(root + "/pointer");
  ASSERT_EQ(pointer.kind, RepositoryDetection::Kind::repository);
  EXPECT_EQ(pointer.repository->branch, QString("feature/x"));
  EXPECT_EQ(pointer.repository->commonDir, root + "/store");
  EXPECT_EQ(pointer.repository->remote, QString("git.example.com/org/app"));
  EXPECT_FALSE(pointer.repository->linked);

  writeFile(root + "/store/config", "[remote \"fork\"]\n\turl = git@host:team/app.git\n");
  EXPECT_EQ(RepositoryScanner::detect(root + "/pointer").repository->remote, QString("host/team/app"));
  writeFile(root + "/store/config", QByteArray(262'145, ' '));
  EXPECT_EQ(RepositoryScanner::detect(root + "/pointer").repository->remote, std::nullopt);
  writeFile(root + "/store/HEAD", QByteArray(4097, 'x'));
  EXPECT_EQ(RepositoryScanner::detect(root + "/pointer").kind, RepositoryDetection::Kind::none);
  writeFile(root + "/store/HEAD", "");
  EXPECT_EQ(RepositoryScanner::detect(root + "/pointer").kind, RepositoryDetection::Kind::none);
}

TEST(RepositoryScanner, DescribesRemotes) {
  struct Case {
    QString url;
    std::optional<QString> description;
  };
  const Case cases[] = {
      {"git@github.com:org/app.git", "github.com/org/app"},
      {"ssh://git@github.com:22/org/app.git", "github.com/org/app"},
      {"https://user:p@ss@gitlab.example.com:8443/group/sub/app.git", "gitlab.example.com/group/sub/app"},
      {"https://github.com/org/app/", "github.com/org/app"},
      {"https://github.com", "github.com"},
      {"host:path/app", "host/path/app"},
      {"/srv/git/app.git", "/srv/git/app"},
      {"../sibling.git", "../sibling"},
      {"C:\\repos\\app.git", "C:\\repos\\app"},
      {"  ", std::nullopt},
      {".git", std::nullopt},
      {"///", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(RepositoryScanner::describeRemote(c.url), c.description) << c.url.toStdString();
  }
}

TEST(RepositoryScanner, MissingFolderFails) {
  QTemporaryDir temp;
  EXPECT_THROW(scanNow(RepositoryScanner::forFolders(), real(temp.path()) + "/missing"), FileSystemError);
}

TEST(RepositoryScanner, UnreadableFoldersBelowAreCounted) {
  QTemporaryDir temp;
  const QString root = real(temp.path());
  QDir().mkpath(root + "/locked/inside");
  QDir().mkpath(root + "/open");
  QFile::setPermissions(root + "/locked", QFileDevice::WriteOwner);
  const bool locked = !QFileInfo(root + "/locked/inside").exists();
  if (locked) {
    const Collected scan = scanNow(RepositoryScanner::forFolders(), root);
    EXPECT_EQ(scan.summary->unreadable, 1);
    EXPECT_EQ(scan.summary->folders, 2);
  }
  QFile::setPermissions(root + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  if (!locked) GTEST_SKIP() << "permissions do not stop this user from listing folders";
}

TEST(RepositoryScanner, ProgressEvery250Folders) {
  QTemporaryDir temp;
  const QString root = real(temp.path());
  for (int i = 0; i < 520; ++i) QDir().mkpath(root + QString("/f%1").arg(i, 3, 10, QChar('0')));
  const Collected scan = scanNow(RepositoryScanner::forFolders(), root);
  EXPECT_EQ(scan.progress, (QList<int>{250, 500}));
  EXPECT_EQ(scan.summary->folders, 520);
}

namespace {

struct StreamLog {
  Collected events;
  std::exception_ptr error;
  bool ended = false;
};

void watch(RepositoryScanStream& stream, StreamLog& log) {
  QObject::connect(&stream, &RepositoryScanStream::event, [&log](const RepositoryScanEvent& event) {
    if (auto* found = std::get_if<RepositoryScanFound>(&event)) log.events.found.append(found->repository);
    if (auto* finished = std::get_if<RepositoryScanFinished>(&event)) log.events.summary = finished->summary;
  });
  QObject::connect(&stream, &RepositoryScanStream::failed, [&log](std::exception_ptr e) { log.error = e; });
  QObject::connect(&stream, &RepositoryScanStream::ended, [&log] { log.ended = true; });
}

}  // namespace

TEST_F(RepositoryScannerTree, ScansInAWorker) {
  auto stream = RepositoryScanner::forFolders().scanInWorker(root_);
  StreamLog log;
  watch(*stream, log);
  stream->listen();
  ASSERT_TRUE(stream->workerThread());
  EXPECT_EQ(stream->workerThread()->objectName(), "vexa folder scan");
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return log.ended; }));
  EXPECT_FALSE(log.error);
  EXPECT_EQ(log.events.names().size(), 4);
  ASSERT_TRUE(log.events.summary);
  EXPECT_EQ(log.events.summary->folders, 12);
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return stream->workerThread().isNull(); }));
  EXPECT_THROW(stream->listen(), StateError);
}

TEST(RepositoryScanner, WorkerFailureAndCancel) {
  QTemporaryDir temp;
  auto failing = RepositoryScanner::forFolders().scanInWorker(temp.path() + "/missing");
  StreamLog log;
  watch(*failing, log);
  failing->listen();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return log.ended; }));
  ASSERT_TRUE(log.error);
  try {
    std::rethrow_exception(log.error);
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.path(), temp.path() + "/missing");
  }

  // Cancelled before the worker is up: the worker ends at once and nothing is delivered.
  auto cancelled = RepositoryScanner::forFolders().scanInWorker(temp.path());
  StreamLog quiet;
  watch(*cancelled, quiet);
  cancelled->listen();
  QPointer<QThread> thread = cancelled->workerThread();
  cancelled->cancel();
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return thread.isNull(); }));
  EXPECT_FALSE(quiet.ended);
  EXPECT_FALSE(quiet.error);
  EXPECT_TRUE(quiet.events.found.isEmpty());
  EXPECT_FALSE(quiet.events.summary);
}
