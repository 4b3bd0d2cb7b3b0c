#pragma once

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

class GitService;
struct WorktreeHealth;

// The default branch of one remote.
struct DefaultBranch {
  QString remote;
  QString defaultBranch;
  // "refs/remotes/<remote>/<defaultBranch>"
  QString ref() const;
  bool operator==(const DefaultBranch&) const = default;
};

// What a refresh of the default branch would move.
struct DefaultBranchTarget {
  QString branch;                   // the local branch named like the remote's default branch
  QString upstream;                 // its upstream's full ref
  std::optional<QString> worktree;  // the worktree that has it checked out
  bool operator==(const DefaultBranchTarget&) const = default;
};

// The outcome of one refresh: the branch moved, or the attempt was skipped.
struct DefaultBranchRefresh {
  bool moved = false;
  std::optional<int> commits;     // how many commits it moved by, when known
  std::optional<QString> reason;  // why it was skipped, where there is a sentence for it
  WallTime at;                    // when the attempt started
  bool operator==(const DefaultBranchRefresh&) const = default;
};

// How worktrees stand against the default branch (worktree_health_reads.cpp). One instance per
// GitService; it keeps that service's default-branch cache. Every read runs git through the
// service and waits on the file system only on workers. None of them writes the worktree's index.
class WorktreeHealthReads {
 public:
  using Environment = QMap<QString, QString>;
  // Branch names that may hold a worktree's work, given the common folder and the checked-out ref.
  using MergeTargets = std::function<QStringList(const QString& commonDir, const std::optional<QString>& headRef)>;
  static constexpr int kExaminedUntracked = 2000;
  static constexpr qint64 kComparedBytes = 67'108'864;

  virtual ~WorktreeHealthReads() = default;
  // The remote is "origin" when there is one, else the first remote; its branch is what the
  // remote's HEAD points to, else the first of main and master it has. None without either.
  virtual QCoro::Task<std::optional<DefaultBranch>> defaultBranch(GitService& service, QString folder);
  // The worktree's standing: uncommitted, own, only-copy and noise paths, unpushed commits, times.
  virtual QCoro::Task<WorktreeHealth> worktreeHealth(GitService& service, QString path);
  // defaultBranch through a 30-second cache per repository (an answer of none is kept too).
  QCoro::Task<std::optional<DefaultBranch>> healthDefaultBranch(GitService& service, QString path);
  // Paths head changed since its merge base with base whose content differs from base; sorted.
  QCoro::Task<QStringList> ownChanges(GitService& service, QString path, QString base, QString head);
  // ownChanges for the working files, plus the untracked files base does not hold; sorted.
  QCoro::Task<QStringList> ownWorktreeChanges(GitService& service, QString path, QString base, QString head,
                                              QStringList untracked);
  // The untracked files whose content base does not hold under the same path.
  QCoro::Task<QStringList> untrackedOwn(GitService& service, QString path, QString base, QStringList untracked);
  // The candidates whose change since the merge base is noise only (a lock file's version line).
  QCoro::Task<QStringList> noiseIn(GitService& service, QString path, QString base, QString head,
                                   QStringList candidates);
  // Runs the action with GIT_INDEX_FILE naming a private copy of the worktree's index.
  QCoro::Task<void> onIndexCopy(GitService& service, QString path,
                                std::function<QCoro::Task<void>(Environment)> action);
  // The untracked paths that are links into the same path of the main worktree.
  QCoro::Task<QStringList> linksToMain(GitService& service, QString path, QStringList untracked);

  // Set by the workspace; without it only the default branch's local namesake is tried.
  void setMergeTargets(MergeTargets targets) { mergeTargets_ = std::move(targets); }

 private:
  QCoro::Task<QByteArray> rawDiff(GitService& service, QString path, QStringList arguments,
                                  Environment environment = {});
  QCoro::Task<QStringList> own(GitService& service, QString path, QString base, QString head,
                               QStringList changedPaths, QStringList untracked);

  struct CachedDefault {
    WallTime at;
    std::optional<DefaultBranch> branch;
  };
  QHash<QString, CachedDefault> defaults_;
  MergeTargets mergeTargets_;
};

}  // namespace vexa
