#include "vexa/features/sidebar/presentation/worktree_rows.h"

#include <QFileInfo>

#include "vexa/core/platform/local_paths.h"
#include "vexa/features/sidebar/domain/worktree_facts.h"
#include "vexa_ui/src/controls/app_glyphs.h"

namespace vexa {

namespace {

constexpr char16_t kWorktreeGlyph = 0xe97a;  // account_tree
const QString kOpenInPrefix = QStringLiteral("open-in:");
const QString kActionPrefix = QStringLiteral("action:");
const QString kInsertPrefix = QStringLiteral("insert-action:");

bool removable(const WorktreeRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  return !handlers.busy && !input.current && !input.tree.worktree.main && !input.tree.worktree.locked &&
         input.available();
}

// The number after a prefix, or none when the rest is not a decimal number.
std::optional<int> numberAfter(const QString& id, const QString& prefix) {
  bool ok = false;
  const int value = id.mid(prefix.size()).toInt(&ok, 10);
  return ok && value >= 0 ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString WorktreeRowInput::name() const {
  if (tree.worktree.main) return QStringLiteral("Project folder");
  return QFileInfo(tree.worktree.path).fileName();
}

std::optional<DefaultTaken> defaultTaken(const WorktreeFacts& facts, const SidebarWorktree& tree,
                                         bool projectOpenHere) {
  if (!tree.worktree.main || !projectOpenHere) return std::nullopt;
  for (const SidebarWorktrees& list : facts.trees) {
    const bool holds = std::any_of(list.begin(), list.end(), [&](const SidebarWorktree& other) {
      return LocalPaths::same(other.worktree.path, tree.worktree.path);
    });
    if (!holds) continue;
    for (const SidebarWorktree& other : list) {
      if (const std::optional<QString> branch = facts.defaultHeld(other))
        return DefaultTaken{*branch, QFileInfo(other.worktree.path).fileName(), other.worktree.path};
    }
  }
  return std::nullopt;
}

WorktreeRowInput worktreeRowInput(const WorktreeFacts& facts, const SidebarWorktree& tree, bool projectOpenHere,
                                  int depth, double width) {
  WorktreeRowInput input;
  input.tree = tree;
  input.projectOpenHere = projectOpenHere;
  input.current = facts.activeIs(tree.worktree.path);
  input.depth = depth;
  input.narrow = width < 260;
  WorktreeFacts::Facts found = facts.worktreeFacts(tree);
  input.facts = std::move(found.facts);
  input.agents = std::move(found.agents);
  input.size = facts.sizeOf(tree);
  input.defaultHeld = facts.defaultHeld(tree);
  input.taken = defaultTaken(facts, tree, projectOpenHere);
  return input;
}

QString worktreeTooltip(const WorktreeRowInput& input) {
  const GitWorktree& tree = input.tree.worktree;
  QString text;
  if (tree.main) text += QStringLiteral("Project folder (Git\u2019s main worktree)\n");
  text += tree.path + QLatin1Char('\n') + tree.branch + QLatin1Char('\n') + input.facts;
  if (tree.locked) text += QStringLiteral("\nLocked against removal; opening remains available.");
  if (const auto& branch = input.defaultHeld) {
    text += QStringLiteral("\nThe default branch %1 is checked out here, not in the project folder. Give %1 back to "
                           "the project folder\u2026 in this row\u2019s menu moves it there.")
                .arg(*branch);
  }
  if (const auto& taken = input.taken) {
    text += QStringLiteral("\nThe default branch %1 is checked out in %2, not here. Take %1 back from %2\u2026 in "
                           "this row\u2019s menu switches the project folder to it.")
                .arg(taken->branch, taken->folder);
  }
  if (input.size) {
    text += QStringLiteral("\nTakes ") + *input.size + QStringLiteral(" on this computer: its whole folder");
    if (tree.main) text += QStringLiteral(" with the Git database");
    text += QStringLiteral(". Worktrees inside it count on their own rows.");
  }
  return text;
}

std::optional<TreeRowAction> openInAction(const WorkspaceSidebarHandlers& handlers, bool enabled) {
  if (!handlers.openIn || handlers.openIn->apps.isEmpty()) return std::nullopt;
  TreeRowAction submenu = treeRowItem(QStringLiteral("open-in"), QStringLiteral("Open in"), enabled);
  for (const OpenInApp& app : handlers.openIn->apps) submenu.children << treeRowItem(kOpenInPrefix + app.id, app.name);
  return submenu;
}

bool openInPicked(const QString& id, const QString& path, const WorkspaceSidebarHandlers& handlers) {
  if (!id.startsWith(kOpenInPrefix)) return false;
  const QString appId = id.mid(kOpenInPrefix.size());
  if (handlers.openIn && handlers.openIn->open) {
    for (const OpenInApp& app : handlers.openIn->apps)
      if (app.id == appId) handlers.openIn->open(app, path);
  }
  return true;
}

QList<TreeRowAction> worktreeActions(const WorktreeRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  const GitWorktree& tree = input.tree.worktree;
  const bool available = input.available();
  QList<TreeRowAction> actions;
  if (input.current) {
    TreeRowAction heading = treeRowItem(QString(), QStringLiteral("Current worktree"), false);
    heading.heading = true;
    actions << heading;
  } else {
    actions << treeRowItem(QStringLiteral("open"), QStringLiteral("Open worktree"), input.canOpen());
  }
  actions << treeRowItem(QStringLiteral("agents"), QStringLiteral("Show agents"));
  actions << treeRowItem(QStringLiteral("window"), QStringLiteral("Open in new window"), available);
  actions << treeRowItem(QStringLiteral("reveal"), QStringLiteral("Show in file manager"), available);
  if (std::optional<TreeRowAction> openIn = openInAction(handlers, available)) actions << *openIn;
  actions << treeRowItem(QStringLiteral("copy"), QStringLiteral("Copy worktree path"));
  const bool changeable = !handlers.busy && available;
  if (handlers.onGiveBack && input.projectOpenHere && input.defaultHeld) {
    actions << treeRowItem(QStringLiteral("give-back"),
                    QStringLiteral("Give %1 back to the project folder\u2026").arg(*input.defaultHeld), changeable);
  }
  if (handlers.onGiveBack && input.taken) {
    actions << treeRowItem(QStringLiteral("take-back"),
                    QStringLiteral("Take %1 back from %2\u2026").arg(input.taken->branch, input.taken->folder),
                    changeable);
  }
  if (handlers.onRemoveWorktree && input.projectOpenHere)
    actions << treeRowItem(QStringLiteral("remove"), QStringLiteral("Remove worktree\u2026"), removable(input, handlers), true);
  if (handlers.setupRecipe && input.projectOpenHere && !tree.main) {
    actions << treeRowItem(QStringLiteral("setup"),
                    QStringLiteral("Run setup \u201c%1\u201d\u2026").arg(handlers.setupRecipe->name), changeable);
  }
  if (handlers.projectActions && input.projectOpenHere) {
    const QStringList& names = handlers.projectActions->names;
    for (qsizetype i = 0; i < names.size(); ++i) {
      TreeRowAction submenu = treeRowItem(QStringLiteral("project-action:%1").arg(i), names[i], available);
      submenu.children << treeRowItem(kActionPrefix + QString::number(i), QStringLiteral("Run \u201c%1\u201d").arg(names[i]));
      submenu.children << treeRowItem(kInsertPrefix + QString::number(i), QStringLiteral("Insert into terminal"));
      actions << submenu;
    }
    actions << treeRowItem(QStringLiteral("actions"), QStringLiteral("Project actions\u2026"));
  }
  if (handlers.onPrune && input.projectOpenHere && (!available || tree.prunable))
    actions << treeRowItem(QStringLiteral("prune"), QStringLiteral("Prune stale metadata\u2026"), !handlers.busy);
  return actions;
}

void worktreeChosen(const QString& id, const WorktreeRowInput& input, const WorkspaceSidebarHandlers& handlers) {
  const QString& path = input.tree.worktree.path;
  if (openInPicked(id, path, handlers)) return;
  const bool available = input.available();
  auto run = [](const auto& handler, auto&&... args) {
    if (handler) handler(args...);
  };
  if (id == QStringLiteral("open")) {
    if (input.canOpen()) run(handlers.onOpenPath, path);
  } else if (id == QStringLiteral("window")) {
    if (available) run(handlers.onOpenWindow, path);
  } else if (id == QStringLiteral("reveal")) {
    if (available) run(handlers.onReveal, path);
  } else if (id == QStringLiteral("copy")) {
    copyPlainText(handlers.copy, path);
  } else if (id == QStringLiteral("remove")) {
    // The folder may have gone since the menu opened; removal stays with the page then.
    if (!handlers.busy && !input.current && !input.tree.worktree.main && !input.tree.worktree.locked)
      run(handlers.onRemoveWorktree, path);
  } else if (id == QStringLiteral("setup")) {
    if (!handlers.busy && !input.tree.worktree.main && available && handlers.setupRecipe)
      run(handlers.setupRecipe->run, path);
  } else if (id == QStringLiteral("actions")) {
    run(handlers.onEditActions, path);
  } else if (id.startsWith(kInsertPrefix)) {
    if (const std::optional<int> i = numberAfter(id, kInsertPrefix); i && available) run(handlers.onInsertAction, path, *i);
  } else if (id.startsWith(kActionPrefix)) {
    if (const std::optional<int> i = numberAfter(id, kActionPrefix); i && available && handlers.projectActions)
      run(handlers.projectActions->run, path, *i);
  } else if (id == QStringLiteral("prune")) {
    if (!handlers.busy) run(handlers.onPrune);
  } else if (id == QStringLiteral("agents")) {
    run(handlers.onShowAgents, path);
  } else if (id == QStringLiteral("give-back")) {
    if (!handlers.busy && input.defaultHeld) run(handlers.onGiveBack, path, *input.defaultHeld);
  } else if (id == QStringLiteral("take-back")) {
    if (!handlers.busy && input.taken) run(handlers.onGiveBack, input.taken->path, input.taken->branch);
  }
}

std::optional<QString> agentsTextOf(const QList<AgentStatusItem>& agents) {
  if (agents.isEmpty()) return std::nullopt;
  QString text = QString::number(agents.size()) + (agents.size() == 1 ? QStringLiteral(" agent") : QStringLiteral(" agents"));
  QList<AgentStatusView> views;
  for (const AgentStatusItem& agent : agents) views << agent.view;
  const QString summary = describeAgentCounts(AgentStatusCounts::of(views));
  if (!summary.isEmpty()) text += QStringLiteral(": ") + summary;
  return text;
}

std::optional<TreeRowStatus> firstAgentStatus(const QList<AgentStatusItem>& agents) {
  if (agents.isEmpty()) return std::nullopt;
  const AgentStatusView& view = agents.first().view;
  switch (group(view.status)) {
    case AgentStatusGroup::needsYou:
    case AgentStatusGroup::errors:
    case AgentStatusGroup::working:
    case AgentStatusGroup::ready:
      return TreeRowStatus{view.status, group(view.status) == AgentStatusGroup::ready && !view.unread};
    default:
      return std::nullopt;
  }
}

TreeRow worktreeTreeRow(const WorktreeRowInput& input, const SidebarHandlersRef& handlers) {
  const GitWorktree& tree = input.tree.worktree;
  TreeRow row;
  row.key = QStringLiteral("worktree-") + tree.path;
  row.label = tree.branch;
  const QString subtitle = input.name() + QStringLiteral(" \u00b7 ") + input.facts;
  row.subtitle = input.narrow && input.size ? *input.size + QStringLiteral(" \u00b7 ") + subtitle : subtitle;
  row.icon = !input.available() ? QChar(glyph::warning) : tree.main ? QChar(glyph::folder) : QChar(kWorktreeGlyph);
  row.tooltip = worktreeTooltip(input);
  row.selected = input.current && !handlers->workspaceStorageShown;
  row.current = input.current;
  if (input.canOpen() && handlers->onOpenPath) {
    row.onTap = [handlers, path = tree.path] { handlers->onOpenPath(path); };
  }
  row.actions = worktreeActions(input, *handlers);
  row.onAction = [shared = std::make_shared<const WorktreeRowInput>(input), handlers](const QString& id) {
    worktreeChosen(id, *shared, *handlers);
  };
  row.trailing = firstAgentStatus(input.agents);
  row.agentsText = agentsTextOf(input.agents);
  if (!input.narrow) row.size = input.size;
  row.depth = input.depth;
  return row;
}

std::optional<QString> countsLabel(const std::optional<AgentStatusCounts>& counts) {
  if (!counts) return std::nullopt;
  const QString summary = describeAgentCounts(*counts);
  if (summary.isEmpty()) return std::nullopt;
  return QStringLiteral("agents: ") + summary;
}

std::optional<TreeRowStatus> countsTrailing(const std::optional<AgentStatusCounts>& counts) {
  if (!counts) return std::nullopt;
  if ((*counts)[AgentStatusGroup::needsYou] > 0) return TreeRowStatus{AgentStatus::needsYou, false};
  if ((*counts)[AgentStatusGroup::errors] > 0) return TreeRowStatus{AgentStatus::failed, false};
  if ((*counts)[AgentStatusGroup::working] > 0) return TreeRowStatus{AgentStatus::working, false};
  if ((*counts)[AgentStatusGroup::ready] > 0) return TreeRowStatus{AgentStatus::ready, false};
  return std::nullopt;
}

TreeRow stateHeadingRow(const WorktreeGroupRow& heading, const std::optional<QString>& total, bool narrow,
                        std::function<void()> toggle, std::function<void()> onCleanup) {
  TreeRow row;
  row.key = QStringLiteral("worktree-group-") + heading.key;
  row.label = heading.label;
  const QString count =
      heading.count == 1 ? QStringLiteral("1 worktree") : QStringLiteral("%1 worktrees").arg(heading.count);
  row.subtitle = heading.detail.isEmpty() ? count : count + QStringLiteral(" \u00b7 ") + heading.detail;
  QString tip = heading.label + QStringLiteral(": ") + count;
  if (!heading.detail.isEmpty()) tip += QStringLiteral(", ") + heading.detail;
  if (total) tip += QStringLiteral("\nThey take ") + *total + QStringLiteral(" on this computer.");
  if (onCleanup) tip += QStringLiteral("\nThe Cleanup tab removes them with their merged branches.");
  row.tooltip = tip;
  row.icon = heading.key == QStringLiteral("done")          ? QChar(glyph::done)
             : heading.key == QStringLiteral("unavailable") ? QChar(glyph::warning)
                                                            : QChar(glyph::folder);
  row.onTap = std::move(toggle);
  if (onCleanup) {
    row.actions = {treeRowItem(QStringLiteral("cleanup"), QStringLiteral("Remove in Cleanup\u2026"))};
    row.onAction = [cleanup = std::move(onCleanup)](const QString& id) {
      if (id == QStringLiteral("cleanup")) cleanup();
    };
  }
  if (!narrow) row.size = total;
  row.expanded = heading.open;
  return row;
}

TreeRow allWorktreesRow(const QString& projectName, bool projectOpenHere, const std::optional<QString>& total,
                        const std::optional<AgentStatusCounts>& counts, bool narrow,
                        const WorkspaceSidebarHandlers& handlers) {
  TreeRow row;
  row.key = QStringLiteral("sidebar-all-worktrees");
  row.label = QStringLiteral("All worktrees");
  row.icon = QChar(kWorktreeGlyph);
  QString tip = QStringLiteral("Every worktree of ") + projectName + QLatin1Char('\n');
  tip += projectOpenHere ? QStringLiteral("Shows their agents in Agents")
                         : QStringLiteral("Open ") + projectName + QStringLiteral(" to show their agents in Agents");
  if (total) tip += QStringLiteral("\nThey take ") + *total + QStringLiteral(" on this computer.");
  row.tooltip = tip;
  row.hint = projectOpenHere ? QStringLiteral("Shows their agents in Agents")
                             : QStringLiteral("Open ") + projectName + QStringLiteral(" to show them in Agents");
  if (projectOpenHere) row.onTap = handlers.onShowProjectAgents;
  row.trailing = countsTrailing(counts);
  row.agentsText = countsLabel(counts);
  if (!narrow) row.size = total;
  return row;
}

TreeRow agentTreeRow(const AgentStatusItem& item, WallTime now, int depth, std::function<void()> onTap) {
  TreeRow row;
  row.kind = TreeRow::Kind::agent;
  row.key = QStringLiteral("sidebar-agent-") + item.key;
  row.label = item.title;
  row.provider = item.provider;
  row.unread = item.view.unread;
  row.age = agentAge(now - item.changedAt);
  const QString status = item.view.text.isEmpty() ? label(item.view.status) : item.view.text;
  row.trailing = TreeRowStatus{item.view.status, item.view.status == AgentStatus::ready && !item.view.unread};
  row.tooltip = item.title + QLatin1Char('\n') + status + QStringLiteral(" \u00b7 ") + item.provider;
  row.accessibleOverride = item.title + QStringLiteral(", ") + status + QStringLiteral(", ") + item.provider;
  row.depth = depth;
  row.onTap = std::move(onTap);
  return row;
}

QList<TreeRow> worktreeRows(const WorktreeRowInput& input, const SidebarHandlersRef& handlers, WallTime now) {
  QList<TreeRow> rows{worktreeTreeRow(input, handlers)};
  const QString& path = input.tree.worktree.path;
  const int depth = input.depth + 1;
  for (qsizetype i = 0; i < input.agents.size() && i < 3; ++i) {
    const AgentStatusItem& agent = input.agents[i];
    std::function<void()> tap;
    if (handlers->onOpenChat) tap = [handlers, key = agent.key, folder = agent.folder] { handlers->onOpenChat(key, folder); };
    rows << agentTreeRow(agent, now, depth, std::move(tap));
  }
  if (input.agents.size() > 3) {
    TreeRow more;
    more.kind = TreeRow::Kind::more;
    more.key = QStringLiteral("sidebar-agents-more-") + path;
    more.label = QStringLiteral("All %1 in Agents").arg(input.agents.size());
    more.depth = depth;
    if (handlers->onShowAgents) more.onTap = [handlers, path] { handlers->onShowAgents(path); };
    rows << more;
  }
  return rows;
}

}  // namespace vexa
