#include "vexa/features/repository/domain/change_rows.h"

#include <QMap>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace vexa {

QString scopeLabel(ChangeScope scope) {
  switch (scope) {
    case ChangeScope::staged:
      return QStringLiteral("Staged");
    case ChangeScope::unstaged:
      return QStringLiteral("Unstaged");
    case ChangeScope::untracked:
      return QStringLiteral("Untracked");
    case ChangeScope::conflict:
      return QStringLiteral("Conflict");
    case ChangeScope::resolved:
      return QStringLiteral("Resolved");
    case ChangeScope::commit:
      return QStringLiteral("Commit");
  }
  return {};
}

int compareChangePaths(const QString& first, const QString& second) {
  // Lower-cased a character at a time: the list sorts tens of thousands of paths.
  auto lower = [](QChar c) { return c.unicode() < 128 ? QChar(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode()) : c.toLower(); };
  auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  const QChar* a = first.constData();
  const QChar* b = second.constData();
  const qsizetype an = first.size();
  const qsizetype bn = second.size();
  // Paths share long prefixes: skip the exactly equal part at memcmp speed, backing up to the start
  // of a digit run that it ends inside, which is compared as a number.
  const qsizetype common = std::min(an, bn);
  qsizetype p = 0;
  while (p + 8 <= common && std::memcmp(a + p, b + p, 8 * sizeof(QChar)) == 0) p += 8;
  while (p < common && a[p] == b[p]) ++p;
  while (p > 0 && digit(a[p - 1])) --p;
  qsizetype i = p;
  qsizetype j = p;
  while (i < an && j < bn) {
    if (digit(a[i]) && digit(b[j])) {
      qsizetype ie = i;
      while (ie < an && digit(a[ie])) ++ie;
      qsizetype je = j;
      while (je < bn && digit(b[je])) ++je;
      qsizetype is = i;
      while (is < ie - 1 && a[is] == QLatin1Char('0')) ++is;
      qsizetype js = j;
      while (js < je - 1 && b[js] == QLatin1Char('0')) ++js;
      const qsizetype al = ie - is;
      const qsizetype bl = je - js;
      if (al != bl) return al < bl ? -1 : 1;
      for (qsizetype k = 0; k < al; ++k) {
        if (a[is + k] != b[js + k]) return a[is + k].unicode() < b[js + k].unicode() ? -1 : 1;
      }
      i = ie;
      j = je;
      continue;
    }
    const QChar x = lower(a[i]);
    const QChar y = lower(b[j]);
    if (x != y) return x.unicode() < y.unicode() ? -1 : 1;
    ++i;
    ++j;
  }
  const qsizetype leftA = an - i;
  const qsizetype leftB = bn - j;
  if (leftA != leftB) return leftA < leftB ? -1 : 1;
  const int c = QStringView(first).compare(QStringView(second));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString ChangeFolderRow::id() const { return toStored(scope) + QLatin1Char(':') + fullPath; }

ChangeScope rowScope(const GitChange& change) {
  return change.scope == ChangeScope::untracked ? ChangeScope::unstaged : change.scope;
}

namespace {

struct Folder {
  QString fullPath;
  int count = 0;
  std::map<QString, std::unique_ptr<Folder>> subfolders;
  QList<const GitChange*> changes;
};

bool pathLess(const QString& a, const QString& b) { return compareChangePaths(a, b) < 0; }

void addContents(const Folder& folder, ChangeScope scope, int depth, const QSet<QString>& collapsed,
                 QList<ChangeRow>& rows) {
  QList<const Folder*> subfolders;
  QStringList names;
  for (const auto& [name, sub] : folder.subfolders) names << name;
  std::sort(names.begin(), names.end(), pathLess);
  for (const QString& name : names) {
    const Folder* reached = folder.subfolders.at(name).get();
    QString shown = name;
    while (reached->changes.isEmpty() && reached->subfolders.size() == 1) {
      const auto& only = *reached->subfolders.begin();
      shown += QLatin1Char('/') + only.first;
      reached = only.second.get();
    }
    ChangeFolderRow row{scope, folder.subfolders.at(name)->fullPath, shown, depth, reached->count};
    const bool shut = collapsed.contains(row.id());
    rows.append(row);
    if (!shut) addContents(*reached, scope, depth + 1, collapsed, rows);
  }
  QList<const GitChange*> files = folder.changes;
  std::sort(files.begin(), files.end(), [](const GitChange* a, const GitChange* b) { return pathLess(a->path, b->path); });
  for (const GitChange* change : files) rows.append(ChangeFileRow{*change, depth});
}

}  // namespace

QList<ChangeRow> buildChangeRows(const QList<GitChange>& changes, bool tree, const QSet<QString>& collapsed) {
  QList<ChangeRow> rows;
  // Growing a list of these copies every element; the flat form needs one row a change plus the heads.
  rows.reserve(changes.size() + 5);
  const ChangeScope order[] = {ChangeScope::conflict, ChangeScope::resolved, ChangeScope::staged,
                               ChangeScope::unstaged, ChangeScope::commit};
  for (ChangeScope scope : order) {
    QList<const GitChange*> group;
    for (const GitChange& change : changes) {
      if (rowScope(change) == scope) group << &change;
    }
    if (group.isEmpty()) continue;
    std::stable_sort(group.begin(), group.end(),
                     [](const GitChange* a, const GitChange* b) { return pathLess(a->path, b->path); });
    rows.append(ChangeScopeRow{scope, int(group.size())});
    if (!tree) {
      for (const GitChange* change : group) rows.append(ChangeFileRow{*change, 0});
      continue;
    }
    Folder top;
    for (const GitChange* change : group) {
      const QStringList segments = change->path.split(QLatin1Char('/'));
      Folder* at = &top;
      for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        auto& sub = at->subfolders[segments[i]];
        if (!sub) {
          sub = std::make_unique<Folder>();
          sub->fullPath = at == &top ? segments[i] : at->fullPath + QLatin1Char('/') + segments[i];
        }
        at = sub.get();
        at->count += 1;
      }
      at->changes << change;
    }
    addContents(top, scope, 0, collapsed, rows);
  }
  return rows;
}

QString changeListSummary(int visible, int all, int hidden, bool history) {
  QStringList parts;
  const int counted = all - hidden;
  if (visible > 0 || hidden == 0 || counted > 0) {
    const QString noun = history ? QStringLiteral("commit ") : (hidden == 0 ? QStringLiteral("changed ") : QString());
    if (visible == counted) {
      parts << QString::number(visible) + QLatin1Char(' ') + noun + (visible == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    } else {
      parts << QString::number(visible) + QStringLiteral(" of ") + QString::number(counted) + QStringLiteral(" files");
    }
  } else {
    parts << QStringLiteral("No changes");
  }
  if (hidden > 0) parts << QString::number(hidden) + QStringLiteral(" hidden");
  return parts.join(QStringLiteral(" · "));
}

ChangeMenuTarget ChangeMenuTarget::file(const GitChange& change) {
  return {Kind::file, change.path, rowScope(change), {change}};
}

ChangeMenuTarget ChangeMenuTarget::folder(const ChangeFolderRow& row, const QList<GitChange>& all) {
  ChangeMenuTarget target{Kind::folder, row.fullPath, row.scope, {}};
  const QString prefix = row.fullPath + QLatin1Char('/');
  for (const GitChange& change : all) {
    if (rowScope(change) == row.scope && change.path.startsWith(prefix)) target.changes << change;
  }
  return target;
}

ChangeMenuTarget ChangeMenuTarget::ofScope(ChangeScope scope, const QList<GitChange>& all) {
  ChangeMenuTarget target{Kind::scope, std::nullopt, scope, {}};
  for (const GitChange& change : all) {
    if (rowScope(change) == scope) target.changes << change;
  }
  return target;
}

QList<GitChange> ChangeMenuTarget::stageable(const QList<GitChange>& all) const {
  QList<GitChange> result;
  QSet<QString> ids;
  auto take = [&](const GitChange& change) {
    if (ids.contains(change.id())) return;
    ids.insert(change.id());
    result << change;
  };
  QSet<QString> resolvedPaths;
  for (const GitChange& change : changes) {
    if (change.scope == ChangeScope::resolved) {
      resolvedPaths.insert(change.path);
    } else if (change.scope != ChangeScope::staged && change.scope != ChangeScope::commit) {
      take(change);
    }
  }
  if (!resolvedPaths.isEmpty()) {
    for (const GitChange& change : all) {
      if ((change.scope == ChangeScope::unstaged || change.scope == ChangeScope::untracked) &&
          resolvedPaths.contains(change.path)) {
        take(change);
      }
    }
  }
  return result;
}

QList<GitChange> ChangeMenuTarget::unstageable() const {
  QList<GitChange> result;
  for (const GitChange& change : changes) {
    if (change.scope == ChangeScope::staged) result << change;
  }
  return result;
}

QList<GitChange> ChangeMenuTarget::discardable() const {
  QList<GitChange> result;
  for (const GitChange& change : changes) {
    if (change.scope == ChangeScope::unstaged || change.scope == ChangeScope::untracked) result << change;
  }
  return result;
}

namespace {

QString targetLabel(const QString& verb, ChangeMenuTarget::Kind kind, qsizetype count) {
  if (kind == ChangeMenuTarget::Kind::file) return verb + QStringLiteral(" file");
  return verb + QLatin1Char(' ') +
         (kind == ChangeMenuTarget::Kind::folder ? QStringLiteral("folder changes") : QStringLiteral("group changes")) +
         QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

}  // namespace

QString ChangeMenuTarget::stageLabel(const QList<GitChange>& all) const {
  return targetLabel(QStringLiteral("Stage"), kind, stageable(all).size());
}

QString ChangeMenuTarget::unstageLabel() const {
  return targetLabel(QStringLiteral("Unstage"), kind, unstageable().size());
}

QString ChangeMenuTarget::discardLabel() const {
  if (kind == Kind::file) return QStringLiteral("Discard changes…");
  return QStringLiteral("Discard changes (") + QString::number(discardable().size()) + QStringLiteral(")…");
}

}  // namespace vexa
