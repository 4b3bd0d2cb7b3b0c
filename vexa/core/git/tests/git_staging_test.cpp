#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/git_staging.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

GitChange change(const QString& path, ChangeScope scope = ChangeScope::unstaged) {
  GitChange made;
  made.path = path;
  made.scope = scope;
  made.status = "M";
  return made;
}

TEST(GitStagingTest, PathsThatCouldLeaveTheTreeAreRefusedBeforeGitRuns) {
  for (const char* path : {"", "/etc/passwd", "../x", "a/../../x", "a//b", ".git/config", "sub/.GIT/hooks/x",
                           "a\\b", "c:x", "./a"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(pathInput({change(QString::fromUtf8(path))}), ArgumentError);
  }
  GitChange renamed = change("new name.txt");
  renamed.oldPath = "old.txt";
  EXPECT_EQ(pathInput({renamed, change("old.txt")}), QByteArray("old.txt\0new name.txt\0", 21));
}

TEST(GitStagingTest, GitignoreLinesNameExactlyThePath) {
  struct Case {
    const char* path;
    bool folder;
    const char* line;
  };
  const Case cases[] = {{"build.log", false, "/build.log"}, {"out", true, "/out/"},
                        {"#notes", false, "/\\#notes"},     {"a*b?[c]", false, "/a\\*b\\?\\[c]"},
                        {"trail ", false, "/trail\\ "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(gitignoreLine(QString::fromUtf8(c.path), c.folder), QString::fromUtf8(c.line));
  }
  EXPECT_THROW(gitignoreLine("two\nlines", false), ArgumentError);
  EXPECT_THROW(gitignoreLine("", false), ArgumentError);
}

TEST(GitStagingTest, StageAndUnstageRefuseTheWrongSide) {
  QTemporaryDir dir;
  const QString folder = QDir(dir.path()).canonicalPath() + "/repo";
  vexa::testing::makeGitRepository(folder);
  GitService git;
  const GitRepository repository = vexa::testing::waitFor(git.open(folder));
  EXPECT_THROW(vexa::testing::waitFor(stageChanges(git, repository, {change("a", ChangeScope::staged)})), StateError);
  EXPECT_THROW(vexa::testing::waitFor(unstageChanges(git, repository, {change("a")})), StateError);
  // A pattern character in a path is staged literally.
  vexa::testing::writeFile(folder + "/a*.txt", "x\n");
  vexa::testing::writeFile(folder + "/ab.txt", "y\n");
  GitChange star = change("a*.txt", ChangeScope::untracked);
  vexa::testing::waitFor(stageChanges(git, repository, {star}));
  EXPECT_EQ(vexa::testing::git(folder, {"diff", "--cached", "--name-only"}), "a*.txt");
}

}  // namespace
}  // namespace vexa
