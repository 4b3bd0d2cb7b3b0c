#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "vexa/core/git/git_records.h"
#include "vexa/core/git/merged_branches.h"
#include "vexa/core/git/stack_links.h"

namespace vexa {

class GitService;

// Where a stacked branch stands against its parent; the order decides the label.
enum class StackState { inStep, parentAhead, rewritten, merged, squashMerged, missing, forkUnknown, unknown };
// "StackState.parentAhead"
QString toText(StackState state);

struct StackStatus {
  StackLink link;
  StackState state = StackState::unknown;
  QStringList notes;
  int count = 0;  // parentAhead: the parent's commits the branch lacks
  std::optional<QString> defaultBranch;
  std::optional<QString> trunk;  // the last of the default branch's refs

  // "on <parent>", then the state's sentence and the notes, joined by " · ".
  QString label() const;
  // What to bring the branch up to: (display name, full ref), or none.
  std::optional<std::pair<QString, QString>> bringUp() const;
  bool operator==(const StackStatus&) const = default;
};

// The statuses of one repository's stacked branches, as the screens read them.
struct StackStates {
  std::optional<QString> key;      // what was read, so the same input is not read twice
  std::optional<QString> project;  // the common git folder read
  QMap<QString, StackStatus> byChild;
  QMap<QString, QString> worktrees;  // worktree path → the stacked branch checked out there

  std::optional<StackStatus> ofWorktree(const QString& path) const;
  bool operator==(const StackStates&) const = default;
};

namespace StackReads {
constexpr qsizetype kMaxLinks = 100;
constexpr int kAtOnce = 4;
// The statuses of the first 100 links in their order, four read at a time. mergedHeads maps a
// branch's full ref to the head of its parent's request that the code host reports merged.
QCoro::Task<QList<StackStatus>> stackStatuses(GitService& service, GitRepository repository, QList<StackLink> links,
                                              QMap<QString, QString> mergedHeads);
QCoro::Task<StackStatus> stackStatus(GitService& service, GitRepository repository, StackLink link,
                                     std::optional<QString> mergedHead, MergeTargets targets);
// The merge base of branch and parent; none when they share no history.
QCoro::Task<std::optional<QString>> stackForkPoint(GitService& service, GitRepository repository, QString branch,
                                                   QString parent);
// Why the child cannot be stacked on the parent (full refs): the store's refusal, no history in
// common, or the sentence of a failed read; none when the link may be made.
QCoro::Task<std::optional<QString>> stackOnProblem(GitService& service, GitRepository repository, StackLinks links,
                                                   QString child, QString parent);
}  // namespace StackReads

}  // namespace vexa
