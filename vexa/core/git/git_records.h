#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace vexa {

// One repository as opened through one of its worktrees. The common folder is its identity for
// locks, caches and recovery copies.
struct GitRepository {
  QString path;       // the worktree's top folder, absolute, links resolved
  QString gitDir;     // this worktree's git folder (operation markers live here)
  QString commonDir;  // the repository's common git folder, links resolved
  QString name() const;
  bool operator==(const GitRepository&) const = default;
};

enum class ChangeScope { staged, unstaged, untracked, conflict, resolved, commit };
QString toStored(ChangeScope scope);
std::optional<ChangeScope> changeScopeFromStored(const QString& name);
// "ChangeScope.staged"
QString toText(ChangeScope scope);

// One changed path between two versions. A null ref is the working tree, ":" the index.
struct GitChange {
  QString path;
  std::optional<QString> oldPath;
  ChangeScope scope = ChangeScope::unstaged;
  QString status;
  std::optional<QString> beforeRef;
  std::optional<QString> afterRef;
  std::optional<QString> beforeObject;
  std::optional<QString> afterObject;
  bool beforeAbsent = false;
  bool afterAbsent = false;
  bool vxignored = false;

  // Identifies a change across reads and windows: "<scope>:<beforeRef>:<afterRef>:<path>".
  QString id() const;
  QStringList paths() const;
  QString displayPath() const;
  QString pathLabel(bool fileNameOnly) const;
  std::optional<QString> oldPathLabel(bool shortForm) const;
  static QString refLabel(const std::optional<QString>& ref);
  QString beforeLabel() const;
  QString afterLabel() const;
  QString statusLetter() const;
  QString statusLabel() const;
  bool isDeleted() const;
  bool isImage() const;
  bool matchesFilter(const QString& filter) const;
  GitChange withVxignored(bool value) const;

  bool operator==(const GitChange&) const = default;
};

// A local or remote-tracking branch.
struct GitBranch {
  QString name;
  bool current = false;
  bool remote = false;
  QString oid;
  std::optional<QString> refName;
  std::optional<QString> remoteName;
  std::optional<QString> upstream;
  int ahead = 0;
  int behind = 0;
  bool upstreamGone = false;

  QString fullRef() const;
  QString displayName() const;
  bool operator==(const GitBranch&) const = default;
};

// One non-symbolic ref under refs/heads, refs/remotes or refs/tags.
struct GitReference {
  QString name;
  QString oid;
  bool operator==(const GitReference&) const = default;
};

inline const QString kDetachedHead = QStringLiteral("Detached HEAD");

// One worktree as git lists it.
struct GitWorktree {
  QString path;
  QString branch;  // without refs/heads/, or "Detached HEAD"
  bool locked = false;
  bool prunable = false;
  std::optional<QString> ref;
  std::optional<QString> head;
  bool main = false;

  std::optional<QString> fullBranchRef() const;
  bool operator==(const GitWorktree&) const = default;
};

// One row of history.
struct GitCommit {
  QString oid;
  QStringList parents;
  QString author;
  QString date;  // strict ISO 8601, as git prints it
  QString subject;
  bool operator==(const GitCommit&) const = default;
};

// One commit in full.
struct GitCommitDetails {
  QString oid;
  QStringList parents;
  QString authorName;
  QString authorEmail;
  QString committerName;
  QString committerEmail;
  QString authorDate;
  QString committerDate;
  QString message;  // trailing white space removed

  QString subject() const;
  QString body() const;
  QStringList coAuthors() const;
  bool committedByOther() const;
  bool operator==(const GitCommitDetails&) const = default;
};

// The refs that contain one commit, each list sorted ascending, without prefixes.
struct GitContainingRefs {
  QStringList branches;
  QStringList remoteBranches;
  QStringList tags;
  GitContainingRefs() = default;
  GitContainingRefs(QStringList branches, QStringList remoteBranches, QStringList tags);
  bool operator==(const GitContainingRefs&) const = default;
};

// One read of a repository.
struct GitSnapshot {
  QDateTime time;
  std::optional<QString> fingerprint;  // absent: cannot tell, always counts as changed
  QString branch;
  std::optional<QString> head;
  QList<GitChange> changes;
  QList<GitBranch> branches;
  QList<GitCommit> commits;
  QList<GitWorktree> worktrees;
  QList<GitReference> refs;
  // Each remote's symbolic HEAD to its target, in git's order.
  QList<std::pair<QString, QString>> remoteHeads;

  bool detached() const;
  QString historyKey() const;
  std::optional<GitBranch> localTracking(const QString& remoteRef) const;
  bool operator==(const GitSnapshot&) const = default;
};

// Options of a history listing.
struct LogView {
  bool remotes = true;
  bool firstParent = false;
  std::optional<QStringList> refs;
  QStringList hidden;

  QString toString() const;
  bool operator==(const LogView&) const = default;
};
size_t qHash(const LogView& view, size_t seed = 0);

}  // namespace vexa
