#pragma once

#include <QString>

namespace vexa {

// How submodules are set up in a new worktree.
enum class WorktreeSubmodules { all, topLevel, none };

QString toStored(WorktreeSubmodules submodules);
// A stored name that matches no value reads as `all`.
WorktreeSubmodules worktreeSubmodulesFromStored(const QString& name);

}  // namespace vexa
