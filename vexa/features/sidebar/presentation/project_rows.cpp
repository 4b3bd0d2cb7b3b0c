#include "vexa/features/sidebar/presentation/project_rows.h"


#include "vexa_ui/src/controls/app_glyphs.h"

namespace vexa {

namespace {

constexpr char16_t kProjectGlyph = 0xe2c7;  // folder
constexpr char16_t kSummaryGlyph = 0xe871;  // dashboard
const QString kGroupPrefix = QStringLiteral("group:");

void moveEntries(QList<TreeRowAction>& actions, const LineNudge& line) {
  TreeRowAction up = treeRowItem(QStringLiteral("up"), QStringLiteral("Move up"), line.canUp);
  up.shortcut = QStringLiteral("Alt+Up");
  TreeRowAction down = treeRowItem(QStringLiteral("down"), QStringLiteral("Move down"), line.canDown);
  down.shortcut = QStringLiteral("Alt+Down");
  actions << up << down;
}

// "up" and "down" move the line when a step is possible; answers whether the id was one of them.
bool nudged(const QString& id, const LineNudge& line) {
  if (id == QStringLiteral("up")) {
    if (line.canUp && line.nudge) line.nudge(-1);
    return true;
  }
  if (id == QStringLiteral("down")) {
    if (line.canDown && line.nudge) line.nudge(1);
    return true;
  }
  return false;
}

}  // namespace

QList<TreeRowAction> projectActions(const ProjectRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  const bool free = !handlers.busy;
  QList<TreeRowAction> actions;
  actions << treeRowItem(QStringLiteral("open"), QStringLiteral("Open preferred worktree"));
  actions << treeRowItem(QStringLiteral("window"), QStringLiteral("Open in new window"));
  actions << (input.pinned ? treeRowItem(QStringLiteral("unpin"), QStringLiteral("Unpin"), free)
                           : treeRowItem(QStringLiteral("pin"), QStringLiteral("Pin to top"), free));
  if (std::optional<TreeRowAction> openIn = openInAction(handlers, !input.missing)) actions << *openIn;
  actions << treeRowItem(QStringLiteral("copy"), QStringLiteral("Copy project path"));
  if (input.line) moveEntries(actions, *input.line);
  if (input.group || !input.groups.isEmpty()) {
    TreeRowAction heading = treeRowItem(QString(), QStringLiteral("Group"), false);
    heading.heading = true;
    actions << heading;
    for (const ProjectGroup& group : input.groups) {
      if (input.group && input.group->id == group.id) continue;
      actions << treeRowItem(kGroupPrefix + group.id, QStringLiteral("Move to ") + group.name, free);
    }
    if (input.group) actions << treeRowItem(QStringLiteral("ungrouped"), QStringLiteral("Remove from group"), free);
  }
  actions << treeRowItem(QStringLiteral("remove"), QStringLiteral("Remove from workspace\u2026"), free, true);
  return actions;
}

void projectChosen(const QString& id, const ProjectRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  if (openInPicked(id, input.member.path, handlers)) return;
  const QString& projectId = input.profile.id;
  if (id.startsWith(kGroupPrefix)) {
    if (!handlers.busy && handlers.onMoveToGroup) handlers.onMoveToGroup(projectId, id.mid(kGroupPrefix.size()));
    return;
  }
  if (id == QStringLiteral("open")) {
    if (handlers.onOpenProject && !(input.activePath && *input.activePath == input.member.path))
      handlers.onOpenProject(input.member.path);
  } else if (id == QStringLiteral("window")) {
    if (handlers.onOpenWindow) handlers.onOpenWindow(input.member.path);
  } else if (id == QStringLiteral("pin") || id == QStringLiteral("unpin")) {
    if (!handlers.busy && handlers.onPinProject) handlers.onPinProject(projectId, id == QStringLiteral("pin"));
  } else if (id == QStringLiteral("copy")) {
    copyPlainText(handlers.copy, input.profile.path);
  } else if (input.line && nudged(id, *input.line)) {
  } else if (id == QStringLiteral("ungrouped")) {
    if (!handlers.busy && handlers.onMoveToGroup) handlers.onMoveToGroup(projectId, std::nullopt);
  } else if (id == QStringLiteral("remove")) {
    if (!handlers.busy && handlers.onRemoveProject) handlers.onRemoveProject(projectId);
  }
}

void openProject(const ProjectRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  if (handlers.onSelectProject) handlers.onSelectProject(input.profile.id);
  if (!input.missing && handlers.onOpenProject) handlers.onOpenProject(input.member.path);
}

TreeRow projectTreeRow(const ProjectRowInput& input, const SidebarHandlersRef& handlers) {
  TreeRow row;
  row.key = QStringLiteral("project-") + input.profile.id;
  row.label = input.profile.name;
  row.icon = QChar(kProjectGlyph);
  QString tip = input.profile.name + QLatin1Char('\n') + input.profile.path + QLatin1Char('\n');
  tip += input.current   ? QStringLiteral("Open in this window")
         : input.missing ? QStringLiteral("Folder missing: select to locate it")
                         : QStringLiteral("Open its last worktree in this window");
  if (input.total) tip += QStringLiteral("\nIts worktrees take ") + *input.total + QStringLiteral(" on this computer.");
  if (input.pinned) {
    tip += QStringLiteral("\nPinned");
    if (input.group) tip += QStringLiteral(" \u00b7 in ") + input.group->name;
  }
  row.tooltip = tip;
  row.selected = input.selected;
  row.current = input.current;
  const auto shared = std::make_shared<const ProjectRowInput>(input);
  row.onTap = [shared, handlers] { openProject(*shared, *handlers); };
  row.actions = projectActions(input, *handlers);
  row.onAction = [shared, handlers](const QString& id) { projectChosen(id, *shared, *handlers); };
  row.trailing = countsTrailing(input.counts);
  row.agentsText = countsLabel(input.counts);
  if (!input.narrow) row.size = input.total;
  row.depth = input.line && (input.pinned || input.group) ? 1 : 0;
  if (input.line && input.line->nudge) row.onNudge = input.line->nudge;
  return row;
}

QList<TreeRowAction> groupActions(const GroupRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  const bool free = !handlers.busy;
  QList<TreeRowAction> actions{treeRowItem(QStringLiteral("rename"), QStringLiteral("Rename group\u2026"), free)};
  moveEntries(actions, input.line);
  actions << treeRowItem(QStringLiteral("scan"), QStringLiteral("Add from this folder\u2026"), free);
  actions << treeRowItem(QStringLiteral("reveal"), QStringLiteral("Show folder in file manager"));
  actions << treeRowItem(QStringLiteral("copy"), QStringLiteral("Copy folder path"));
  actions << treeRowItem(QStringLiteral("ungroup"), QStringLiteral("Ungroup"), free);
  return actions;
}

void groupChosen(const QString& id, const GroupRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  const ProjectGroup& group = input.group;
  if (nudged(id, input.line)) return;
  if (id == QStringLiteral("rename")) {
    if (!handlers.busy && handlers.onRenameGroup) handlers.onRenameGroup(group.id);
  } else if (id == QStringLiteral("scan")) {
    if (!handlers.busy && handlers.onAddFromFolder) handlers.onAddFromFolder(group.path);
  } else if (id == QStringLiteral("reveal")) {
    if (handlers.onReveal) handlers.onReveal(group.path);
  } else if (id == QStringLiteral("copy")) {
    copyPlainText(handlers.copy, group.path);
  } else if (id == QStringLiteral("ungroup")) {
    if (!handlers.busy && handlers.onUngroup) handlers.onUngroup(group.id);
  }
}

TreeRow groupTreeRow(const GroupRowInput& input, const SidebarHandlersRef& handlers) {
  const ProjectGroup& group = input.group;
  TreeRow row;
  row.key = QStringLiteral("group-") + group.id;
  row.label = group.name;
  row.icon = QChar(glyph::folder);
  QString tip = group.name + QLatin1Char('\n') + group.path + QLatin1Char('\n') +
                (input.members == 1 ? QStringLiteral("1 project") : QStringLiteral("%1 projects").arg(input.members));
  if (input.total) tip += QStringLiteral(" \u00b7 ") + *input.total + QStringLiteral(" on this computer");
  row.tooltip = tip;
  row.current = input.current;
  // While searching every group stands open: folding would hide matches.
  if (!input.searching) row.onTap = input.toggle;
  row.actions = groupActions(input, *handlers);
  row.onAction = [shared = std::make_shared<const GroupRowInput>(input), handlers](const QString& id) {
    groupChosen(id, *shared, *handlers);
  };
  row.trailing = countsTrailing(input.counts);
  row.agentsText = countsLabel(input.counts);
  if (!input.narrow) row.size = input.total;
  row.expanded = input.open;
  row.onNudge = input.line.nudge;
  return row;
}

TreeRow allProjectsRow(const std::optional<QString>& total, const std::optional<AgentStatusCounts>& counts,
                       bool narrow, const WorkspaceSidebarHandlers& handlers, std::function<void()> showStorage) {
  TreeRow row;
  row.key = QStringLiteral("sidebar-all-projects");
  row.label = QStringLiteral("All projects");
  row.icon = QChar(kSummaryGlyph);
  QString tip = QStringLiteral("Every project in this workspace\nOpens their space and what can be freed");
  if (total) tip += QStringLiteral("\nTheir worktrees take ") + *total + QStringLiteral(" on this computer.");
  row.tooltip = tip;
  row.hint = QStringLiteral("Their space and what can be freed");
  row.selected = handlers.workspaceStorageShown;
  row.onTap = std::move(showStorage);
  row.actions = {treeRowItem(QStringLiteral("agents"), QStringLiteral("Show agents"))};
  row.onAction = [show = handlers.onShowAllAgents](const QString& id) {
    if (id == QStringLiteral("agents") && show) show();
  };
  row.trailing = countsTrailing(counts);
  row.agentsText = countsLabel(counts);
  if (!narrow) row.size = total;
  return row;
}

}  // namespace vexa
