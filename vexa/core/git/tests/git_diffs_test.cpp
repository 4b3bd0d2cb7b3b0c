#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/tests/git_test_repo.h"
#include "vexa/core/git/git_service.h"

namespace vexa {
using vexa::testing::writeFile;
using vexa::testing::git;

namespace {

struct Repo : testing::GitTestRepo {
  QString diff(const GitChange& change, int context = 3) {
    return testing::waitFor(service.diff(repository, change, context));
  }
};

GitChange renamed(const QString& from, const QString& to) {
  GitChange change;
  change.path = to;
  change.oldPath = from;
  change.scope = ChangeScope::unstaged;
  change.status = "R";
  change.beforeRef = ":";
  return change;
}

int renameFolders() {
  return QDir::temp().entryList({"vexa-rename-diff-*"}, QDir::Dirs | QDir::NoDotAndDotDot).size();
}

TEST(GitDiffsTest, WorkingTreeRenames) {
  Repo r;
  const int folders = renameFolders();
  QFile::rename(r.path() + "/README.md", r.path() + "/say \"hi\".md");
  EXPECT_EQ(r.diff(renamed("README.md", "say \"hi\".md")),
            "diff --git \"a/README.md\" \"b/say \\\"hi\\\".md\"\nsimilarity index 100%\n"
            "rename from \"README.md\"\nrename to \"say \\\"hi\\\".md\"");

  writeFile(r.path() + "/say \"hi\".md", "hello\nworld\n");
  const QString edited = r.diff(renamed("README.md", "say \"hi\".md"));
  EXPECT_TRUE(edited.startsWith("diff --git \"a/README.md\" \"b/say \\\"hi\\\".md\"\nrename from \"README.md\"\n"
                                "rename to \"say \\\"hi\\\".md\"\nindex "))
      << edited.toStdString();
  EXPECT_TRUE(edited.contains("\n--- \"a/README.md\"\n+++ \"b/say \\\"hi\\\".md\"\n@@ -1 +1,2 @@\n hello\n+world\n"))
      << edited.toStdString();
  EXPECT_EQ(renameFolders(), folders);
}

TEST(GitDiffsTest, UntrackedFilesAreShownAsAdded) {
  Repo r;
  GitChange change;
  change.scope = ChangeScope::untracked;
  change.status = "?";
  change.beforeAbsent = true;
  change.path = "new.txt";
  writeFile(r.path() + "/new.txt", "one\ntwo\n");
  EXPECT_EQ(r.diff(change), "+one\n+two\n+");
  writeFile(r.path() + "/new.txt", QByteArray("a\0b", 3));
  EXPECT_EQ(r.diff(change), "Binary file added (3 bytes).");
}

TEST(GitDiffsTest, TrackedChangesByScope) {
  Repo r;
  writeFile(r.path() + "/README.md", "hello\nstaged\n");
  git(r.path(), {"add", "README.md"});
  GitChange staged;
  staged.path = "README.md";
  staged.scope = ChangeScope::staged;
  staged.status = "M";
  staged.beforeRef = "HEAD";
  staged.afterRef = ":";
  EXPECT_TRUE(r.diff(staged).contains("\n+staged\n"));
  GitChange unstaged = staged;
  unstaged.scope = ChangeScope::unstaged;
  unstaged.beforeRef = ":";
  unstaged.afterRef.reset();
  EXPECT_EQ(r.diff(unstaged), "");
  EXPECT_TRUE(r.diff(staged, 0).contains("@@ -1,0 +2 @@"));

  GitChange root;
  root.path = "README.md";
  root.scope = ChangeScope::commit;
  root.status = "A";
  root.beforeAbsent = true;
  root.afterRef = git(r.path(), {"rev-parse", "HEAD"});
  EXPECT_TRUE(r.diff(root).contains("new file mode 100644"));

  // A revision shaped like an option stays a revision.
  GitChange guarded = root;
  guarded.beforeRef = "--output=" + r.dir.path() + "/leak";
  EXPECT_THROW(r.diff(guarded), GitFailure);
  EXPECT_FALSE(QFile::exists(r.dir.path() + "/leak"));
}

TEST(GitDiffsTest, GeneratedAttribute) {
  Repo r;
  writeFile(r.path() + "/.gitattributes", "gen/* linguist-generated\nodd.txt linguist-generated=false\n");
  EXPECT_TRUE(testing::waitFor(r.service.generated(r.repository, "gen/a.js")));
  EXPECT_FALSE(testing::waitFor(r.service.generated(r.repository, "odd.txt")));
  EXPECT_FALSE(testing::waitFor(r.service.generated(r.repository, "README.md")));
  EXPECT_FALSE(testing::waitFor(r.service.generated(r.repository, "-e")));
}

TEST(GitDiffsTest, ImageVersionStamps) {
  Repo r;
  writeFile(r.path() + "/Logo.SVG", "<svg/>");
  GitChange added;
  added.path = "Logo.SVG";
  added.scope = ChangeScope::untracked;
  added.beforeAbsent = true;
  const QString stamp = testing::waitFor(r.service.imageVersionStamp(r.repository, added, false));
  EXPECT_TRUE(stamp.startsWith("[true,true,\"absent\",\"[")) << stamp.toStdString();
  EXPECT_TRUE(stamp.contains("Logo.SVG\\\",6,"));

  GitChange unstaged;
  unstaged.path = "README.md";
  unstaged.scope = ChangeScope::unstaged;
  unstaged.beforeRef = ":";
  unstaged.beforeObject = "from-status";
  EXPECT_TRUE(testing::waitFor(r.service.imageVersionStamp(r.repository, unstaged, false))
                  .startsWith("[false,false,\"from-status\","));
  const QString blob = git(r.path(), {"rev-parse", ":README.md"});
  EXPECT_TRUE(testing::waitFor(r.service.imageVersionStamp(r.repository, unstaged, true))
                  .startsWith("[false,false,\"" + blob + "\","));

  const QString head = git(r.path(), {"rev-parse", "HEAD"});
  GitChange committed = unstaged;
  committed.beforeRef = head;
  committed.afterRef = head;
  EXPECT_EQ(testing::waitFor(r.service.imageVersionStamp(r.repository, committed, false)),
            "[false,false,\"commit:" + head + ":README.md\",\"commit:" + head + ":README.md\"]");

  QFile::remove(r.path() + "/README.md");
  EXPECT_THROW(testing::waitFor(r.service.imageVersionStamp(r.repository, unstaged, false)), GitFailure);
}

TEST(GitDiffsTest, MergeReads) {
  Repo r;
  const QString base = git(r.path(), {"rev-parse", "HEAD"});
  git(r.path(), {"checkout", "-q", "-b", "side"});
  writeFile(r.path() + "/README.md", "side\n");
  writeFile(r.path() + "/other.txt", "other\n");
  git(r.path(), {"add", "."});
  git(r.path(), {"commit", "-qm", "Side"});
  git(r.path(), {"checkout", "-q", "main"});
  writeFile(r.path() + "/README.md", "main\n");
  git(r.path(), {"commit", "-qam", "Main"});

  const auto merged = testing::waitFor(r.service.mergeTree(r.repository, "main", "side"));
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->conflicts, QStringList({"README.md"}));
  EXPECT_EQ(merged->tree.size(), 40);
  // git before 2.40 knows no --merge-base and answers "too old"; newer ones find no conflict.
  const auto clean = testing::waitFor(r.service.mergeConflicts(r.repository, base, "main", "main~1"));
  EXPECT_TRUE(!clean || clean->isEmpty());

  writeFile(r.dir.path() + "/ours", "a\nmine\n");
  writeFile(r.dir.path() + "/base", "a\nb\n");
  writeFile(r.dir.path() + "/theirs", "a\ntheirs\n");
  const QByteArray text =
      testing::waitFor(r.service.mergeFile(r.dir.path(), {"-p", "--", "ours", "base", "theirs"}));
  EXPECT_TRUE(text.contains("<<<<<<< ours\nmine\n=======\ntheirs\n>>>>>>> theirs\n")) << text.toStdString();

  EXPECT_EQ(testing::waitFor(r.service.emptyTree(r.repository)), "4b825dc642cb6eb9a060e54bf8d69288fbee4904");
}

TEST(GitDiffsTest, SameBytes) {
  EXPECT_TRUE(GitService::sameBytes(QByteArray(""), QByteArray()));
  EXPECT_TRUE(GitService::sameBytes(std::nullopt, std::nullopt));
  EXPECT_FALSE(GitService::sameBytes(std::nullopt, QByteArray()));
  EXPECT_FALSE(GitService::sameBytes(QByteArray("a"), QByteArray("b")));
}

}  // namespace
}  // namespace vexa
