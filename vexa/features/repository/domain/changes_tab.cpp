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
  ChangeFilter anyKind = filter;
  anyKind.kinds.clear();
  ChangeFilter anyGroup = filter;
  anyGroup.group = ChangeGroup::all;
  for (const GitChange& change : changes) {
    if (anyKind.includes(change)) ++counts.kinds[changeKindOf(change)];
    if (!filter.history && anyGroup.includes(change)) {
      if (change.scope == ChangeScope::staged) {
        ++counts.staged;
      } else {
        ++counts.unstaged;
      }
    }
  }
  return counts;
}

}  // namespace vexa
