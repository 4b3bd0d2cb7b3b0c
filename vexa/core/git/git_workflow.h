#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "vexa/core/git/git_operation.h"
#include "vexa/core/git/git_records.h"

namespace vexa {

class GitService;

// The workflow steps that branch switches lean on.
class GitWorkflow {
 public:
  explicit GitWorkflow(GitService& service) : service_(service) {}

  // The full commit id of a revision; fails with "Choose a commit or full reference." for an
  // empty revision or one holding a NUL character, and with git's failure when it does not resolve.
  QCoro::Task<QString> resolveCommit(GitRepository repository, QString revision);
  // Whether leaving a detached HEAD for the target is safe because a recovery copy now keeps its
  // commits that nothing else holds (true), or because there are none (false). Without backups
  // such commits refuse the switch.
  QCoro::Task<bool> keepDetachedCommits(GitRepository repository, QString target);
  // The unfinished merge, rebase, cherry-pick or revert of the worktree, or none.
  static std::optional<GitOperation> operation(const GitRepository& repository) {
    return unfinishedOperation(repository);
  }

 private:
  GitService& service_;
};

}  // namespace vexa
