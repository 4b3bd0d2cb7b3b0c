#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace vexa {

// A branch or tag whose commits the remote lacks, with how many of them.
struct LocalWorkRef {
  int commits = 0;
  QString name;
  bool operator==(const LocalWorkRef&) const = default;
};

// A worktree with uncommitted changes or with commits on a detached HEAD that nothing else holds.
struct LocalWorkWorktree {
  std::optional<QString> branch;
  int changes = 0;
  int detached = 0;
  QString path;
  bool operator==(const LocalWorkWorktree&) const = default;
};

// A ref namespace of its own ("refs/<name>") whose objects the remote does not reach.
struct LocalWorkNamespace {
  qint64 bytes = 0;
  QString name;
  int refs = 0;
  bool operator==(const LocalWorkNamespace&) const = default;
};

// The work that exists only in this clone: what a fresh clone would lose.
struct LocalWork {
  QList<LocalWorkRef> branches;  // at most 200
  QStringList stashes;           // subjects, newest first
  QList<LocalWorkRef> tags;      // at most 200
  QList<LocalWorkWorktree> worktrees;
  int recoveryCopies = 0;
  // Remote branches deleted on the server whose commits stay here; filled by the clone conversion.
  QList<LocalWorkRef> goneBranches;
  QList<LocalWorkNamespace> otherRefs;

  bool isEmpty() const {
    return branches.isEmpty() && stashes.isEmpty() && tags.isEmpty() && worktrees.isEmpty() && recoveryCopies == 0 &&
           goneBranches.isEmpty() && otherRefs.isEmpty();
  }
  bool operator==(const LocalWork&) const = default;
};

// Which commits of the current branch its upstream lacks, and the other way round.
class UpstreamMarks {
 public:
  static constexpr int kMostPerSide = 2000;

  explicit UpstreamMarks(std::optional<QString> upstream = std::nullopt, QSet<QString> unpushed = {},
                         QSet<QString> unpulled = {})
      : upstream_(std::move(upstream)), unpushed_(std::move(unpushed)), unpulled_(std::move(unpulled)) {}

  // "<remote>/<branch>", or none when there is nothing to compare.
  const std::optional<QString>& upstream() const { return upstream_; }
  const QSet<QString>& unpushed() const { return unpushed_; }
  const QSet<QString>& unpulled() const { return unpulled_; }
  bool operator==(const UpstreamMarks&) const = default;

 private:
  std::optional<QString> upstream_;
  QSet<QString> unpushed_;
  QSet<QString> unpulled_;
};

}  // namespace vexa
