#include "vexa/features/sidebar/domain/worktree_facts.h"

#include <QSet>

#include "vexa/core/git/worktree_overlaps.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa/features/sidebar/data/worktree_health_index.h"
#include "vexa_chat/src/format_bytes.h"

namespace vexa {

namespace sidebar {

QString toStored(WorktreeLocation location) {
  switch (location) {
    case WorktreeLocation::claude:
      return QStringLiteral("claude");
    case WorktreeLocation::codex:
      return QStringLiteral("codex");
    case WorktreeLocation::beside:
      break;
  }
  return QStringLiteral("beside");
}

QString label(WorktreeLocation location) {
  switch (location) {
    case WorktreeLocation::claude:
      return QStringLiteral("Claude Code worktrees");
    case WorktreeLocation::codex:
      return QStringLiteral("Codex worktrees");
    case WorktreeLocation::beside:
      break;
  }
  return QStringLiteral("Other worktrees");
}

WorktreeLocation locationOf(const QString& path) {
  QString portable = path;
  portable.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (portable.contains(QLatin1String("/.claude/worktrees/"))) return WorktreeLocation::claude;
  if (portable.contains(QLatin1String("/.codex/worktrees/"))) return WorktreeLocation::codex;
  return WorktreeLocation::beside;
}

}  // namespace sidebar

WorktreeState worktreeStateOf(bool agentWorking, std::optional<bool> available, bool current,
                              const std::optional<WorktreeHealth>& health, bool main) {
  if (available == false) return WorktreeState::unavailable;
  if (main || current || agentWorking || !health) return WorktreeState::active;
  if (health->inDefault() != true) return WorktreeState::active;
  if (health->unpushed.value_or(0) == 0) return WorktreeState::done;
  if (health->settledIn) return WorktreeState::done;
  return WorktreeState::active;
}

QString agentAge(Micros age) {
  if (age < std::chrono::minutes(1)) return QStringLiteral("now");
  if (age < std::chrono::hours(1)) return QString::number(age / std::chrono::minutes(1)) + QLatin1Char('m');
  if (age < std::chrono::hours(48)) return QString::number(age / std::chrono::hours(1)) + QLatin1Char('h');
  return QString::number(age / std::chrono::hours(24)) + QLatin1Char('d');
}

QString describeAgentCounts(const AgentStatusCounts& counts) {
  QStringList parts;
  for (AgentStatusGroup group : {AgentStatusGroup::needsYou, AgentStatusGroup::errors, AgentStatusGroup::working,
                                 AgentStatusGroup::ready}) {
    if (const int n = counts[group]; n >= 1) parts << QString::number(n) + QLatin1Char(' ') + label(group).toLower();
  }
  return parts.join(QStringLiteral(", "));
}

QString WorktreeFacts::projectKey(const ProjectProfile& profile) {
  return profile.commonDir.isEmpty() ? profile.path : profile.commonDir;
}

bool WorktreeFacts::activeIs(const QString& path) const {
  return activePath && LocalPaths::same(path, *activePath);
}

bool WorktreeFacts::agentWorking(const QString& path) const {
  if (!agentStatus) return false;
  for (const AgentStatusItem& item : agentStatus->itemsAt(path)) {
    const AgentStatus status = item.view.status;
    if (status == AgentStatus::working || status == AgentStatus::needsYou || status == AgentStatus::running) return true;
  }
  return false;
}

std::optional<QString> WorktreeFacts::defaultHeld(const SidebarWorktree& tree) const {
  if (tree.worktree.main || !tree.worktree.fullBranchRef() || !health) return std::nullopt;
  const std::optional<WorktreeHealth> held = health->of(tree.worktree.path);
  if (!held || !held->defaultBranch || held->defaultBranch->defaultBranch != tree.worktree.branch) return std::nullopt;
  return held->defaultBranch->defaultBranch;
}

WorktreeFacts::Facts WorktreeFacts::worktreeFacts(const SidebarWorktree& tree) const {
  Facts facts;
  const QString& path = tree.worktree.path;
  if (agentStatus) facts.agents = agentStatus->itemsAt(path);
  QString status = QStringLiteral("Status not loaded");
  if (tree.missing()) {
    status = QStringLiteral("Folder unavailable");
  } else if (const std::optional<int> changed = openStatus ? openStatus(path) : std::nullopt) {
    status = *changed > 0 ? QString::number(*changed) + QStringLiteral(" changed") : QStringLiteral("Clean");
  }
  QStringList parts;
  if (activeIs(path)) parts << QStringLiteral("Current");
  if (defaultHeld(tree)) parts << QStringLiteral("Default branch");
  if (!tree.worktree.main) parts << QStringLiteral("Linked");
  if (tree.worktree.locked) parts << QStringLiteral("Locked");
  if (tree.worktree.prunable) parts << QStringLiteral("Prunable");
  parts << status;
  if (!tree.missing() && health) {
    if (const std::optional<WorktreeHealth> held = health->of(path)) {
      parts << worktreeHealthWords(*held, clock->now(), agentWorking(path));
      parts << worktreeOverlapWords(health->overlapsOf(path));
    }
  }
  facts.facts = parts.join(QStringLiteral(" \u00b7 "));
  return facts;
}

WorktreeState WorktreeFacts::stateOf(const SidebarWorktree& tree) const {
  std::optional<WorktreeHealth> held;
  if (health) held = health->of(tree.worktree.path);
  return worktreeStateOf(agentWorking(tree.worktree.path), tree.available, activeIs(tree.worktree.path), held,
                         tree.worktree.main);
}

QList<WorktreeGroupRow> WorktreeFacts::worktreeGroups(const ProjectProfile& profile, const SidebarWorktrees& shown,
                                                      bool own, bool grouped) const {
  const auto row = [own](const SidebarWorktree& tree, int depth) {
    WorktreeGroupRow r;
    r.worktree = tree;
    r.depth = depth;
    r.own = own;
    return r;
  };
  const auto heading = [](QString text, QString key, QString detail, bool open, int count) {
    WorktreeGroupRow r;
    r.kind = WorktreeGroupRow::Kind::heading;
    r.label = std::move(text);
    r.key = std::move(key);
    r.detail = std::move(detail);
    r.open = open;
    r.count = count;
    return r;
  };
  QList<WorktreeGroupRow> rows;
  if (!grouped) {
    for (const SidebarWorktree& tree : shown) rows << row(tree, 0);
    return rows;
  }
  const QSet<QString>& folds = preferences.collapsed();
  if (folds.contains(QStringLiteral("worktrees:by-location"))) {
    for (sidebar::WorktreeLocation location :
         {sidebar::WorktreeLocation::beside, sidebar::WorktreeLocation::claude, sidebar::WorktreeLocation::codex}) {
      SidebarWorktrees here;
      for (const SidebarWorktree& tree : shown) {
        if (sidebar::locationOf(tree.worktree.path) == location) here << tree;
      }
      if (here.isEmpty()) continue;
      const QString name = sidebar::toStored(location);
      const bool open = !folds.contains(QStringLiteral("location:") + name + QLatin1Char(':') + profile.id);
      rows << heading(sidebar::label(location), QStringLiteral("location:") + name, QString(), open,
                      static_cast<int>(here.size()));
      if (open) {
        for (const SidebarWorktree& tree : here) rows << row(tree, 1);
      }
    }
    return rows;
  }
  SidebarWorktrees done;
  SidebarWorktrees unavailable;
  for (const SidebarWorktree& tree : shown) {
    switch (stateOf(tree)) {
      case WorktreeState::active:
        rows << row(tree, 0);
        break;
      case WorktreeState::done:
        done << tree;
        break;
      case WorktreeState::unavailable:
        unavailable << tree;
        break;
    }
  }
  if (!done.isEmpty()) {
    const bool open = folds.contains(QStringLiteral("done-open:") + profile.id);
    WorktreeGroupRow h = heading(QStringLiteral("Done"), QStringLiteral("done"),
                                 QStringLiteral("every commit in the default branch, nothing of its own"), open,
                                 static_cast<int>(done.size()));
    h.cleanup = own;
    rows << h;
    if (open) {
      for (const SidebarWorktree& tree : done) rows << row(tree, 1);
    }
  }
  if (!unavailable.isEmpty()) {
    const bool open = !folds.contains(QStringLiteral("unavailable:") + profile.id);
    rows << heading(QStringLiteral("Unavailable"), QStringLiteral("unavailable"),
                    QStringLiteral("folder gone; prune it from Cleanup"), open, static_cast<int>(unavailable.size()));
    if (open) {
      for (const SidebarWorktree& tree : unavailable) rows << row(tree, 1);
    }
  }
  return rows;
}

std::optional<QString> WorktreeFacts::sizeOf(const SidebarWorktree& tree) const {
  if (tree.missing() || !sizes) return std::nullopt;
  const std::optional<WorktreeSize> size = (*sizes)[tree.worktree.path];
  if (!size || !size->found) return std::nullopt;
  return formatBytes(size->bytes) + (size->capped ? QStringLiteral("+") : QString());
}

QString WorktreeFacts::sizeKey(const SidebarWorktree& tree) const {
  if (const std::optional<QString> size = sizeOf(tree)) return *size;
  if (sizes && (*sizes)[tree.worktree.path]) return QStringLiteral("gone");
  return QStringLiteral("unmeasured");
}

std::optional<SizeTotal> WorktreeFacts::totalOf(const SidebarWorktrees& list) const {
  if (!sizes) return std::nullopt;
  SizeTotal total;
  bool counted = false;
  for (const SidebarWorktree& tree : list) {
    if (tree.missing()) continue;
    const std::optional<WorktreeSize> size = (*sizes)[tree.worktree.path];
    if (!size) return std::nullopt;
    total.bytes += size->bytes;
    total.capped = total.capped || size->capped;
    counted = true;
  }
  if (!counted) return std::nullopt;
  return total;
}

std::optional<SizeTotal> WorktreeFacts::groupTotal(const QList<ProjectProfile>& projects) const {
  if (projects.isEmpty()) return std::nullopt;
  SidebarWorktrees all;
  for (const ProjectProfile& profile : projects) {
    const auto listed = trees.constFind(projectKey(profile));
    if (listed == trees.constEnd()) return std::nullopt;
    all << *listed;
  }
  return totalOf(all);
}

QList<WorkspaceProject> WorktreeFacts::sorted(const QList<WorkspaceProject>& projects,
                                              const QHash<QString, ProjectGroup>& groups,
                                              const QHash<QString, ProjectProfile>& profiles) const {
  const ProjectSort sort = preferences.projectSort();
  QHash<QString, std::optional<qint64>> groupSizes;
  if (sort == ProjectSort::size) {
    QHash<QString, QList<ProjectProfile>> members;
    for (const WorkspaceProject& project : projects) {
      if (!project.groupId || !groups.contains(*project.groupId) || !profiles.contains(project.projectId)) continue;
      members[*project.groupId] << profiles.value(project.projectId);
    }
    for (auto group = members.constBegin(); group != members.constEnd(); ++group) {
      const std::optional<SizeTotal> total = groupTotal(*group);
      groupSizes.insert(group.key(), total ? std::optional<qint64>(total->bytes) : std::nullopt);
    }
  }
  return sortProjects<WorkspaceProject>(
      projects, sort,
      [&](const WorkspaceProject& project) -> std::optional<qint64> {
        const auto profile = profiles.constFind(project.projectId);
        if (profile == profiles.constEnd()) return std::nullopt;
        const auto listed = trees.constFind(projectKey(*profile));
        if (listed == trees.constEnd()) return std::nullopt;
        const std::optional<SizeTotal> total = totalOf(*listed);
        if (!total) return std::nullopt;
        return total->bytes;
      },
      [&](const WorkspaceProject& project) -> std::optional<QString> {
        if (project.groupId && groups.contains(*project.groupId)) return project.groupId;
        return std::nullopt;
      },
      [&](const QString& group) { return groupSizes.value(group); },
      [&](const QString& group) { return groups.value(group).name; },
      [&](const WorkspaceProject& project) { return profiles.value(project.projectId).name; });
}

std::optional<AgentStatusCounts> WorktreeFacts::projectCounts(const ProjectProfile& profile,
                                                              const WorkspaceProject& member) const {
  if (!agentStatus) return std::nullopt;
  QSet<QString> folders{member.path, profile.path};
  for (const SidebarWorktree& tree : trees.value(projectKey(profile))) folders.insert(tree.worktree.path);
  return agentStatus->countsAt(folders);
}

QString WorktreeFacts::sourcesShown(const QList<std::pair<WorkspaceProject, ProjectProfile>>& members) const {
  const WallTime now = clock->now();
  QStringList lines;
  for (const auto& [member, profile] : members) {
    const std::optional<AgentStatusCounts> counts = projectCounts(profile, member);
    lines << profile.id + QLatin1Char('|') + describeAgentCounts(counts.value_or(AgentStatusCounts()));
  }
  for (auto project = trees.constBegin(); project != trees.constEnd(); ++project) {
    for (const SidebarWorktree& tree : *project) {
      const Facts facts = worktreeFacts(tree);
      QStringList parts{tree.worktree.path, facts.facts, sizeKey(tree)};
      for (const AgentStatusItem& item : facts.agents) {
        const QStringList agent{item.key,
                                toStored(item.view.status),
                                item.view.text,
                                item.view.unread ? QStringLiteral("true") : QStringLiteral("false"),
                                item.provider,
                                item.title,
                                agentAge(now - item.changedAt)};
        parts << agent.join(QLatin1Char(':'));
      }
      lines << parts.join(QLatin1Char('|'));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace vexa
