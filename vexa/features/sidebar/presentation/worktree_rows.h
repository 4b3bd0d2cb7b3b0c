#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/features/sidebar/domain/sidebar_sources.h"
#include "vexa/features/sidebar/domain/sidebar_worktree.h"
#include "vexa/features/sidebar/presentation/tree_row.h"

namespace vexa {

class WorktreeFacts;
struct WorktreeGroupRow;

// An application a folder can be opened in.
struct OpenInApp {
  QString id;
  QString name;
  bool operator==(const OpenInApp&) const = default;
};

// What the window's page hands the sidebar. The rows change nothing themselves; an absent
// handler hides the entries that need it.
struct WorkspaceSidebarHandlers {
  bool busy = false;
  struct OpenIn {
    QList<OpenInApp> apps;
    std::function<void(const OpenInApp& app, const QString& path)> open;
  };
  std::optional<OpenIn> openIn;
  std::function<void(const QString& path)> onOpenPath;
  std::function<void(const QString& path)> onOpenWindow;
  std::function<void(const QString& path)> onReveal;
  std::function<void(const QString& path)> onRemoveWorktree;
  std::function<void(const QString& holder, const QString& branch)> onGiveBack;
  struct SetupRecipe {
    QString name;
    std::function<void(const QString& path)> run;
  };
  std::optional<SetupRecipe> setupRecipe;
  struct ProjectActions {
    QStringList names;
    std::function<void(const QString& path, int action)> run;
  };
  std::optional<ProjectActions> projectActions;
  std::function<void(const QString& path, int action)> onInsertAction;
  std::function<void(const QString& path)> onEditActions;
  std::function<void()> onPrune;
  std::function<void(const QString& path)> onShowAgents;
  std::function<void()> onShowProjectAgents;
  std::function<void(const QString& agentKey, const QString& folder)> onOpenChat;
  bool workspaceStorageShown = false;
  // Projects and groups.
  std::function<void(const QString& folder)> onOpenProject;
  std::function<void(const QString& projectId)> onSelectProject;
  std::function<void(const QString& projectId, bool pin)> onPinProject;
  std::function<void(const QString& projectId, const std::optional<QString>& groupId)> onMoveToGroup;
  std::function<void(const QString& projectId)> onRemoveProject;
  std::function<void(const QString& groupId)> onRenameGroup;
  std::function<void(const QString& folder)> onAddFromFolder;
  std::function<void(const QString& groupId)> onUngroup;
  std::function<void()> onShowAllAgents;
  // Puts plain text on the clipboard (the system clipboard unless a test replaces it).
  std::function<void(const QString& text)> copy;
};

// The handlers as rows hold them: one copy shared by every row of a build.
using SidebarHandlersRef = std::shared_ptr<const WorkspaceSidebarHandlers>;

// The project folder's view of a default branch held by a linked worktree.
struct DefaultTaken {
  QString branch;
  QString folder;  // the holder's folder name
  QString path;    // the holder's path
  bool operator==(const DefaultTaken&) const = default;
};

// Everything one worktree row shows, gathered from the sidebar's facts.
struct WorktreeRowInput {
  SidebarWorktree tree;
  bool projectOpenHere = false;
  bool current = false;
  int depth = 0;
  bool narrow = false;  // the sidebar is below 260 pixels
  QString facts;
  QList<AgentStatusItem> agents;
  std::optional<QString> size;
  std::optional<QString> defaultHeld;  // the default branch this linked worktree has checked out
  std::optional<DefaultTaken> taken;

  bool available() const { return !tree.missing(); }
  bool canOpen() const { return available() && !current; }
  QString name() const;
};

// Gathers a row's input from the facts: narrow below 260 pixels.
WorktreeRowInput worktreeRowInput(const WorktreeFacts& facts, const SidebarWorktree& tree, bool projectOpenHere,
                                  int depth, double width);
// For the project folder's row of the open project: the first linked worktree of its list
// that holds the default branch.
std::optional<DefaultTaken> defaultTaken(const WorktreeFacts& facts, const SidebarWorktree& tree,
                                         bool projectOpenHere);

QString worktreeTooltip(const WorktreeRowInput& input);
QList<TreeRowAction> worktreeActions(const WorktreeRowInput& input, const WorkspaceSidebarHandlers& handlers);
// Runs a chosen menu id, checking its conditions again.
void worktreeChosen(const QString& id, const WorktreeRowInput& input, const WorkspaceSidebarHandlers& handlers);
// The "Open in" submenu, or none without installed apps.
std::optional<TreeRowAction> openInAction(const WorkspaceSidebarHandlers& handlers, bool enabled);
// Handles an "open-in:<app id>" choice; false for any other id.
bool openInPicked(const QString& id, const QString& path, const WorkspaceSidebarHandlers& handlers);

TreeRow worktreeTreeRow(const WorktreeRowInput& input, const SidebarHandlersRef& handlers);
// The row with its agents under it: the first three, then "All <N> in Agents".
QList<TreeRow> worktreeRows(const WorktreeRowInput& input, const SidebarHandlersRef& handlers, WallTime now);
TreeRow agentTreeRow(const AgentStatusItem& item, WallTime now, int depth, std::function<void()> onTap);

// "agents: <summary>", or none when there is nothing to say.
std::optional<QString> countsLabel(const std::optional<AgentStatusCounts>& counts);
// The status of the most urgent group with agents: needs you, errors, working, ready.
std::optional<TreeRowStatus> countsTrailing(const std::optional<AgentStatusCounts>& counts);

// The heading of one worktree group (a state or a location). toggle folds it; onCleanup, given
// for the own project's Done group, offers "Remove in Cleanup…".
TreeRow stateHeadingRow(const WorktreeGroupRow& heading, const std::optional<QString>& total, bool narrow,
                        std::function<void()> toggle, std::function<void()> onCleanup);
// The "All worktrees" summary of a project.
TreeRow allWorktreesRow(const QString& projectName, bool projectOpenHere, const std::optional<QString>& total,
                        const std::optional<AgentStatusCounts>& counts, bool narrow,
                        const WorkspaceSidebarHandlers& handlers);

// "<N> agent(s)" with the status summary; none without agents.
std::optional<QString> agentsTextOf(const QList<AgentStatusItem>& agents);
// The status glyph shown at a row's end for its first agent.
std::optional<TreeRowStatus> firstAgentStatus(const QList<AgentStatusItem>& agents);

}  // namespace vexa
