#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_service.h"

namespace vexa {
using vexa::testing::writeFile;
using vexa::testing::git;

namespace {

// main: First commit, "Fix (a+b) issue" (renames README.md to docs/read me.md), tag v1;
// origin/feature (remote only): "Remote work"; a stash and a recovery ref under refs/vexa/.
struct History {
  QTemporaryDir dir;
  GitRepository repository;
  GitService service;
  QString first, fix, remote, stash, recovery;

  History() {
    testing::makeGitRepository(dir.path());
    const QString path = QDir(dir.path()).canonicalPath();
    repository = {path, path + "/.git", path + "/.git"};
    first = git(path, {"rev-parse", "HEAD"});
    git(path, {"mv", "README.md", "docs-read me.md"});
    git(path, {"commit", "-qm", "Fix (a+b) issue"});
    fix = git(path, {"rev-parse", "HEAD"});
    git(path, {"tag", "v1"});
    git(path, {"checkout", "-q", "-b", "feature"});
    writeFile(path + "/remote.txt", "remote\n");
    git(path, {"add", "remote.txt"});
    git(path, {"commit", "-qm", "Remote work"});
    remote = git(path, {"rev-parse", "HEAD"});
    git(path, {"update-ref", "refs/remotes/origin/feature", remote});
    git(path, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/feature"});
    git(path, {"checkout", "-q", "main"});
    git(path, {"branch", "-D", "feature"});
    writeFile(path + "/docs-read me.md", "stashed\n");
    git(path, {"stash", "-q"});
    stash = git(path, {"rev-parse", "refs/stash"});
    recovery = git(path, {"commit-tree", "-m", "Recovery copy", "-p", fix, fix + "^{tree}"});
    git(path, {"update-ref", "refs/vexa/backups/one", recovery});
  }

  QStringList ids(GitLogOptions options) {
    QStringList result;
    for (const GitCommit& commit : testing::waitFor(service.log(repository, options))) result << commit.oid;
    return result;
  }
};

GitLogOptions searching(CommitSearchField field, const QString& text) {
  GitLogOptions options;
  options.search = CommitSearch{field, text};
  return options;
}

QString failureOf(History& h, const GitLogOptions& options) {
  try {
    h.ids(options);
  } catch (const GitFailure& failure) {
    return failure.message();
  }
  return "no failure";
}

TEST(GitLogTest, WalksTheViewsRefs) {
  History h;
  EXPECT_EQ(h.ids({}), QStringList({h.remote, h.fix, h.first}));
  GitLogOptions local;
  local.view.remotes = false;
  EXPECT_EQ(h.ids(local), QStringList({h.fix, h.first}));
  GitLogOptions explicitRef;
  explicitRef.ref = "refs/stash";
  EXPECT_EQ(h.ids(explicitRef).first(), h.stash);
  GitLogOptions hidden;
  hidden.view.hidden = {"refs/remotes/*"};
  EXPECT_EQ(h.ids(hidden), QStringList({h.fix, h.first}));
  GitLogOptions paged;
  paged.limit = 1;
  paged.skip = 1;
  EXPECT_EQ(h.ids(paged), QStringList({h.fix}));

  const auto commits = testing::waitFor(h.service.log(h.repository, local));
  EXPECT_EQ(commits[0].subject, "Fix (a+b) issue");
  EXPECT_EQ(commits[0].parents, QStringList({h.first}));
  EXPECT_EQ(commits[0].author, "Vexa Test");
  EXPECT_TRUE(commits[1].parents.isEmpty());

  // A ref shaped like an option stays a revision.
  GitLogOptions guarded;
  guarded.ref = "--output=" + h.dir.path() + "/leak";
  EXPECT_NE(failureOf(h, guarded), "no failure");
  EXPECT_FALSE(QFile::exists(h.dir.path() + "/leak"));
}

TEST(GitLogTest, Searches) {
  History h;
  EXPECT_EQ(h.ids(searching(CommitSearchField::message, "(A+B)")), QStringList({h.fix}));
  EXPECT_EQ(h.ids(searching(CommitSearchField::author, "vexa test")).size(), 3);
  EXPECT_EQ(h.ids(searching(CommitSearchField::path, "remote.txt")), QStringList({h.remote}));
  EXPECT_EQ(h.ids(searching(CommitSearchField::path, "-p")), QStringList());
  EXPECT_EQ(h.ids(searching(CommitSearchField::content, "remote")), QStringList({h.remote}));
  EXPECT_EQ(h.ids(searching(CommitSearchField::hash, h.fix.left(12).toUpper())), QStringList({h.fix}));
  const QString blob = git(h.repository.path, {"rev-parse", h.first + ":README.md"});
  EXPECT_EQ(h.ids(searching(CommitSearchField::hash, blob)), QStringList());
  EXPECT_EQ(failureOf(h, searching(CommitSearchField::hash, "xyz")),
            "A commit hash has 4 to 64 hexadecimal characters (0-9, a-f).");
}

TEST(GitLogTest, CommitDetailsAndChanges) {
  History h;
  const GitCommitDetails details = testing::waitFor(h.service.commitDetails(h.repository, "v1"));
  EXPECT_EQ(details.oid, h.fix);
  EXPECT_EQ(details.parents, QStringList({h.first}));
  EXPECT_EQ(details.authorEmail, "test@vexa.invalid");
  EXPECT_EQ(details.message, "Fix (a+b) issue");
  EXPECT_THROW(testing::waitFor(h.service.commitDetails(h.repository, "--all")), GitFailure);

  git(h.repository.path, {"commit", "-q", "--allow-empty", "--allow-empty-message", "-m", ""});
  const auto empty = testing::waitFor(h.service.commitDetails(h.repository, "HEAD"));
  EXPECT_EQ(empty.subject(), "");
  EXPECT_EQ(empty.body(), "");

  const auto renamed = testing::waitFor(h.service.commitChanges(h.repository, GitCommit{h.fix, {h.first}, "", "", ""}));
  ASSERT_EQ(renamed.size(), 1);
  EXPECT_EQ(renamed[0].status, "R100");
  EXPECT_EQ(renamed[0].oldPath, "README.md");
  EXPECT_EQ(renamed[0].path, "docs-read me.md");
  EXPECT_EQ(renamed[0].beforeRef, h.first);
  EXPECT_EQ(renamed[0].afterRef, h.fix);
  EXPECT_FALSE(renamed[0].beforeAbsent);

  const auto root = testing::waitFor(h.service.commitChanges(h.repository, GitCommit{h.first, {}, "", "", ""}));
  ASSERT_EQ(root.size(), 1);
  EXPECT_EQ(root[0].status, "A");
  EXPECT_TRUE(root[0].beforeAbsent);
  EXPECT_FALSE(root[0].beforeRef.has_value());
}

TEST(GitLogTest, ParseCommitChanges) {
  const QByteArray output("M\0a.txt\0R075\0old\0new\0D\0gone\0C100\0x", 35);
  const auto changes = parseCommitChanges(output, QString("p"), "c");
  ASSERT_EQ(changes.size(), 3);
  EXPECT_EQ(changes[1].oldPath, "old");
  EXPECT_EQ(changes[1].statusLabel(), "Renamed");
  EXPECT_TRUE(changes[2].afterAbsent);
  EXPECT_EQ(changes[0].id(), "commit:p:c:a.txt");
  const auto odd = parseCommitChanges(QByteArray("M\0\xff\0M\0b\0", 8), std::nullopt, "c");
  ASSERT_EQ(odd.size(), 2);
  EXPECT_TRUE(odd[0].unrepresentable);
  EXPECT_FALSE(odd[1].unrepresentable);
  EXPECT_EQ(parseLog(QByteArray("a\0\0n\0d\0s\0b\0a", 12)).size(), 1);
}

TEST(GitLogTest, ContainingRefs) {
  History h;
  const auto remoteOnly = testing::waitFor(h.service.containingRefs(h.repository, h.remote));
  EXPECT_EQ(remoteOnly, GitContainingRefs({}, {"origin/feature"}, {}));
  git(h.repository.path, {"branch", "b-side", h.first});
  const auto root = testing::waitFor(h.service.containingRefs(h.repository, h.first));
  EXPECT_EQ(root, GitContainingRefs({"b-side", "main"}, {"origin/feature"}, {"v1"}));
}

}  // namespace
}  // namespace vexa
