#pragma once

#include <QString>
#include <optional>
#include <set>

#include "vexa/app/windows/changes_view.h"
#include "vexa/core/git/git_records.h"

namespace vexa {

// The values a copy of a WindowUi replaces; what is absent keeps the old value, subject to the
// area rules of WindowUi::copy. `selected` selects in whichever list the page shows.
struct WindowUiChanges {
  std::optional<QString> filter;
  std::optional<ChangeGroup> changeGroup;
  std::optional<bool> imagesOnly;
  std::optional<std::set<ChangeKind>> changeKinds;
  std::optional<bool> showVxignored;
  std::optional<bool> filesTree;
  std::optional<bool> commitHidden;
  std::optional<bool> hideWhitespace;
  std::optional<bool> wrapLines;
  std::optional<bool> history;
  std::optional<bool> historyLocal;
  std::optional<bool> sessions;
  std::optional<bool> pipelines;
  std::optional<bool> requests;
  std::optional<bool> activity;
  std::optional<bool> profiles;
  std::optional<bool> cleanup;
  std::optional<bool> chat;
  std::optional<bool> phone;
  std::optional<bool> hosts;
  std::optional<GitChange> selected;
  std::optional<GitCommit> commit;
  std::optional<int> revision;
  bool clearSelection = false;
  bool clearCommit = false;
  bool clearChangeSelection = false;
  bool operator==(const WindowUiChanges&) const = default;
};

// The UI choices of one window page: where it is, how its changes list looks, what is selected.
// With all area flags false the repository area's Changes section is shown.
struct WindowUi {
  QString filter;
  ChangeGroup changeGroup = ChangeGroup::all;
  bool imagesOnly = false;
  std::set<ChangeKind> changeKinds;  // empty: every kind
  bool showVxignored = false;
  bool filesTree = false;
  bool commitHidden = false;
  bool hideWhitespace = false;
  bool wrapLines = false;
  bool history = false;
  bool historyLocal = false;
  bool sessions = false;
  bool pipelines = false;
  bool requests = false;
  bool activity = false;
  bool profiles = false;
  bool cleanup = false;
  bool chat = false;
  bool phone = false;
  bool hosts = false;
  std::optional<GitChange> selected;
  std::optional<GitChange> historySelected;
  std::optional<GitCommit> commit;
  // Raised on every refresh of the shared repository data, so each refresh is a new state.
  int revision = 0;

  // A new page showing the change: in history when there is none or it is a commit's change.
  static WindowUi selecting(const std::optional<GitChange>& change);

  ChangesView view() const;
  WindowUi withView(const ChangesView& view) const;
  ChangeFilter changeFilter() const;
  // True when no area other than the repository area is shown.
  bool repositoryShown() const;
  WindowUi copy(const WindowUiChanges& changes) const;

  bool operator==(const WindowUi&) const = default;
};

}  // namespace vexa
