#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "testing/test_support.h"
#include "vexa/core/git/tests/git_test_repo.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/worktree_files.h"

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
  // Links are never followed on the way either: a linked folder, outside the worktree or inside it.
  ASSERT_TRUE(QFile::link(r.dir.path(), r.path() + "/linkdir"));
  QDir(r.path()).mkdir("sub");
  writeFile(r.path() + "/sub/inner.txt", "inner");
  ASSERT_TRUE(QFile::link(r.path() + "/sub", r.path() + "/innerlink"));
  for (const QString path : {"link.md", "pipe", "gone.md", "../outside.txt", "linkdir/outside.txt",
                             "innerlink/inner.txt", "sub/../linkdir/outside.txt"}) {
    EXPECT_EQ(readFailure(r, workingChange(path), false),
              "Working version is missing or is not a regular file: " + path);
  }
  EXPECT_EQ(read(r, workingChange("sub/inner.txt"), false), "inner");
  GitChange image = workingChange("linkdir/outside.png");
  writeFile(r.dir.path() + "/outside.png", "png");
  EXPECT_THROW(testing::waitFor(r.service.imageVersionStamp(r.repository, image, true)), GitFailure);

  // Where openat2 is missing, the walk one component at a time refuses the same.
  const int root = ::open(QFile::encodeName(r.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  for (const auto& [path, error] : QList<std::pair<QString, int>>{
           {"linkdir/outside.txt", ELOOP}, {"innerlink/inner.txt", ELOOP}, {"link.md", ELOOP},
           {"../outside.txt", EXDEV}, {"sub/../sub/inner.txt", EXDEV}, {"/etc/hostname", EXDEV}}) {
    errno = 0;
    EXPECT_EQ(worktree_files_detail::openBeneathByWalk(root, path, O_RDONLY), -1) << path.toStdString();
    EXPECT_EQ(errno, error) << path.toStdString();
  }
  const int inner = worktree_files_detail::openBeneathByWalk(root, "./sub//inner.txt", O_RDONLY);
  EXPECT_GE(inner, 0);
  char bytes[8] = {};
  EXPECT_EQ(::read(inner, bytes, sizeof bytes), 5);
  ::close(inner);
  ::close(root);
}

// git reads ":0:x" as stage 0 of "x": the index version of the path "0:x" must name its stage.
TEST(GitVersionsTest, TheIndexVersionOfAPathThatReadsLikeAStage) {
  Repo r;
  writeFile(r.path() + "/x", "plain x\n");
  writeFile(r.path() + "/0:x", "colon x\n");
  git(r.path(), {"add", "--", "x", "0:x"});
  writeFile(r.path() + "/0:x", "changed\n");
  const GitChange change = workingChange("0:x");
  EXPECT_EQ(read(r, change, true), "colon x\n");
  EXPECT_EQ(read(r, change, false), "changed\n");
  GitChange staged = change;
  staged.scope = ChangeScope::staged;
  staged.beforeRef = "HEAD";
  staged.beforeAbsent = true;
  staged.afterRef = ":";
  EXPECT_EQ(read(r, staged, false), "colon x\n");
  const QString stamp = testing::waitFor(r.service.imageVersionStamp(r.repository, staged, true));
  EXPECT_TRUE(stamp.contains(git(r.path(), {"rev-parse", ":0:0:x"}))) << stamp.toStdString();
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
