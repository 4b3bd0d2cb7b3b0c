#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "vexa/core/workspaces/workspace_profile.h"
#include "vexa/features/sidebar/presentation/worktree_rows.h"

namespace vexa {

// How a project or group line moves one step (Alt+arrows and the Move entries).
struct LineNudge {
  bool canUp = false;
  bool canDown = false;
  std::function<void(int step)> nudge;
};

// Everything the row of one project shows.
struct ProjectRowInput {
  ProjectProfile profile;
  WorkspaceProject member;
  bool current = false;
  bool selected = false;
  bool pinned = false;
  bool missing = false;       // the folder is gone
  std::optional<ProjectGroup> group;  // its own group, when that group exists
  QList<ProjectGroup> groups;         // the workspace's groups in their order
  std::optional<QString> total;       // the formatted size of its worktrees
  std::optional<AgentStatusCounts> counts;
  bool narrow = false;
  std::optional<LineNudge> line;  // rows of a line can move; the folded section's rows cannot
  std::optional<QString> activePath;
};

struct GroupRowInput {
  ProjectGroup group;
  int members = 0;
  bool open = true;
  bool searching = false;
  bool current = false;  // folded with the open project inside
  std::optional<QString> total;
  std::optional<AgentStatusCounts> counts;
  bool narrow = false;
  LineNudge line;
  std::function<void()> toggle;
};

QList<TreeRowAction> projectActions(const ProjectRowInput& input, const WorkspaceSidebarHandlers& handlers);
void projectChosen(const QString& id, const ProjectRowInput& input, const WorkspaceSidebarHandlers& handlers);
// A tap: selects the project, and opens it unless its folder is missing.
void openProject(const ProjectRowInput& input, const WorkspaceSidebarHandlers& handlers);
TreeRow projectTreeRow(const ProjectRowInput& input, const SidebarHandlersRef& handlers);

QList<TreeRowAction> groupActions(const GroupRowInput& input, const WorkspaceSidebarHandlers& handlers);
void groupChosen(const QString& id, const GroupRowInput& input, const WorkspaceSidebarHandlers& handlers);
TreeRow groupTreeRow(const GroupRowInput& input, const SidebarHandlersRef& handlers);

// The "All projects" summary row.
TreeRow allProjectsRow(const std::optional<QString>& total, const std::optional<AgentStatusCounts>& counts,
                       bool narrow, const WorkspaceSidebarHandlers& handlers, std::function<void()> showStorage);

}  // namespace vexa
