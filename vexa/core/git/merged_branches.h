#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/core/git/git_records.h"

namespace vexa {

class GitService;

// The default branch's refs a branch counts as merged into.
struct MergeTargets {
  std::optional<QString> base;  // the default branch's short name
  QStringList into;             // "refs/heads/<base>", then "refs/remotes/<remote>/<base>", those that exist
  bool operator==(const MergeTargets&) const = default;
};

// The local branches that the default branch already holds.
struct BranchesInDefaultAnswer {
  std::optional<QString> base;
  QSet<QString> merged;  // full refs, the default branch itself included when it exists locally
  bool operator==(const BranchesInDefaultAnswer&) const = default;
};

// Reads of merged branches (the clean-up's scan and deletions are built with the clean-up).
namespace MergedBranches {
// The remote default branch (else main, else master) and which of its refs exist.
QCoro::Task<MergeTargets> mergeTargets(GitService& service, GitRepository repository);
QCoro::Task<BranchesInDefaultAnswer> branchesInDefault(GitService& service, GitRepository repository);
// Whether a full ref exists (`show-ref --verify`).
QCoro::Task<bool> refExists(GitService& service, GitRepository repository, QString ref);
}  // namespace MergedBranches

}  // namespace vexa
