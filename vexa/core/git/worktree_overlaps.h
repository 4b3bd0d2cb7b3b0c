#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/core/git/worktree_health.h"

namespace vexa {

// Paths that two worktrees of one repository both touch, so merging both may collide.
struct WorktreeOverlap {
  QString other;      // the other worktree's name
  QStringList paths;  // sorted by code unit, never empty

  // "Overlaps with w: a, b (+3)".
  QString describe() const;
  bool operator==(const WorktreeOverlap&) const = default;
};

// The overlaps of one repository's worktrees, kept up to date one worktree at a time: putting or
// removing a worktree touches only its own paths and the pairs it is part of, never every pair.
class WorktreeOverlapIndex {
 public:
  // Adds the worktree, or replaces what it held; it keeps its place in the order.
  void put(const WorktreeHealth& health);
  void remove(const QString& path);
  bool contains(const QString& path) const { return names_.contains(path); }
  bool isEmpty() const { return order_.isEmpty(); }
  // Its overlaps, ordered as the worktrees were first put.
  QList<WorktreeOverlap> of(const QString& path) const;
  QHash<QString, QList<WorktreeOverlap>> all() const;

 private:
  QStringList order_;
  QHash<QString, qsizetype> position_;
  QHash<QString, QString> names_;
  QHash<QString, QStringList> paths_;           // worktree → its counted paths
  QHash<QString, QStringList> holders_;         // path → the worktrees counting it
  QHash<QString, QHash<QString, QStringList>> shared_;  // worktree → other → shared paths, sorted
};

// Worktree path → its overlaps with the others of the list (own and uncommitted paths, lock files
// left out; worktrees the default branch already holds whole take no part). No entry: none.
QHash<QString, QList<WorktreeOverlap>> worktreeOverlaps(const QList<WorktreeHealth>& healths);
// The paths of one worktree that overlaps count, or none when it takes no part.
std::optional<QStringList> overlapPaths(const WorktreeHealth& health);
QStringList worktreeOverlapWords(const QList<WorktreeOverlap>& overlaps);
// One sentence on a worktree's standing; none when there is nothing to say.
std::optional<QString> worktreeHealthSentence(const WorktreeHealth& health);
// The sidebar's short words: unpushed commits, "In <branch>", "No default branch", "Untouched …".
QStringList worktreeHealthWords(const WorktreeHealth& health, WallTime now, bool busy);
// Left alone for 3 days (1 hour with uncommitted files) while no agent works there.
bool worktreeForgotten(const WorktreeHealth& health, WallTime now, bool busy);
// Whole days ("1 day", "3 days"), else whole hours.
QString worktreeAge(Micros duration);

}  // namespace vexa
