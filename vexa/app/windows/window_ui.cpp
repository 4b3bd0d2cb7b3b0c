#include "vexa/app/windows/window_ui.h"

#include <array>

namespace vexa {

namespace {

// The areas that take the whole page; history and sessions are sections that may stay on beside
// each other.
using Flag = std::optional<bool> WindowUiChanges::*;
constexpr std::array<Flag, 8> kExclusiveFlags = {
    &WindowUiChanges::pipelines, &WindowUiChanges::requests, &WindowUiChanges::activity,
    &WindowUiChanges::profiles,  &WindowUiChanges::cleanup,  &WindowUiChanges::chat,
    &WindowUiChanges::phone,     &WindowUiChanges::hosts};
constexpr std::array<Flag, 10> kAreaFlags = {
    &WindowUiChanges::history,  &WindowUiChanges::sessions, &WindowUiChanges::pipelines,
    &WindowUiChanges::requests, &WindowUiChanges::activity, &WindowUiChanges::profiles,
    &WindowUiChanges::cleanup,  &WindowUiChanges::chat,     &WindowUiChanges::phone,
    &WindowUiChanges::hosts};

bool givenTrue(const std::optional<bool>& value) { return value.value_or(false); }

}  // namespace

WindowUi WindowUi::selecting(const std::optional<GitChange>& change) {
  WindowUi ui;
  if (!change || change->scope == ChangeScope::commit) {
    ui.history = true;
    ui.historySelected = change;
  } else {
    ui.selected = change;
  }
  return ui;
}

ChangesView WindowUi::view() const {
  return ChangesView{filesTree,     changeGroup,    changeKinds, imagesOnly,
                     showVxignored, hideWhitespace, wrapLines,   commitHidden};
}

WindowUi WindowUi::withView(const ChangesView& view) const {
  WindowUi next = *this;
  next.filesTree = view.tree;
  next.changeGroup = view.group;
  next.changeKinds = view.kinds;
  next.imagesOnly = view.imagesOnly;
  next.showVxignored = view.showVxignored;
  next.hideWhitespace = view.hideWhitespace;
  next.wrapLines = view.wrapLines;
  next.commitHidden = view.commitHidden;
  return next;
}

ChangeFilter WindowUi::changeFilter() const {
  return ChangeFilter{filter, changeGroup, imagesOnly, changeKinds, history, showVxignored};
}

bool WindowUi::repositoryShown() const {
  return !(sessions || pipelines || requests || activity || profiles || cleanup || chat || phone ||
           hosts);
}

WindowUi WindowUi::copy(const WindowUiChanges& c) const {
  WindowUi next = *this;
  // Maps each flag of the changes to the same field of the UI.
  auto field = [&next](Flag flag) -> bool& {
    if (flag == &WindowUiChanges::history) return next.history;
    if (flag == &WindowUiChanges::sessions) return next.sessions;
    if (flag == &WindowUiChanges::pipelines) return next.pipelines;
    if (flag == &WindowUiChanges::requests) return next.requests;
    if (flag == &WindowUiChanges::activity) return next.activity;
    if (flag == &WindowUiChanges::profiles) return next.profiles;
    if (flag == &WindowUiChanges::cleanup) return next.cleanup;
    if (flag == &WindowUiChanges::chat) return next.chat;
    if (flag == &WindowUiChanges::phone) return next.phone;
    return next.hosts;
  };

  bool anyExclusiveTrue = false;
  for (Flag flag : kExclusiveFlags) anyExclusiveTrue |= givenTrue(c.*flag);
  bool anyAreaGiven = false;
  for (Flag flag : kAreaFlags) anyAreaGiven |= (c.*flag).has_value();

  for (Flag flag : kExclusiveFlags) {
    if ((c.*flag).has_value()) {
      field(flag) = *(c.*flag);
      continue;
    }
    bool otherTrue = false;
    for (Flag other : kAreaFlags) {
      if (other != flag) otherTrue |= givenTrue(c.*other);
    }
    if (otherTrue) field(flag) = false;
  }
  for (Flag flag : {&WindowUiChanges::history, &WindowUiChanges::sessions}) {
    if (anyExclusiveTrue) {
      field(flag) = false;
    } else if ((c.*flag).has_value()) {
      field(flag) = *(c.*flag);
    }
  }
  if (c.historyLocal) {
    next.historyLocal = *c.historyLocal;
  } else if (anyAreaGiven) {
    next.historyLocal = false;
  }

  const bool repository = next.repositoryShown();
  if (c.clearChangeSelection) {
    next.selected.reset();
  } else if (repository && !next.history) {
    if (c.clearSelection) {
      next.selected.reset();
    } else if (c.selected) {
      next.selected = c.selected;
    }
  }
  if (c.clearCommit) {
    next.historySelected.reset();
  } else if (repository && next.history) {
    if (c.clearSelection) {
      next.historySelected.reset();
    } else if (c.selected) {
      next.historySelected = c.selected;
    }
  }
  if (c.clearCommit) {
    next.commit.reset();
  } else if (c.commit) {
    next.commit = c.commit;
  }

  if (c.filter) next.filter = *c.filter;
  if (c.changeGroup) next.changeGroup = *c.changeGroup;
  if (c.imagesOnly) next.imagesOnly = *c.imagesOnly;
  if (c.changeKinds) next.changeKinds = *c.changeKinds;
  if (c.showVxignored) next.showVxignored = *c.showVxignored;
  if (c.filesTree) next.filesTree = *c.filesTree;
  if (c.commitHidden) next.commitHidden = *c.commitHidden;
  if (c.hideWhitespace) next.hideWhitespace = *c.hideWhitespace;
  if (c.wrapLines) next.wrapLines = *c.wrapLines;
  if (c.revision) next.revision = *c.revision;
  return next;
}

}  // namespace vexa
