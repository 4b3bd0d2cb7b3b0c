#pragma once

#include <QCoroTask>
#include <QString>

#include "vexa/core/git/git_records.h"

namespace vexa {

// Recovery copies taken before a command that can lose work. This one keeps none; the backups
// service replaces it.
class RepositoryBackups {
 public:
  virtual ~RepositoryBackups() = default;
  // Runs under the caller's writer lock; fails when a needed copy cannot be taken.
  virtual QCoro::Task<void> beforeMutation(GitRepository repository, QString label) { co_return; }
  // Whether copies are taken at all. Callers that would otherwise lose commits refuse while it is
  // false.
  virtual bool enabled() const { return false; }
  // Under the caller's writer lock, a copy that keeps HEAD's commits whatever the worktree's state.
  // Called only while enabled.
  virtual QCoro::Task<void> keepHead(GitRepository repository, QString label) { co_return; }
  // Fails with its sentence while a saved pull of the repository still needs the user's review.
  virtual QCoro::Task<void> requireReviewedPull(GitRepository repository) { co_return; }
  // Where recovery copies are enabled, fails when the index carries flags a copy would lose.
  virtual QCoro::Task<void> validateIndexFlags(GitRepository repository) { co_return; }
};

}  // namespace vexa
