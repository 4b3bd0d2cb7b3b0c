#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

class GitService;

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

// The worktree health reads the default-branch refresh relies on. This one reads the remote's
// HEAD; the repository-hygiene service replaces it.
class WorktreeHealthReads {
 public:
  virtual ~WorktreeHealthReads() = default;
  // The remote is "origin" when there is one, else the first remote; its branch is what the
  // remote's HEAD points to, else the first of main and master it has. None without either.
  virtual QCoro::Task<std::optional<DefaultBranch>> defaultBranch(GitService& service, QString folder);
};

}  // namespace vexa
