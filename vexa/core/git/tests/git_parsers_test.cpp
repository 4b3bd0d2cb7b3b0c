#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/git/git_parsers.h"
#include "vexa_chat/src/base/failure.h"

using namespace vexa;
using vexa::testing::makeGitRepository;
using vexa::testing::runOrFail;

using vexa::testing::writeFile;

namespace {

QByteArray git(const QString& folder, QStringList arguments) {
  return runOrFail("git", QStringList{"-C", folder} + arguments);
}

QByteArray status(const QString& folder) {
  return git(folder, {"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=all"});
}

QByteArray refs(const QString& folder) {
  return git(folder, {"for-each-ref", kBranchReferencesFormat, "refs/heads", "refs/remotes", "refs/tags"});
}

QByteArray fetchConfig(const QString& folder) {
  // Exit 1 means no remote fetches anything.
  QProcess process;
  process.start("git", {"-C", folder, "config", "--null", "--get-regexp", "^remote\\..*\\.fetch$"});
  process.waitForFinished(30000);
  return process.readAllStandardOutput();
}

template <size_t N>
QByteArray bytes(const char (&text)[N]) {
  return QByteArray(text, N - 1);
}

GitWorktree byPath(const QList<GitWorktree>& worktrees, const QString& path) {
  for (const GitWorktree& worktree : worktrees) {
    if (worktree.path == path) return worktree;
  }
  ADD_FAILURE() << "no worktree " << path.toStdString();
  return {};
}

QString commit(const QString& folder, const QString& message) {
  git(folder, {"commit", "-q", "--allow-empty", "-m", message});
  return QString::fromUtf8(git(folder, {"rev-parse", "HEAD"})).trimmed();
}

struct ChangeRow {
  QString path;
  std::optional<QString> oldPath;
  ChangeScope scope;
  QString status;
  bool beforeAbsent;
  bool afterAbsent;
};

QList<ChangeRow> rows(const QList<GitChange>& changes) {
  QList<ChangeRow> out;
  for (const GitChange& c : changes) {
    out << ChangeRow{c.path, c.oldPath, c.scope, c.status, c.beforeAbsent, c.afterAbsent};
  }
  return out;
}

void expectRows(const QList<GitChange>& changes, const QList<ChangeRow>& expected) {
  const QList<ChangeRow> actual = rows(changes);
  ASSERT_EQ(actual.size(), expected.size());
  for (qsizetype i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(expected[i].path.toStdString());
    EXPECT_EQ(actual[i].path, expected[i].path);
    EXPECT_EQ(actual[i].oldPath, expected[i].oldPath);
    EXPECT_EQ(actual[i].scope, expected[i].scope);
    EXPECT_EQ(actual[i].status, expected[i].status);
    EXPECT_EQ(actual[i].beforeAbsent, expected[i].beforeAbsent);
    EXPECT_EQ(actual[i].afterAbsent, expected[i].afterAbsent);
  }
}

}  // namespace

TEST(ParseStatus, UnbornBranchStagesAdditionsWithoutBefore) {
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  git(dir.path(), {"init", "-q", "-b", "trunk", repo});
  writeFile(repo + "/a.txt", "a\n");
  writeFile(repo + "/b c.txt", "b\n");
  git(repo, {"add", "a.txt"});
  const GitStatus parsed = parseStatus(status(repo));
  EXPECT_EQ(parsed.branch, "trunk");
  EXPECT_EQ(parsed.head, std::nullopt);
  expectRows(parsed.changes, {{"a.txt", {}, ChangeScope::staged, "A", true, false},
                              {"b c.txt", {}, ChangeScope::untracked, "?", true, false}});
  EXPECT_EQ(parsed.changes[0].beforeRef, "HEAD");
  EXPECT_EQ(parsed.changes[0].afterRef, ":");
}

TEST(ParseStatus, StagedRenameBothSidesDeletionAndDetachedHead) {
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  makeGitRepository(repo);
  writeFile(repo + "/keep.txt", "one\n");
  writeFile(repo + "/gone.txt", "bye\n");
  writeFile(repo + "/old name.txt", "moving content\nthat is long enough to match\n");
  git(repo, {"add", "."});
  const QString head = commit(repo, "files");
  git(repo, {"mv", "old name.txt", "new name.txt"});
  writeFile(repo + "/keep.txt", "two\n");
  git(repo, {"add", "keep.txt"});
  writeFile(repo + "/keep.txt", "three\n");
  QFile::remove(repo + "/gone.txt");
  const QByteArray output = status(repo);
  const GitStatus parsed = parseStatus(output);
  EXPECT_EQ(parsed.branch, "main");
  EXPECT_EQ(parsed.head, head);
  expectRows(parsed.changes, {{"gone.txt", {}, ChangeScope::unstaged, "D", false, true},
                              {"keep.txt", {}, ChangeScope::staged, "M", false, false},
                              {"keep.txt", {}, ChangeScope::unstaged, "M", false, false},
                              {"new name.txt", "old name.txt", ChangeScope::staged, "R", false, false}});
  const GitChange& staged = parsed.changes[1];
  EXPECT_EQ(staged.beforeRef, head);
  EXPECT_EQ(staged.beforeObject->size(), 40);
  EXPECT_NE(staged.beforeObject, staged.afterObject);
  // The unstaged side starts at the index version the staged side ends at.
  EXPECT_EQ(parsed.changes[2].beforeObject, staged.afterObject);
  EXPECT_EQ(parsed.changes[2].beforeRef, ":");
  EXPECT_EQ(parsed.changes[2].afterRef, std::nullopt);

  git(repo, {"checkout", "-q", "--detach"});
  EXPECT_EQ(parseStatus(status(repo)).branch, "Detached HEAD · " + head.left(8));
}

TEST(ParseStatus, ConflictKeepsBothFlagsFromTheStages) {
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  makeGitRepository(repo);
  writeFile(repo + "/both.txt", "base\n");
  writeFile(repo + "/theirs-deletes.txt", "base\n");
  git(repo, {"add", "."});
  commit(repo, "base");
  git(repo, {"checkout", "-q", "-b", "other"});
  writeFile(repo + "/both.txt", "other\n");
  git(repo, {"rm", "-q", "theirs-deletes.txt"});
  git(repo, {"commit", "-q", "-am", "other"});
  git(repo, {"checkout", "-q", "main"});
  writeFile(repo + "/both.txt", "main\n");
  writeFile(repo + "/theirs-deletes.txt", "main\n");
  git(repo, {"commit", "-q", "-am", "main"});
  QProcess merge;
  merge.start("git", {"-C", repo, "merge", "other"});
  merge.waitForFinished(30000);
  const GitStatus parsed = parseStatus(status(repo));
  expectRows(parsed.changes, {{"both.txt", {}, ChangeScope::conflict, "UU", false, false},
                              {"theirs-deletes.txt", {}, ChangeScope::conflict, "UD", false, false}});
  EXPECT_EQ(parsed.changes[0].beforeRef, parsed.head);
  EXPECT_EQ(parsed.changes[0].afterRef, std::nullopt);
}

TEST(ParseStatus, IgnoresUnknownEntriesAndMarksNamesThatAreNotUtf8) {
  const QByteArray made =
      bytes("# branch.oid (initial)\0# branch.head x\0# stash 3\0! ignored\0z what\0\0? a\0");
  const GitStatus parsed = parseStatus(made);
  EXPECT_EQ(parsed.branch, "x");
  ASSERT_EQ(parsed.changes.size(), 1);
  EXPECT_EQ(parsed.changes[0].path, "a");
  // A path that is not UTF-8 is shown with replacement characters and marked; the rest reads whole.
  const GitStatus odd = parseStatus(bytes("? caf\xe9\0? plain\0"
                                          "2 R. N... 100644 100644 100644 1111111 1111111 R100 new\0old\xff\0"));
  ASSERT_EQ(odd.changes.size(), 3);
  EXPECT_EQ(odd.changes[0].path, QStringLiteral("caf\uFFFD"));
  EXPECT_TRUE(odd.changes[0].unrepresentable);
  EXPECT_FALSE(representable(odd.changes[0].path));
  EXPECT_EQ(odd.changes[1].path, "plain");
  EXPECT_FALSE(odd.changes[1].unrepresentable);
  EXPECT_EQ(odd.changes[2].oldPath, QStringLiteral("old\uFFFD"));
  EXPECT_TRUE(odd.changes[2].unrepresentable);
  EXPECT_EQ(parseStatus({}).branch, "No commits yet");
}

TEST(ParseStatus, ManyThousandPathsInOnePass) {
  QByteArray output("# branch.oid (initial)\0# branch.head main\0", 42);
  for (int i = 0; i < 50'000; ++i) {
    output += "? folder/file-" + QByteArray::number(i) + ".txt";
    output += '\0';
  }
  const GitStatus parsed = parseStatus(output);
  ASSERT_EQ(parsed.changes.size(), 50'000);
  EXPECT_EQ(parsed.changes.last().path, "folder/file-49999.txt");
}

TEST(ParseBranchReferences, BranchesRemotesTagsAndRemoteHeads) {
  QTemporaryDir dir;
  const QString origin = dir.path() + "/origin";
  const QString repo = dir.path() + "/repo";
  makeGitRepository(origin);
  git(origin, {"branch", "feature"});
  git(dir.path(), {"clone", "-q", origin, repo});
  git(repo, {"config", "user.name", "T"});
  git(repo, {"config", "user.email", "t@vexa.invalid"});
  git(repo, {"tag", "-a", "-m", "annotated", "v1"});
  git(repo, {"tag", "light"});
  const QString head = commit(repo, "ahead");
  git(repo, {"branch", "gone", "--track", "origin/feature"});
  git(origin, {"branch", "-D", "feature"});
  git(repo, {"fetch", "-q", "--prune"});

  const BranchReferences parsed = parseBranchReferences(refs(repo), fetchConfig(repo));
  ASSERT_EQ(parsed.remoteHeads.size(), 1);
  EXPECT_EQ(parsed.remoteHeads[0].first, "refs/remotes/origin/HEAD");
  EXPECT_EQ(parsed.remoteHeads[0].second, "refs/remotes/origin/main");

  QStringList refNames;
  for (const GitReference& ref : parsed.refs) refNames << ref.name;
  EXPECT_EQ(refNames, QStringList({"refs/heads/gone", "refs/heads/main", "refs/remotes/origin/main",
                                   "refs/tags/light", "refs/tags/v1"}));
  // The annotated tag points at its commit, not at the tag object.
  EXPECT_EQ(parsed.refs[3].oid, parsed.refs[4].oid);
  EXPECT_EQ(parsed.refs[4].oid, QString::fromUtf8(git(repo, {"rev-parse", "v1^{commit}"})).trimmed());

  ASSERT_EQ(parsed.branches.size(), 3);
  const GitBranch& gone = parsed.branches[0];
  EXPECT_EQ(gone.upstream, "refs/remotes/origin/feature");
  EXPECT_TRUE(gone.upstreamGone);
  const GitBranch& main = parsed.branches[1];
  EXPECT_TRUE(main.current);
  EXPECT_EQ(main.oid, head);
  EXPECT_EQ(main.ahead, 1);
  EXPECT_EQ(main.behind, 0);
  EXPECT_EQ(main.remoteName, std::nullopt);
  const GitBranch& remote = parsed.branches[2];
  EXPECT_EQ(remote.name, "origin/main");
  EXPECT_TRUE(remote.remote);
  EXPECT_EQ(remote.remoteName, "origin");
  EXPECT_EQ(remote.refName, "refs/remotes/origin/main");

  // Two remotes fetching into one namespace cannot tell whose a branch is.
  git(repo, {"remote", "add", "mirror", origin});
  git(repo, {"config", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  const BranchReferences shared = parseBranchReferences(refs(repo), fetchConfig(repo));
  EXPECT_EQ(shared.branches[2].remoteName, std::nullopt);
}

TEST(ParseBranchReferences, FetchMappingsSkipNegativeAndEmptyDestinations) {
  const QByteArray config = bytes("remote.a.fetch\n+refs/heads/*:refs/remotes/a/*\0"
                          "remote.b.fetch\n^refs/heads/x\0"
                          "remote.c.fetch\nrefs/heads/main\0"
                          "remote.d.fetch\nrefs/heads/main:\0"
                          "remote.e.push\nrefs/heads/*:refs/x/*\0"
                          "remote.f.g.fetch\nrefs/heads/*:refs/remotes/f.g/x+*\0");
  const QList<FetchMapping> mappings = parseFetchMappings(config);
  ASSERT_EQ(mappings.size(), 2);
  EXPECT_EQ(mappings[0].remote, "a");
  EXPECT_TRUE(mappings[0].pattern.match("refs/remotes/a/b/c").hasMatch());
  EXPECT_EQ(mappings[1].remote, "f.g");
  // Pieces are literal: "." and "+" match only themselves.
  EXPECT_TRUE(mappings[1].pattern.match("refs/remotes/f.g/x+y").hasMatch());
  EXPECT_FALSE(mappings[1].pattern.match("refs/remotes/fxg/xy").hasMatch());
  EXPECT_TRUE(parseFetchMappings(QByteArray("remote.a\xff.fetch\n+refs/heads/*:refs/remotes/a/*")).isEmpty());
}

TEST(ParseWorktrees, LinkedLockedAndDetachedWorktrees) {
  QTemporaryDir dir;
  const QString repo = dir.path() + "/repo";
  makeGitRepository(repo);
  git(repo, {"worktree", "add", "-q", "-b", "feature", dir.path() + "/linked"});
  git(repo, {"worktree", "lock", "--reason", "on a stick", dir.path() + "/linked"});
  git(repo, {"worktree", "add", "-q", "--detach", dir.path() + "/detached"});
  const QList<GitWorktree> worktrees = parseWorktrees(git(repo, {"worktree", "list", "--porcelain", "-z"}));
  ASSERT_EQ(worktrees.size(), 3);
  const QString head = QString::fromUtf8(git(repo, {"rev-parse", "HEAD"})).trimmed();
  EXPECT_EQ(worktrees[0], (GitWorktree{repo, "main", false, false, "refs/heads/main", head, true}));
  // Linked worktrees come in the order of git's folder listing.
  EXPECT_EQ(byPath(worktrees, dir.path() + "/linked"), (GitWorktree{dir.path() + "/linked", "feature", true, false,
                                       "refs/heads/feature", head, false}));
  EXPECT_EQ(byPath(worktrees, dir.path() + "/detached"), (GitWorktree{dir.path() + "/detached", "Detached HEAD", false, false,
                                       std::nullopt, head, false}));

  QDir(dir.path() + "/detached").removeRecursively();
  const QList<GitWorktree> pruned = parseWorktrees(git(repo, {"worktree", "list", "--porcelain", "-z"}));
  EXPECT_TRUE(byPath(pruned, dir.path() + "/detached").prunable);
  EXPECT_FALSE(byPath(pruned, dir.path() + "/linked").prunable);
  const QList<GitWorktree> odd = parseWorktrees(bytes("worktree /w\xff\0HEAD 1\0\0worktree /v\0HEAD 2\0\0"));
  ASSERT_EQ(odd.size(), 2);
  EXPECT_EQ(odd[0].path, QStringLiteral("/w\uFFFD"));
  EXPECT_TRUE(odd[0].unrepresentable);
  EXPECT_FALSE(odd[1].unrepresentable);
}
