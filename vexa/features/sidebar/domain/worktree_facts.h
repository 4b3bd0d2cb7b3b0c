#pragma once

#include <QHash>
#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa/core/git/worktree_health.h"
#include "vexa/core/workspaces/workspace_profile.h"
#include "vexa/features/sidebar/domain/project_lines.h"
#include "vexa/features/sidebar/domain/sidebar_preferences.h"
#include "vexa/features/sidebar/domain/sidebar_sources.h"
#include "vexa/features/sidebar/domain/sidebar_worktree.h"

namespace vexa {

class WorktreeHealthIndex;

// Where agents keep their worktrees, told from a path alone (the walking record of the same
// name lives in the git core).
namespace sidebar {
enum class WorktreeLocation { beside, claude, codex };
QString toStored(WorktreeLocation location);
QString label(WorktreeLocation location);
WorktreeLocation locationOf(const QString& path);
}  // namespace sidebar

enum class WorktreeState { active, done, unavailable };
// The state of a worktree from its facts (the rules' order matters).
WorktreeState worktreeStateOf(bool agentWorking, std::optional<bool> available, bool current,
                              const std::optional<WorktreeHealth>& health, bool main);

// "now", "<m>m", "<h>h", "<d>d".
QString agentAge(Micros age);

// One row of the Worktrees section: a state or location heading, or a worktree.
struct WorktreeGroupRow {
  enum class Kind { heading, worktree };
  Kind kind = Kind::worktree;
  // A heading.
  QString label;
  QString key;
  QString detail;
  bool open = true;
  bool cleanup = false;  // offers the cleanup action (the own project's Done group)
  int count = 0;
  // A worktree.
  std::optional<SidebarWorktree> worktree;
  int depth = 0;
  bool own = false;
  bool operator==(const WorktreeGroupRow&) const = default;
};

// The facts, states, groups and sizes the sidebar tells of worktrees, computed from what the
// sidebar's state reads. Every source may be absent: the facts then leave out what it would add.
class WorktreeFacts {
 public:
  // The open repository's status at a path: the count of distinct changed paths; none when no
  // model is open there, it has an error or no snapshot yet.
  using OpenStatus = std::function<std::optional<int>(const QString& path)>;

  std::optional<QString> activePath;  // the folder of the repository open in the window
  const AgentStatusSource* agentStatus = nullptr;
  const WorktreeHealthIndex* health = nullptr;
  const WorktreeSizeSource* sizes = nullptr;
  OpenStatus openStatus;
  // Project key → its listed worktrees.
  QMap<QString, SidebarWorktrees> trees;
  SidebarPreferences preferences;
  Clock* clock = &systemClock();

  bool activeIs(const QString& path) const;
  bool agentWorking(const QString& path) const;
  std::optional<QString> defaultHeld(const SidebarWorktree& tree) const;
  struct Facts {
    QList<AgentStatusItem> agents;
    QString facts;
  };
  Facts worktreeFacts(const SidebarWorktree& tree) const;
  WorktreeState stateOf(const SidebarWorktree& tree) const;
  QList<WorktreeGroupRow> worktreeGroups(const ProjectProfile& profile, const SidebarWorktrees& shown, bool own,
                                         bool grouped) const;
  std::optional<QString> sizeOf(const SidebarWorktree& tree) const;
  QString sizeKey(const SidebarWorktree& tree) const;
  // Sum of the measured sizes of the worktrees not known missing; none while any is unmeasured.
  std::optional<SizeTotal> totalOf(const SidebarWorktrees& trees) const;
  // totalOf all the projects' worktrees; none while any project has no list yet.
  std::optional<SizeTotal> groupTotal(const QList<ProjectProfile>& projects) const;
  // The unpinned projects in the sidebar's chosen sort (a project whose group is gone counts as
  // ungrouped; unknown projects have an empty name and no size).
  QList<WorkspaceProject> sorted(const QList<WorkspaceProject>& projects, const QHash<QString, ProjectGroup>& groups,
                                 const QHash<QString, ProjectProfile>& profiles) const;
  std::optional<AgentStatusCounts> projectCounts(const ProjectProfile& profile, const WorkspaceProject& member) const;
  // Everything the tree shows from outside sources, so a change of it redraws the sidebar.
  QString sourcesShown(const QList<std::pair<WorkspaceProject, ProjectProfile>>& members) const;

  // The project key: the common git folder, else the folder.
  static QString projectKey(const ProjectProfile& profile);
};

// The agents' status summary: "1 needs you, 2 working"; empty when no group counts.
QString describeAgentCounts(const AgentStatusCounts& counts);

}  // namespace vexa
