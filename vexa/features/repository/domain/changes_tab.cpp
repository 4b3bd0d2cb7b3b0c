#include "vexa/features/repository/domain/changes_tab.h"

namespace vexa {

namespace {

QString counted(int count, const QString& one, const QString& many) {
  return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

}  // namespace

ChangesTab ChangesTab::of(const QList<GitChange>& changes, bool showVxignored) {
  ChangesTab tab;
  int staged = 0;
  int conflicts = 0;
  for (const GitChange& change : changes) {
    if (change.vxignored && !showVxignored) continue;
    ++tab.count;
    if (change.scope == ChangeScope::staged) ++staged;
    if (change.scope == ChangeScope::conflict) ++conflicts;
  }
  tab.conflicts = conflicts > 0;
  tab.summary = QString::number(tab.count) + QStringLiteral(" changed ") +
                (tab.count == 1 ? QStringLiteral("file") : QStringLiteral("files"));
  if (staged > 0) tab.summary += QStringLiteral(" · ") + QString::number(staged) + QStringLiteral(" staged");
  if (conflicts > 0) {
    tab.summary += QStringLiteral(" · ") + counted(conflicts, QStringLiteral("conflict"), QStringLiteral("conflicts"));
  }
  return tab;
}

ChangeCounts ChangeCounts::of(const QList<GitChange>& changes, const ChangeFilter& filter) {
  ChangeCounts counts;
  int kinds[6] = {};
  for (const GitChange& change : changes) {
    if (filter.includes(change, true, false)) ++kinds[int(changeKindOf(change))];
    if (!filter.history && filter.includes(change, false, true)) {
      if (change.scope == ChangeScope::staged) {
        ++counts.staged;
      } else {
        ++counts.unstaged;
      }
    }
  }
  for (int kind = 0; kind < 6; ++kind) {
    if (kinds[kind] > 0) counts.kinds[ChangeKind(kind)] = kinds[kind];
  }
  return counts;
}

std::optional<GitBranch> currentBranch(const GitSnapshot& snapshot) {
  for (const GitBranch& branch : snapshot.branches) {
    if (branch.current && !branch.remote) return branch;
  }
  return std::nullopt;
}

}  // namespace vexa
