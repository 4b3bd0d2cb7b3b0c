#pragma once

#include <QString>
#include <optional>

#include "vexa/core/git/git_records.h"

namespace vexa {

// An unfinished multi-step operation of a worktree.
enum class GitOperation { merge, rebase, cherryPick, revert };

// The unfinished operation that the worktree's git folder shows, or none.
std::optional<GitOperation> unfinishedOperation(const GitRepository& repository);

// What the operation bar shows of an unfinished operation.
struct OperationProgress {
  GitOperation operation = GitOperation::merge;
  std::optional<QString> message;  // the first meaningful line of the operation's message
  std::optional<QString> branch;   // the branch being rebased, without refs/heads/
  std::optional<int> step;
  std::optional<int> total;
  bool alreadyMerged = false;  // HEAD already contains every commit the merge brings in
  bool operator==(const OperationProgress&) const = default;
};

}  // namespace vexa
