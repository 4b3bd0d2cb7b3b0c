#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/core/git/default_branch.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

// How one worktree stands against its repository's default branch; a snapshot read once by
// `WorktreeHealthReads::worktreeHealth`. Paths are relative to the worktree, with "/".
struct WorktreeHealth {
  static constexpr int kKeptPaths = 200;

  QString path;
  bool detached = false;
  std::optional<QString> branch;
  // Commits reachable from HEAD that no remote-tracking ref reaches.
  std::optional<int> unpushed;
  bool hasRemote = false;
  int uncommittedFiles = 0;
  QStringList uncommittedPaths;
  std::optional<DefaultBranch> defaultBranch;
  // A local branch other than the remote default branch that already holds the own content.
  std::optional<QString> settledIn;
  QStringList ownPaths;
  int ownFiles = 0;
  QStringList onlyCopyPaths;
  int onlyCopyFiles = 0;
  QStringList noisePaths;
  QStringList linksToMainPaths;
  std::optional<WallTime> lastCommit;
  std::optional<WallTime> lastChange;

  // The branch, else the folder's last segment, else the path.
  QString name() const;
  // Whether the default branch holds everything and nothing is uncommitted; none without one.
  std::optional<bool> inDefault() const;
  // As inDefault, but uncommitted files the default branch already has do not count.
  std::optional<bool> contentInDefault() const;
  // The later of the last change and the last commit.
  std::optional<WallTime> lastActivity() const;
  bool operator==(const WorktreeHealth&) const = default;
};

// One changed path of a status read.
struct HealthChangedPath {
  QString path;
  bool untracked = false;
  bool operator==(const HealthChangedPath&) const = default;
};

// Readers of git output the health reads use (exposed for tests).
namespace worktree_health_detail {
// Porcelain v2 status with NUL separators: changed paths in first-seen order, submodules left out.
QList<HealthChangedPath> changedPaths(const QByteArray& output);
// Raw diff with NUL separators: the paths it names (a rename's destination), submodules left out.
QStringList diffPaths(const QByteArray& output);
// A ref without "refs/heads/"; none for an empty ref.
std::optional<QString> shortRef(const QString& ref);
}  // namespace worktree_health_detail

}  // namespace vexa
