#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/git_records.h"
#include "vexa/core/git/stack_reads.h"
#include "vexa/features/sidebar/presentation/tree_row.h"

namespace vexa {

enum class BranchAction {
  inspect, copyName, copyRef, copyHash, switchBranch, openWorktree, merge, mergeInto, rebase, rename, upstream,
  remove, compare, track, chats, startTask, countAgents, uncountAgents, stackOn, unstack, bringUp, restack, pipelines
};
// "inspect", "copyName", … (the menu ids).
QString toStored(BranchAction action);
std::optional<BranchAction> branchActionFromStored(const QString& id);

enum class BranchIntegration { merge, rebase };

// The page's operations behind the branch rows; an absent one does nothing.
struct BranchListHandlers {
  std::function<void(const QString& fullRef)> onInspect;
  std::function<void(const GitBranch&)> onSwitch, onRename, onUpstream, onDelete, onCompare, onTrack, onPipelines,
      onMergeInto, onStartTask, onStack, onUnstack, onBringUp, onRestack;
  std::function<void(const QString& path)> onOpenWorktree, onChats;
  std::function<void(const GitBranch&, BranchIntegration)> onIntegrate;
  std::function<void(const QStringList& prefixes)> onPrefixes;
  std::function<void(const QString& text)> copy;  // the system clipboard when absent
};

// What the branch list shows: the open repository's last read and the window's choices.
struct BranchListInput {
  GitSnapshot snapshot;
  QString path;  // the open worktree
  std::optional<QString> inspected;
  bool busy = false;
  QString query;
  int limit = 200;
  std::optional<QSet<QString>> inDefault;
  std::optional<QString> defaultBranch;
  QStringList prefixes;  // the user's own agent prefixes
  QMap<QString, StackStatus> stacks;  // full ref → its stack state

  QStringList allPrefixes() const;
  std::optional<QString> current() const;
  bool agents(const GitBranch& branch) const;
  // The other worktree that has the branch checked out.
  std::optional<GitWorktree> owner(const GitBranch& branch) const;
  bool takesBack(const GitBranch& branch, const std::optional<GitWorktree>& owner) const;
};

QString branchDetails(const BranchListInput& input, const GitBranch& branch, const std::optional<GitWorktree>& owner);
QString branchTooltip(const BranchListInput& input, const GitBranch& branch, const std::optional<GitWorktree>& owner);
QList<TreeRowAction> branchActions(const BranchListInput& input, const GitBranch& branch,
                                   const std::optional<GitWorktree>& owner);
// Carries out a chosen action, checking its conditions again.
void branchChosen(BranchAction action, const BranchListInput& input, const GitBranch& branch,
                  const std::optional<GitWorktree>& owner, const BranchListHandlers& handlers);
// Stacked branches under their parents (at most 8 deep), each once.
QList<std::pair<GitBranch, int>> stackedBranches(const QList<GitBranch>& branches,
                                                 const QMap<QString, StackStatus>& stacks);
// The headings, notes and rows of the Branches section.
QList<TreeRow> branchListRows(const std::shared_ptr<const BranchListInput>& input,
                              const std::shared_ptr<const BranchListHandlers>& handlers);

}  // namespace vexa
