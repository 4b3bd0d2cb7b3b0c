#include "vexa/core/git/worktree_submodules.h"

namespace vexa {

QString toStored(WorktreeSubmodules submodules) {
  switch (submodules) {
    case WorktreeSubmodules::topLevel:
      return QStringLiteral("topLevel");
    case WorktreeSubmodules::none:
      return QStringLiteral("none");
    case WorktreeSubmodules::all:
      break;
  }
  return QStringLiteral("all");
}

WorktreeSubmodules worktreeSubmodulesFromStored(const QString& name) {
  if (name == QLatin1String("topLevel")) return WorktreeSubmodules::topLevel;
  if (name == QLatin1String("none")) return WorktreeSubmodules::none;
  return WorktreeSubmodules::all;
}

}  // namespace vexa
