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

// Git hands names over as bytes. A path or ref name whose bytes are not UTF-8 is read with U+FFFD in
// place of the malformed bytes and its record is marked `unrepresentable`: it is shown, but it
// cannot be handed back to git. A name that holds U+FFFD cannot be told from such a one, so every
// operation refuses both.
bool representable(const QString& name);
// Fail with a GitFailure that names the file, or the branch or ref, when it is not representable.
void requireRepresentablePath(const QString& path);
void requireRepresentableRef(const QString& name);

// The name git reads for a path at a ref: "<ref>:<path>", and ":0:<path>" for the index (":"), since
// git reads ":<digit>:" as a stage number and would take "0:x" for stage 0 of "x".
QString gitObjectName(const QString& ref, const QString& path);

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
  bool unrepresentable = false;  // a path's bytes are not UTF-8 (see representable)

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
  bool unrepresentable = false;  // the name's or upstream's bytes are not UTF-8

  QString fullRef() const;
  QString displayName() const;
  bool operator==(const GitBranch&) const = default;
};

// One non-symbolic ref under refs/heads, refs/remotes or refs/tags.
struct GitReference {
  QString name;
  QString oid;
  bool unrepresentable = false;  // the name's bytes are not UTF-8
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
  bool unrepresentable = false;  // the path's or branch's bytes are not UTF-8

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
