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
  std::optional<QString> filter = std::nullopt;
  std::optional<ChangeGroup> changeGroup = std::nullopt;
  std::optional<bool> imagesOnly = std::nullopt;
  std::optional<std::set<ChangeKind>> changeKinds = std::nullopt;
  std::optional<bool> showVxignored = std::nullopt;
  std::optional<bool> filesTree = std::nullopt;
  std::optional<bool> commitHidden = std::nullopt;
  std::optional<bool> hideWhitespace = std::nullopt;
  std::optional<bool> wrapLines = std::nullopt;
  std::optional<bool> history = std::nullopt;
  std::optional<bool> historyLocal = std::nullopt;
  std::optional<bool> sessions = std::nullopt;
  std::optional<bool> pipelines = std::nullopt;
  std::optional<bool> requests = std::nullopt;
  std::optional<bool> activity = std::nullopt;
  std::optional<bool> profiles = std::nullopt;
  std::optional<bool> cleanup = std::nullopt;
  std::optional<bool> chat = std::nullopt;
  std::optional<bool> phone = std::nullopt;
  std::optional<bool> hosts = std::nullopt;
  std::optional<GitChange> selected = std::nullopt;
  std::optional<GitCommit> commit = std::nullopt;
  std::optional<int> revision = std::nullopt;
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
