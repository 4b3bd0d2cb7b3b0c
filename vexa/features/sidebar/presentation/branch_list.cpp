#include "vexa/features/sidebar/presentation/branch_list.h"

#include <QFileInfo>
#include <algorithm>

#include "vexa/core/git/agent_branch_prefixes.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

namespace {

constexpr char16_t kCurrentGlyph = 0xe86c;  // check_circle
constexpr char16_t kRemoteGlyph = 0xe2bd;   // cloud
constexpr char16_t kBranchGlyph = 0xe0b6;   // call_split
constexpr char16_t kSwitchGlyph = 0xe8d4;  // swap_horiz
constexpr char16_t kOpenGlyph = 0xe89e;    // open_in_new
constexpr int kMaxDepth = 8;

constexpr BranchAction kAll[] = {
    BranchAction::inspect,   BranchAction::copyName,    BranchAction::copyRef,     BranchAction::copyHash,
    BranchAction::switchBranch, BranchAction::openWorktree, BranchAction::merge,    BranchAction::mergeInto,
    BranchAction::rebase,    BranchAction::rename,      BranchAction::upstream,    BranchAction::remove,
    BranchAction::compare,   BranchAction::track,       BranchAction::chats,       BranchAction::startTask,
    BranchAction::countAgents, BranchAction::uncountAgents, BranchAction::stackOn, BranchAction::unstack,
    BranchAction::bringUp,   BranchAction::restack,     BranchAction::pipelines};

TreeRowAction entry(BranchAction action, const QString& label, bool enabled = true, bool danger = false) {
  return treeRowItem(toStored(action), label, enabled, danger);
}

TreeRowAction divider() {
  TreeRowAction a;
  a.divider = true;
  return a;
}

QString folderName(const QString& path) { return QFileInfo(path).fileName(); }

bool byCodes(const GitBranch& a, const GitBranch& b) { return a.name < b.name; }

}  // namespace

QString toStored(BranchAction action) {
  static const char* names[] = {"inspect",  "copyName",  "copyRef",   "copyHash",     "switchBranch", "openWorktree",
                                "merge",    "mergeInto", "rebase",    "rename",       "upstream",     "delete",
                                "compare",  "track",     "chats",     "startTask",    "countAgents",  "uncountAgents",
                                "stackOn",  "unstack",   "bringUp",   "restack",      "pipelines"};
  return QString::fromLatin1(names[int(action)]);
}

std::optional<BranchAction> branchActionFromStored(const QString& id) {
  for (BranchAction action : kAll)
    if (toStored(action) == id) return action;
  return std::nullopt;
}

QStringList BranchListInput::allPrefixes() const {
  QStringList all;
  for (const QString& prefix : AgentBranchPrefixes::builtIn() + prefixes)
    if (!all.contains(prefix)) all << prefix;
  return all;
}

std::optional<QString> BranchListInput::current() const {
  if (snapshot.detached()) return std::nullopt;
  for (const GitBranch& branch : snapshot.branches)
    if (!branch.remote && branch.current) return branch.name;
  return std::nullopt;
}

bool BranchListInput::agents(const GitBranch& branch) const {
  return !branch.remote && AgentBranchPrefixes::matches(branch.name, allPrefixes());
}

std::optional<GitWorktree> BranchListInput::owner(const GitBranch& branch) const {
  if (branch.remote) return std::nullopt;
  const QString ref = branch.fullRef();
  for (const GitWorktree& tree : snapshot.worktrees)
    if (tree.fullBranchRef() == ref && !LocalPaths::same(tree.path, path)) return tree;
  return std::nullopt;
}

bool BranchListInput::takesBack(const GitBranch& branch, const std::optional<GitWorktree>& owner) const {
  if (!owner || owner->prunable || branch.remote || !defaultBranch || branch.name != *defaultBranch) return false;
  return std::any_of(snapshot.worktrees.begin(), snapshot.worktrees.end(),
                     [&](const GitWorktree& tree) { return tree.main && LocalPaths::same(tree.path, path); });
}

QString branchDetails(const BranchListInput& input, const GitBranch& branch, const std::optional<GitWorktree>& owner) {
  QStringList parts;
  const QString ref = branch.fullRef();
  if (auto stack = input.stacks.constFind(ref); stack != input.stacks.constEnd()) parts << stack->label();
  if (branch.current) parts << QStringLiteral("Current");
  if (input.inspected == ref) parts << QStringLiteral("Inspected");
  if (owner) {
    parts << (owner->prunable ? QStringLiteral("Prunable worktree")
              : owner->main   ? QStringLiteral("In project folder")
                              : QStringLiteral("In ") + folderName(owner->path));
  }
  if (branch.upstreamGone) {
    parts << QStringLiteral("Upstream gone");
  } else if (!branch.remote && branch.upstream) {
    if (branch.ahead > 0) parts << QStringLiteral("Ahead %1").arg(branch.ahead);
    if (branch.behind > 0) parts << QStringLiteral("Behind %1").arg(branch.behind);
    if (branch.ahead == 0 && branch.behind == 0) parts << QStringLiteral("Up to date");
  } else if (!branch.remote) {
    parts << QStringLiteral("No upstream");
  }
  if (branch.remote) parts << QStringLiteral("Remote-tracking branch");
  return parts.join(QStringLiteral(" \u00b7 "));
}

QString branchTooltip(const BranchListInput& input, const GitBranch& branch, const std::optional<GitWorktree>& owner) {
  QStringList lines{branch.fullRef(), branchDetails(input, branch, owner)};
  if (branch.upstream) lines << QStringLiteral("Upstream: ") + *branch.upstream;
  if (owner) lines << QStringLiteral("Worktree: ") + owner->path;
  if (owner && owner->locked) lines << QStringLiteral("Worktree is locked against removal");
  if (!branch.oid.isEmpty()) lines << branch.oid;
  return lines.join(QLatin1Char('\n'));
}

QList<TreeRowAction> branchActions(const BranchListInput& input, const GitBranch& branch,
                                   const std::optional<GitWorktree>& owner) {
  const bool free = !input.busy;
  const bool local = !branch.remote;
  const QString& name = branch.name;
  const std::optional<QString> current = input.current();
  const bool isCurrent = branch.current;
  QList<TreeRowAction> a;
  if (local && !isCurrent && !owner)
    a << entry(BranchAction::switchBranch, QStringLiteral("Switch to %1\u2026").arg(name), free);
  if (local && !isCurrent && owner) a << entry(BranchAction::openWorktree, QStringLiteral("Open owning worktree"));
  if (local && !isCurrent && owner && !owner->prunable)
    a << entry(BranchAction::switchBranch, QStringLiteral("Switch to %1 here\u2026").arg(name), free);
  if (local && !isCurrent && owner) a << entry(BranchAction::chats, QStringLiteral("Show its chats"));
  if (!local) a << entry(BranchAction::track, QStringLiteral("Create tracking branch\u2026"), free);
  a << entry(BranchAction::startTask, QStringLiteral("Start agent task\u2026"));
  if (!isCurrent) {
    a << divider();
    a << entry(BranchAction::merge,
               current ? QStringLiteral("Merge %1 into %2\u2026").arg(name, *current)
                       : QStringLiteral("Merge %1 (switch to a branch first)").arg(name),
               free && current);
    if (local && current)
      a << entry(BranchAction::mergeInto, QStringLiteral("Merge %1 into %2\u2026").arg(*current, name), free);
    a << entry(BranchAction::rebase,
               current ? QStringLiteral("Rebase %1 onto %2\u2026").arg(*current, name)
                       : QStringLiteral("Rebase onto %1 (switch to a branch first)").arg(name),
               free && current);
  }
  a << divider();
  a << entry(BranchAction::inspect, QStringLiteral("Inspect history"));
  a << entry(BranchAction::pipelines, QStringLiteral("Show pipelines"));
  a << entry(BranchAction::compare, QStringLiteral("Compare with HEAD"), !isCurrent);
  if (local) {
    a << divider();
    if (!owner) a << entry(BranchAction::rename, QStringLiteral("Rename\u2026"), free);
    a << entry(BranchAction::upstream,
               branch.upstream ? QStringLiteral("Change upstream\u2026") : QStringLiteral("Set upstream\u2026"), free);
    a << entry(BranchAction::stackOn, QStringLiteral("Stack on\u2026"), free);
    const auto stack = input.stacks.constFind(branch.fullRef());
    const bool stacked = stack != input.stacks.constEnd();
    if (const auto target = stacked ? stack->bringUp() : std::nullopt) {
      const bool here = isCurrent || owner;
      a << entry(BranchAction::bringUp,
                 here ? QStringLiteral("Bring %1 up to %2\u2026").arg(name, target->first)
                      : QStringLiteral("Bring %1 up to %2 (check it out first)").arg(name, target->first),
                 free && here);
      a << entry(BranchAction::restack, QStringLiteral("Restack %1 onto %2\u2026").arg(name, target->first), free);
    }
    if (stacked) a << entry(BranchAction::unstack, QStringLiteral("Unstack"), free);
    if (!owner && !isCurrent) a << entry(BranchAction::remove, QStringLiteral("Delete\u2026"), free, true);
    if (const auto prefix = AgentBranchPrefixes::offered(name, input.allPrefixes()))
      a << entry(BranchAction::countAgents, QStringLiteral("Count %1 branches as agents\u2019").arg(*prefix));
    if (const auto prefix = AgentBranchPrefixes::owned(name, input.prefixes))
      a << entry(BranchAction::uncountAgents, QStringLiteral("Stop counting %1 branches as agents\u2019").arg(*prefix));
  }
  a << divider();
  TreeRowAction copy;
  copy.id = QStringLiteral("copy");
  copy.label = QStringLiteral("Copy");
  copy.children = {entry(BranchAction::copyName, QStringLiteral("Branch name")),
                   entry(BranchAction::copyRef, QStringLiteral("Full reference")),
                   entry(BranchAction::copyHash, QStringLiteral("Commit hash"), !branch.oid.isEmpty())};
  a << copy;
  return a;
}

void branchChosen(BranchAction action, const BranchListInput& input, const GitBranch& branch,
                  const std::optional<GitWorktree>& owner, const BranchListHandlers& h) {
  const bool free = !input.busy;
  const bool local = !branch.remote;
  const bool current = branch.current;
  auto call = [&](const std::function<void(const GitBranch&)>& f, bool when) {
    if (when && f) f(branch);
  };
  auto copy = [&](const QString& text) { copyPlainText(h.copy, text); };
  switch (action) {
    case BranchAction::inspect:
      if (h.onInspect) h.onInspect(branch.fullRef());
      break;
    case BranchAction::copyName: copy(branch.name); break;
    case BranchAction::copyRef: copy(branch.fullRef()); break;
    case BranchAction::copyHash: copy(branch.oid); break;
    case BranchAction::switchBranch: call(h.onSwitch, free && (!owner || !owner->prunable) && local && !current); break;
    case BranchAction::openWorktree:
      if (owner && h.onOpenWorktree) h.onOpenWorktree(owner->path);
      break;
    case BranchAction::merge:
    case BranchAction::rebase:
      if (free && !current && h.onIntegrate)
        h.onIntegrate(branch, action == BranchAction::merge ? BranchIntegration::merge : BranchIntegration::rebase);
      break;
    case BranchAction::mergeInto: call(h.onMergeInto, free && !current && local); break;
    case BranchAction::rename: call(h.onRename, free && !owner && local); break;
    case BranchAction::upstream: call(h.onUpstream, free && local); break;
    case BranchAction::remove: call(h.onDelete, free && !owner && local && !current); break;
    case BranchAction::compare: call(h.onCompare, !current); break;
    case BranchAction::track: call(h.onTrack, free && !local); break;
    case BranchAction::chats:
      if (owner && h.onChats) h.onChats(owner->path);
      break;
    case BranchAction::startTask: call(h.onStartTask, true); break;
    case BranchAction::countAgents:
      if (const auto prefix = AgentBranchPrefixes::offered(branch.name, input.allPrefixes()); prefix && h.onPrefixes)
        h.onPrefixes(input.prefixes + QStringList{*prefix});
      break;
    case BranchAction::uncountAgents:
      if (const auto prefix = AgentBranchPrefixes::owned(branch.name, input.prefixes); prefix && h.onPrefixes) {
        QStringList kept = input.prefixes;
        kept.removeAll(*prefix);
        h.onPrefixes(kept);
      }
      break;
    case BranchAction::stackOn: call(h.onStack, free && local); break;
    case BranchAction::unstack: call(h.onUnstack, free && local); break;
    case BranchAction::bringUp: call(h.onBringUp, free && local && (current || owner)); break;
    case BranchAction::restack: call(h.onRestack, free && local); break;
    case BranchAction::pipelines: call(h.onPipelines, true); break;
  }
}

QList<std::pair<GitBranch, int>> stackedBranches(const QList<GitBranch>& branches,
                                                 const QMap<QString, StackStatus>& stacks) {
  QList<std::pair<GitBranch, int>> out;
  if (stacks.isEmpty()) {
    for (const GitBranch& branch : branches) out << std::pair{branch, 0};
    return out;
  }
  QHash<QString, qsizetype> byRef;
  for (qsizetype i = 0; i < branches.size(); ++i) byRef.insert(branches[i].fullRef(), i);
  QHash<QString, QList<qsizetype>> children;
  QList<qsizetype> roots;
  for (qsizetype i = 0; i < branches.size(); ++i) {
    const QString ref = branches[i].fullRef();
    const auto stack = stacks.constFind(ref);
    if (stack != stacks.constEnd() && stack->link.parent != ref && byRef.contains(stack->link.parent)) {
      children[stack->link.parent] << i;
    } else {
      roots << i;
    }
  }
  QSet<QString> visited;
  // An explicit stack: parent chains can be long, and loops are cut by the visited set.
  auto visit = [&](qsizetype start) {
    QList<std::pair<qsizetype, int>> pending{{start, 0}};
    while (!pending.isEmpty()) {
      const auto [index, depth] = pending.takeLast();
      const QString ref = branches[index].fullRef();
      if (visited.contains(ref)) continue;
      visited.insert(ref);
      out << std::pair{branches[index], depth};
      const QList<qsizetype>& kids = children.value(ref);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) pending << std::pair{*it, std::min(depth + 1, kMaxDepth)};
    }
  };
  for (qsizetype root : roots) visit(root);
  for (qsizetype i = 0; i < branches.size(); ++i) visit(i);
  return out;
}

QList<TreeRow> branchListRows(const std::shared_ptr<const BranchListInput>& shared,
                              const std::shared_ptr<const BranchListHandlers>& handlers) {
  const BranchListInput& input = *shared;
  const QString query = input.query.trimmed().toLower();
  const auto matches = [&](const QString& text) { return query.isEmpty() || text.toLower().contains(query); };
  const auto count = [&](qsizetype shown, qsizetype total) {
    return query.isEmpty() ? QString::number(total) : QStringLiteral("%1 of %2").arg(shown).arg(total);
  };
  QList<TreeRow> rows;
  const auto heading = [&](const QString& text, bool remote = false, const std::optional<QString>& tooltip = {}) {
    TreeRow row;
    row.kind = TreeRow::Kind::heading;
    row.key = QStringLiteral("branch-heading-") + text;
    row.label = text;
    row.tooltip = tooltip;
    row.depth = remote ? 1 : 0;
    rows << row;
  };
  const auto note = [&](const QString& text) {
    TreeRow row;
    row.kind = TreeRow::Kind::note;
    row.key = QStringLiteral("branch-note-%1").arg(rows.size());
    row.label = text;
    rows << row;
  };
  const auto branchRow = [&](const GitBranch& branch, int depth) {
    const std::optional<GitWorktree> owner = input.owner(branch);
    TreeRow row;
    row.kind = TreeRow::Kind::branch;
    row.key = QStringLiteral("branch-") + branch.fullRef();
    row.label = branch.displayName();
    row.subtitle = branchDetails(input, branch, owner);
    row.tooltip = branchTooltip(input, branch, owner);
    row.hint = QStringLiteral("Inspect history");
    row.icon = branch.current ? QChar(kCurrentGlyph) : branch.remote ? QChar(kRemoteGlyph) : QChar(kBranchGlyph);
    row.selected = input.inspected == branch.fullRef();
    row.accessibleOverride = row.label + QStringLiteral(", ") + *row.subtitle;
    row.depth = depth;
    row.actions = branchActions(input, branch, owner);
    if (!branch.remote && !branch.current) {
      const QString name = row.label;
      if (!owner || input.takesBack(branch, owner)) {
        const QString tip = owner ? QStringLiteral("Switch to %1 here\u2026 (%2 lets go of it)").arg(name, folderName(owner->path))
                                  : QStringLiteral("Switch to %1\u2026").arg(name);
        row.quick = TreeRowQuick{QChar(kSwitchGlyph), tip, owner || !input.busy, [shared, handlers, branch, owner] {
                                   branchChosen(BranchAction::switchBranch, *shared, branch, owner, *handlers);
                                 }};
      } else {
        row.quick = TreeRowQuick{QChar(kOpenGlyph), QStringLiteral("Open worktree: ") + owner->path, true,
                                 [shared, handlers, branch, owner] {
                                   branchChosen(BranchAction::openWorktree, *shared, branch, owner, *handlers);
                                 }};
      }
    }
    row.onTap = [handlers, ref = branch.fullRef()] {
      if (handlers->onInspect) handlers->onInspect(ref);
    };
    row.onAction = [shared, handlers, branch, owner](const QString& id) {
      if (const auto action = branchActionFromStored(id)) branchChosen(*action, *shared, branch, owner, *handlers);
    };
    rows << row;
  };
  const auto localRows = [&](const QList<GitBranch>& list) {
    const QList<std::pair<GitBranch, int>> ordered = stackedBranches(list, input.stacks);
    for (qsizetype i = 0; i < ordered.size() && i < input.limit; ++i) branchRow(ordered[i].first, ordered[i].second);
    if (list.size() > input.limit) note(QStringLiteral("%1 more \u00b7 refine the search").arg(list.size() - input.limit));
  };

  QList<GitBranch> locals;
  for (const GitBranch& branch : input.snapshot.branches)
    if (!branch.remote) locals << branch;
  std::stable_sort(locals.begin(), locals.end(), byCodes);
  QList<GitBranch> shown;
  for (const GitBranch& branch : locals)
    if (matches(branch.name)) shown << branch;
  const qsizetype agentsTotal = std::count_if(locals.begin(), locals.end(), [&](const GitBranch& b) { return input.agents(b); });

  if (agentsTotal > 0) {
    QList<GitBranch> yours;
    QList<GitBranch> theirs;
    for (const GitBranch& branch : shown) (branch.current || !input.agents(branch) ? yours : theirs) << branch;
    heading(QStringLiteral("YOURS \u00b7 ") + count(yours.size(), locals.size() - agentsTotal));
    if (yours.isEmpty()) note(query.isEmpty() ? QStringLiteral("No branches of yours") : QStringLiteral("None match"));
    localRows(yours);
    heading(QStringLiteral("AGENTS\u2019 \u00b7 ") + count(theirs.size(), agentsTotal), false,
            QStringLiteral("Branches starting with ") + input.allPrefixes().join(QStringLiteral(", ")) +
                QStringLiteral(". Only how this list groups them: Cleanup and Git treat them as any other branch."));
    if (theirs.isEmpty()) note(QStringLiteral("None match"));
    if (!input.inDefault) {
      localRows(theirs);
    } else {
      const QString name = input.defaultBranch.value_or(QStringLiteral("the default branch"));
      QList<GitBranch> outside;
      QList<GitBranch> inside;
      for (const GitBranch& branch : theirs) (input.inDefault->contains(branch.fullRef()) ? inside : outside) << branch;
      for (const auto& [label, list] : {std::pair{QStringLiteral("Not in ") + name, outside},
                                        std::pair{QStringLiteral("In ") + name, inside}}) {
        if (list.isEmpty()) continue;
        heading(label + QStringLiteral(" \u00b7 ") + QString::number(list.size()), true);
        localRows(list);
      }
    }
  } else {
    heading(QStringLiteral("LOCAL \u00b7 ") + count(shown.size(), locals.size()));
    if (shown.isEmpty())
      note(query.isEmpty() ? QStringLiteral("No local branches yet") : QStringLiteral("No local branches match"));
    localRows(shown);
  }

  qsizetype remoteTotal = 0;
  qsizetype remoteShown = 0;
  QMap<QString, QList<GitBranch>> remotes;
  for (const GitBranch& branch : input.snapshot.branches) {
    if (!branch.remote) continue;
    ++remoteTotal;
    if (!matches(branch.name)) continue;
    ++remoteShown;
    remotes[branch.remoteName.value_or(QString())] << branch;
  }
  heading(QStringLiteral("REMOTES \u00b7 ") + count(remoteShown, remoteTotal));
  if (remoteShown == 0) {
    note(query.isEmpty() ? QStringLiteral("No remote-tracking branches")
                         : QStringLiteral("No remote-tracking branches match"));
  }
  qsizetype remoteRows = 0;
  for (auto it = remotes.begin(); it != remotes.end() && remoteRows < input.limit; ++it) {
    heading(it.key().isEmpty() ? QStringLiteral("Unassigned remote refs") : it.key(), true);
    QList<GitBranch> list = it.value();
    std::stable_sort(list.begin(), list.end(), byCodes);
    for (const GitBranch& branch : list) {
      if (remoteRows >= input.limit) break;
      branchRow(branch, 0);
      ++remoteRows;
    }
  }
  if (remoteRows < remoteShown) note(QStringLiteral("%1 more \u00b7 refine the search").arg(remoteShown - remoteRows));
  return rows;
}

}  // namespace vexa
