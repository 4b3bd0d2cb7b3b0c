#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_snapshot_step.h"

using namespace vexa;
using vexa::testing::makeGitRepository;
using vexa::testing::runOrFail;

using vexa::testing::writeFile;

namespace {

SnapshotOutputs outputs(const QString& repo) {
  SnapshotOutputs o;
  o.status = runOrFail("git", {"-C", repo, "status", "--porcelain=v2", "--branch", "-z",
                               "--untracked-files=all"});
  o.refs = runOrFail("git", {"-C", repo, "for-each-ref", kBranchReferencesFormat, "refs/heads"});
  o.worktrees = runOrFail("git", {"-C", repo, "worktree", "list", "--porcelain", "-z"});
  o.path = repo;
  o.gitDir = repo + "/.git";
  return o;
}

}  // namespace

TEST(SnapshotStatusStep, FingerprintFollowsOutputsFilesAndIgnoreText) {
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  makeGitRepository(repo);
  writeFile(repo + "/a.txt", "a\n");

  const SnapshotStatusStep first = runSnapshotStatusStep(outputs(repo));
  ASSERT_TRUE(first.fingerprint);
  EXPECT_EQ(first.status.branch, "main");
  EXPECT_EQ(first.vxignoreText, std::nullopt);
  EXPECT_EQ(runSnapshotStatusStep(outputs(repo)).fingerprint, first.fingerprint);

  // Same status output, but the untracked file changed: its stat moves the fingerprint.
  writeFile(repo + "/a.txt", "a longer text\n");
  const SnapshotStatusStep edited = runSnapshotStatusStep(outputs(repo));
  EXPECT_NE(edited.fingerprint, first.fingerprint);

  writeFile(repo + "/.git/vexa-pull.json", "{}");
  const SnapshotStatusStep pulled = runSnapshotStatusStep(outputs(repo));
  EXPECT_NE(pulled.fingerprint, edited.fingerprint);

  writeFile(repo + "/.vxignore", "*.log\n");
  const SnapshotStatusStep ignored = runSnapshotStatusStep(outputs(repo));
  EXPECT_EQ(ignored.vxignoreText, "*.log\n");
  EXPECT_NE(ignored.fingerprint, pulled.fingerprint);
}

TEST(SnapshotStatusStep, NoFingerprintWhenAReadCannotTell) {
  struct Case {
    const char* name;
    std::function<void(const QString&)> arrange;
  };
  const QList<Case> cases = {
      {"a merge in progress",
       [](const QString& repo) { writeFile(repo + "/.git/MERGE_HEAD", "x\n"); }},
      {"a rebase in progress",
       [](const QString& repo) { QDir().mkpath(repo + "/.git/rebase-merge"); }},
      {"513 changed paths",
       [](const QString& repo) {
         for (int i = 0; i < 513; ++i) writeFile(repo + QString("/many/%1").arg(i), "x");
       }},
      {"a changed path that is a link",
       [](const QString& repo) { ASSERT_TRUE(QFile::link("README.md", repo + "/link")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString repo = dir.path() + "/repo";
    makeGitRepository(repo);
    c.arrange(repo);
    const SnapshotStatusStep step = runSnapshotStatusStep(outputs(repo));
    EXPECT_EQ(step.fingerprint, std::nullopt);
    EXPECT_EQ(step.status.branch, "main");
  }

  // 512 paths still get one.
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  makeGitRepository(repo);
  for (int i = 0; i < 512; ++i) writeFile(repo + QString("/many/%1").arg(i), "x");
  EXPECT_TRUE(runSnapshotStatusStep(outputs(repo)).fingerprint);
}
