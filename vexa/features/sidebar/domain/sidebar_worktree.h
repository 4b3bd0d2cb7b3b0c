#pragma once

#include <optional>

#include "vexa/core/git/git_records.h"

namespace vexa {

// One worktree as the sidebar lists it. `available`: whether its folder was found at the last
// read; none when no check was made (lists taken from an open repository's snapshot). Only false
// counts as missing.
struct SidebarWorktree {
  GitWorktree worktree;
  std::optional<bool> available;
  bool missing() const { return available == false; }
  bool operator==(const SidebarWorktree&) const = default;
};

using SidebarWorktrees = QList<SidebarWorktree>;

}  // namespace vexa
