#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "testing/test_support.h"
#include "vexa/core/git/tests/git_test_repo.h"
#include "vexa/core/git/git_service.h"

namespace vexa {
using vexa::testing::writeFile;
using vexa::testing::git;

namespace {

using Repo = testing::GitTestRepo;

std::optional<QByteArray> read(Repo& r, const GitChange& change, bool before, qint64 limit = GitService::kVersionLimit) {
  return testing::waitFor(r.service.readVersion(r.repository, change, before, limit));
}

QString readFailure(Repo& r, const GitChange& change, bool before, qint64 limit = GitService::kVersionLimit) {
  try {
    read(r, change, before, limit);
  } catch (const GitFailure& failure) {
    return failure.message();
  }
  return "no failure";
}

GitChange workingChange(const QString& path) {
  GitChange change;
  change.path = path;
  change.scope = ChangeScope::unstaged;
  change.status = "M";
  change.beforeRef = ":";
  return change;
}

TEST(GitVersionsTest, BothSidesOfAWorkingTreeRename) {
  Repo r;
  QFile::rename(r.path() + "/README.md", r.path() + "/moved.md");
  writeFile(r.path() + "/moved.md", "hello\nmore\n");
  GitChange change = workingChange("moved.md");
  change.oldPath = "README.md";
  change.status = "R";
  EXPECT_EQ(read(r, change, true), "hello\n");
  EXPECT_EQ(read(r, change, false), "hello\nmore\n");

  GitChange committed;
  committed.path = "README.md";
  committed.scope = ChangeScope::commit;
  committed.beforeAbsent = true;
  committed.afterRef = git(r.path(), {"rev-parse", "HEAD"});
  EXPECT_EQ(read(r, committed, true), std::nullopt);
  EXPECT_EQ(read(r, committed, false), "hello\n");
  EXPECT_EQ(readFailure(r, committed, false, 3), "Git version exceeds the 0 MiB preview limit.");
  // A ref shaped like an option is still read as a revision.
  committed.afterRef = "--batch-all-objects";
  const QString refused = readFailure(r, committed, false);
  EXPECT_TRUE(refused.contains("invalid object name")) << refused.toStdString();
}

TEST(GitVersionsTest, WorkingFilesWithinTheLimitAndRegularOnly) {
  Repo r;
  const qint64 limit = 1'048'576;
  writeFile(r.path() + "/exact.bin", QByteArray(limit, 'x'));
  writeFile(r.path() + "/over.bin", QByteArray(limit + 1, 'x'));
  EXPECT_EQ(read(r, workingChange("exact.bin"), false, limit)->size(), limit);
  EXPECT_EQ(readFailure(r, workingChange("over.bin"), false, limit), "File exceeds the 1 MiB preview limit.");

  QFile::link(r.path() + "/README.md", r.path() + "/link.md");
  ASSERT_EQ(::mkfifo(QFile::encodeName(r.path() + "/pipe").constData(), 0600), 0);
  writeFile(r.dir.path() + "/outside.txt", "secret");
  for (const QString path : {"link.md", "pipe", "gone.md", "../outside.txt"}) {
    EXPECT_EQ(readFailure(r, workingChange(path), false),
              "Working version is missing or is not a regular file: " + path);
  }
}

TEST(GitVersionsTest, OperationProgressReadsTheGitFolder) {
  Repo r;
  EXPECT_EQ(testing::waitFor(r.service.operationProgress(r.repository)), std::nullopt);

  git(r.path(), {"checkout", "-q", "-b", "side"});
  writeFile(r.path() + "/README.md", "side\n");
  git(r.path(), {"commit", "-qam", "Side change"});
  git(r.path(), {"checkout", "-q", "main"});
  writeFile(r.path() + "/README.md", "main\n");
  git(r.path(), {"commit", "-qam", "Main change"});
  QProcess merge;
  merge.setWorkingDirectory(r.path());
  merge.start("git", {"merge", "side"});
  merge.waitForFinished();
  auto progress = testing::waitFor(r.service.operationProgress(r.repository));
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->operation, GitOperation::merge);
  EXPECT_EQ(progress->message, "Merge branch 'side'");
  EXPECT_FALSE(progress->alreadyMerged);
  git(r.path(), {"merge", "--abort"});

  const QString head = git(r.path(), {"rev-parse", "HEAD~1"});
  writeFile(r.repository.gitDir + "/MERGE_HEAD", "\n" + head.toUtf8() + "\n");
  EXPECT_TRUE(testing::waitFor(r.service.operationProgress(r.repository))->alreadyMerged);
  writeFile(r.repository.gitDir + "/MERGE_HEAD", "not-an-id\n");
  EXPECT_FALSE(testing::waitFor(r.service.operationProgress(r.repository))->alreadyMerged);
  QFile::remove(r.repository.gitDir + "/MERGE_HEAD");

  const QString rebase = r.repository.gitDir + "/rebase-merge";
  writeFile(rebase + "/head-name", "refs/heads/feature/x\n");
  writeFile(rebase + "/msgnum", "two\n");
  writeFile(rebase + "/end", "3\n");
  writeFile(rebase + "/message", "\n# comment\n  Apply the fix  \nbody\n");
  progress = testing::waitFor(r.service.operationProgress(r.repository));
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(*progress, (OperationProgress{GitOperation::rebase, "Apply the fix", "feature/x", std::nullopt, 3, false}));
  writeFile(rebase + "/message", QByteArray(65'537, 'a'));
  writeFile(r.repository.gitDir + "/MERGE_MSG", "From the merge message\n");
  EXPECT_EQ(testing::waitFor(r.service.operationProgress(r.repository))->message, "From the merge message");
}

TEST(GitVersionsTest, ReachesFollowsAncestry) {
  Repo r;
  writeFile(r.path() + "/README.md", "two\n");
  git(r.path(), {"commit", "-qam", "Second"});
  const QString first = git(r.path(), {"rev-parse", "HEAD~1"});
  const QString second = git(r.path(), {"rev-parse", "HEAD"});
  EXPECT_TRUE(testing::waitFor(r.service.reaches(r.repository, "HEAD", first)));
  EXPECT_TRUE(testing::waitFor(r.service.reaches(r.repository, "HEAD", second)));
  EXPECT_FALSE(testing::waitFor(r.service.reaches(r.repository, first, second)));
  EXPECT_FALSE(testing::waitFor(r.service.reaches(r.repository, "HEAD", "--all")));
}

}  // namespace
}  // namespace vexa
