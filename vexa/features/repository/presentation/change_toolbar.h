#pragma once

#include <QList>
#include <QString>
#include <map>
#include <set>
#include <vector>

#include "vexa/app/windows/changes_view.h"
#include "vexa/app/workspace/change_queue.h"
#include "vexa_ui/src/widgets/app_menu.h"

namespace vexa {

// "Added", "Modified", "Deleted", "Renamed", "Untracked" or "Conflicted".
QString kindLabel(ChangeKind kind);

// The status menu of the changes toolbar. Values: "kind:<name>", "show-vxignored", "clear-file-filters".
struct ChangeStatusMenu {
  std::set<ChangeKind> selected;
  std::map<ChangeKind, int> counts;
  int vxignored = 0;
  bool showVxignored = false;
  // Outside history mode the .vxignore choice is offered.
  bool offerVxignored = true;
  bool filterActive = false;

  // "Filter by status", or "Filter by status (2 selected)".
  QString tooltip() const;
  std::vector<AppMenuEntry<QString>> entries() const;
};

// The change queue button and its menu. Values: "<command>" or "<command>:<id>" with the commands
// "retry", "cancel", "dismiss", "clear" and "none".
struct ChangeQueueMenu {
  QList<ChangeQueueEntry> entries;

  // "Change queue · 2 to run · 1 failed".
  QString text() const;
  int toRun() const;
  int failed() const;
  // "Stage app.c", or the entry's label for several changes.
  static QString title(const ChangeQueueEntry& entry);
  // "Stage src/app.c", "Unstage 3 files".
  static QString label(const ChangeQueueEntry& entry);
  static QString statusLabel(const ChangeQueueEntry& entry);
  std::vector<AppMenuEntry<QString>> menu() const;
};

}  // namespace vexa
