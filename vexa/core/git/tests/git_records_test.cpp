#include <gtest/gtest.h>

#include <QHash>

#include "vexa/core/git/git_records.h"

using namespace vexa;

namespace {
GitChange change(ChangeScope scope, QString path, std::optional<QString> oldPath = {},
                 QString status = "M") {
  GitChange c;
  c.scope = scope;
  c.path = std::move(path);
  c.oldPath = std::move(oldPath);
  c.status = std::move(status);
  return c;
}
}  // namespace

TEST(GitChange, IdsAndLabels) {
  GitChange untracked = change(ChangeScope::untracked, "a.txt", {}, "?");
  untracked.beforeAbsent = true;
  EXPECT_EQ(untracked.id(), "untracked:null:null:a.txt");
  GitChange unstaged = change(ChangeScope::unstaged, "a.txt");
  unstaged.beforeRef = ":";
  EXPECT_EQ(unstaged.id(), "unstaged:::null:a.txt");
  EXPECT_EQ(untracked.beforeLabel(), "Not present");
  EXPECT_EQ(unstaged.beforeLabel(), "Index");
  EXPECT_EQ(unstaged.afterLabel(), "Working tree");
  EXPECT_EQ(GitChange::refLabel(QString("abc1234")), "abc1234");
  EXPECT_EQ(GitChange::refLabel(QString(40, u'f')), QString(10, u'f'));
  EXPECT_EQ(toText(ChangeScope::commit), "ChangeScope.commit");
  EXPECT_EQ(changeScopeFromStored("conflict"), ChangeScope::conflict);
  EXPECT_EQ(changeScopeFromStored("Conflict"), std::nullopt);
}

TEST(GitChange, RenamePathsAndShortLabels) {
  const GitChange sameFolder = change(ChangeScope::staged, "docs/b.md", "docs/a.md", "R");
  EXPECT_EQ(sameFolder.displayPath(), "docs/a.md → docs/b.md");
  EXPECT_EQ(sameFolder.oldPathLabel(true), "a.md");
  EXPECT_EQ(sameFolder.oldPathLabel(false), "docs/a.md");
  EXPECT_EQ(sameFolder.paths(), (QStringList{"docs/a.md", "docs/b.md"}));
  EXPECT_EQ(sameFolder.pathLabel(true), "b.md");
  const GitChange moved = change(ChangeScope::staged, "b/x.md", "a/x.md", "R");
  EXPECT_EQ(moved.oldPathLabel(true), "a/x.md");
  EXPECT_EQ(change(ChangeScope::staged, "x").oldPathLabel(true), std::nullopt);
  EXPECT_TRUE(sameFolder.matchesFilter("A.MD"));
  EXPECT_FALSE(sameFolder.matchesFilter("c.md"));
}

TEST(GitChange, StatusLabelsAndImages) {
  struct Case {
    ChangeScope scope;
    QString status;
    QString label;
    bool deleted;
  } cases[] = {
      {ChangeScope::commit, "R100", "Renamed", false},
      {ChangeScope::conflict, "DU", "Conflict", false},
      {ChangeScope::resolved, "M", "Conflict resolved", false},
      {ChangeScope::staged, "D", "Deleted", true},
      {ChangeScope::untracked, "?", "Untracked", false},
      {ChangeScope::commit, "C075", "Copied", false},
      {ChangeScope::staged, "T", "Type changed", false},
      {ChangeScope::unstaged, "X", "Modified", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const GitChange ch = change(c.scope, "f", {}, c.status);
    EXPECT_EQ(ch.statusLabel(), c.label) << c.status.toStdString();
    EXPECT_EQ(ch.isDeleted(), c.deleted) << c.status.toStdString();
  }
  EXPECT_TRUE(change(ChangeScope::staged, "Logo.PNG").isImage());
  EXPECT_TRUE(change(ChangeScope::staged, "a.txt", "a.svg").isImage());
  EXPECT_FALSE(change(ChangeScope::staged, "a.gif").isImage());
}

TEST(GitRecords, BranchesWorktreesAndCommits) {
  GitBranch remote;
  remote.name = "origin/feature/x";
  remote.remote = true;
  remote.remoteName = "origin";
  EXPECT_EQ(remote.displayName(), "feature/x");
  EXPECT_EQ(remote.fullRef(), "refs/remotes/origin/feature/x");
  remote.remoteName.reset();
  EXPECT_EQ(remote.displayName(), "origin/feature/x");

  GitWorktree detached;
  detached.branch = kDetachedHead;
  EXPECT_EQ(detached.fullBranchRef(), std::nullopt);
  detached.branch = "main";
  EXPECT_EQ(detached.fullBranchRef(), "refs/heads/main");

  GitCommitDetails details;
  details.message = "Fix\n\n\nDetails\n\n";
  EXPECT_EQ(details.subject(), "Fix");
  EXPECT_EQ(details.body(), "Details");
  details.message = "One line";
  EXPECT_EQ(details.body(), "");
  details.message = "Subject\n\nCo-Authored-By:  Ann Lee  \nco-authored-by:\tBo <b@x>";
  EXPECT_EQ(details.coAuthors(), (QStringList{"Ann Lee", "Bo <b@x>"}));

  GitRepository repo{"/home/u/src/vexa/", "/x/.git", "/x/.git"};
  EXPECT_EQ(repo.name(), "vexa");

  const GitContainingRefs refs({"b", "a"}, {"origin/z", "origin/a"}, {"v2", "v10"});
  EXPECT_EQ(refs.branches, (QStringList{"a", "b"}));
  EXPECT_EQ(refs.tags, (QStringList{"v10", "v2"}));
}

TEST(GitRecords, SnapshotKeysAndTracking) {
  GitSnapshot snapshot;
  snapshot.branch = "Detached HEAD · 0123abcd";
  EXPECT_TRUE(snapshot.detached());
  snapshot.refs = {{"refs/heads/main", "a1"}, {"refs/tags/v1", "b2"}};
  EXPECT_EQ(snapshot.historyKey(), "null:refs/heads/main:a1|refs/tags/v1:b2");
  GitBranch other{.name = "other", .upstream = QString("refs/remotes/origin/main")};
  GitBranch main{.name = "main", .upstream = QString("refs/remotes/origin/main")};
  snapshot.branches = {other, main};
  EXPECT_EQ(snapshot.localTracking("refs/remotes/origin/main")->name, "main");
  snapshot.branches = {other};
  EXPECT_EQ(snapshot.localTracking("refs/remotes/origin/main")->name, "other");
  EXPECT_EQ(snapshot.localTracking("refs/remotes/origin/dev"), std::nullopt);
}

TEST(LogView, EqualityHashAndText) {
  LogView a;
  LogView b;
  b.refs = QStringList{};
  EXPECT_NE(a, b);
  LogView c;
  EXPECT_EQ(a, c);
  EXPECT_EQ(qHash(a), qHash(c));
  b.refs = QStringList{"main", "dev"};
  b.hidden = {"refs/pins/*"};
  EXPECT_EQ(a.toString(), "LogView(remotes: true, firstParent: false, refs: null, hidden: [])");
  EXPECT_EQ(b.toString(),
            "LogView(remotes: true, firstParent: false, refs: [main, dev], hidden: [refs/pins/*])");
}
