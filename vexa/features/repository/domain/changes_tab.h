#pragma once

#include <QList>
#include <QString>
#include <map>
#include <optional>

#include "vexa/app/windows/changes_view.h"
#include "vexa/core/git/git_records.h"

namespace vexa {

// What the Changes tab shows: its count badge, the badge's tooltip, and whether it reads as an error.
struct ChangesTab {
  bool conflicts = false;
  int count = 0;
  QString summary;
  bool operator==(const ChangesTab&) const = default;

  // Over the project's changes, leaving out those .vxignore lists unless they are shown:
  // "3 changed files · 1 staged · 2 conflicts".
  static ChangesTab of(const QList<GitChange>& changes, bool showVxignored);
};

// How many changes pass the filter without its kind choice, per kind, and without its group choice,
// per group: what the kind menu and the group counters show.
struct ChangeCounts {
  std::map<ChangeKind, int> kinds;
  int unstaged = 0;
  int staged = 0;
  bool operator==(const ChangeCounts&) const = default;

  static ChangeCounts of(const QList<GitChange>& changes, const ChangeFilter& filter);
};

// The first local branch of the snapshot flagged current; none while HEAD is detached.
std::optional<GitBranch> currentBranch(const GitSnapshot& snapshot);

}  // namespace vexa
