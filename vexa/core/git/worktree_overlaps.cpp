#include "vexa/core/git/worktree_overlaps.h"

#include <QSet>
#include <algorithm>

namespace vexa {

namespace {

bool isLockFile(const QString& path) {
  static const QSet<QString> names{QStringLiteral("pubspec.lock"),   QStringLiteral("package-lock.json"),
                                   QStringLiteral("yarn.lock"),      QStringLiteral("pnpm-lock.yaml"),
                                   QStringLiteral("bun.lock"),       QStringLiteral("Cargo.lock"),
                                   QStringLiteral("uv.lock"),        QStringLiteral("Podfile.lock"),
                                   QStringLiteral("Package.resolved")};
  return names.contains(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// settledIn, else the default branch's name.
std::optional<QString> targetOf(const WorktreeHealth& health) {
  if (health.settledIn) return health.settledIn;
  if (health.defaultBranch) return health.defaultBranch->defaultBranch;
  return std::nullopt;
}

QString commitWords(int commits) {
  return commits == 1 ? QStringLiteral("1 commit") : QString::number(commits) + QStringLiteral(" commits");
}

}  // namespace

QString WorktreeOverlap::describe() const {
  QString text = QStringLiteral("Overlaps with ") + other + QStringLiteral(": ") + paths.mid(0, 2).join(QStringLiteral(", "));
  if (paths.size() > 2) text += QStringLiteral(" (+") + QString::number(paths.size() - 2) + QLatin1Char(')');
  return text;
}

std::optional<QStringList> overlapPaths(const WorktreeHealth& health) {
  if (health.inDefault() == true) return std::nullopt;
  QStringList paths;
  for (const QStringList* list : {&health.ownPaths, &health.uncommittedPaths}) {
    for (const QString& path : *list) {
      if (!isLockFile(path)) paths << path;
    }
  }
  return paths;
}

QHash<QString, QList<WorktreeOverlap>> worktreeOverlaps(const QList<WorktreeHealth>& healths) {
  WorktreeOverlapIndex index;
  for (const WorktreeHealth& health : healths) index.put(health);
  return index.all();
}

void WorktreeOverlapIndex::remove(const QString& path) {
  if (!names_.contains(path)) return;
  for (const QString& counted : paths_.value(path)) {
    auto holders = holders_.find(counted);
    if (holders == holders_.end()) continue;
    holders->removeOne(path);
    if (holders->isEmpty()) holders_.erase(holders);
  }
  const QHash<QString, QStringList> mine = shared_.value(path);
  for (auto other = mine.constBegin(); other != mine.constEnd(); ++other) {
    auto theirs = shared_.find(other.key());
    if (theirs == shared_.end()) continue;
    theirs->remove(path);
    if (theirs->isEmpty()) shared_.erase(theirs);
  }
  shared_.remove(path);
  paths_.remove(path);
  names_.remove(path);
  // Positions only order overlaps, so a gap left behind is harmless.
  order_.removeOne(path);
  position_.remove(path);
}

void WorktreeOverlapIndex::put(const WorktreeHealth& health) {
  const bool known = names_.contains(health.path);
  const qsizetype place = known ? position_.value(health.path) : (order_.isEmpty() ? 0 : position_.value(order_.last()) + 1);
  remove(health.path);
  order_.append(health.path);
  position_.insert(health.path, place);
  if (known) {
    std::stable_sort(order_.begin(), order_.end(),
                     [this](const QString& a, const QString& b) { return position_.value(a) < position_.value(b); });
  }
  names_.insert(health.path, health.name());
  const std::optional<QStringList> counted = overlapPaths(health);
  if (!counted) return;
  QStringList unique;
  QSet<QString> seen;
  for (const QString& p : *counted) {
    if (seen.contains(p)) continue;
    seen.insert(p);
    unique << p;
  }
  paths_.insert(health.path, unique);
  QHash<QString, QStringList> mine;
  for (const QString& p : unique) {
    QStringList& holders = holders_[p];
    for (const QString& other : holders) mine[other] << p;
    holders << health.path;
  }
  for (auto other = mine.begin(); other != mine.end(); ++other) {
    std::sort(other->begin(), other->end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    shared_[other.key()].insert(health.path, *other);
  }
  if (!mine.isEmpty()) shared_.insert(health.path, std::move(mine));
}

QList<WorktreeOverlap> WorktreeOverlapIndex::of(const QString& path) const {
  const auto found = shared_.constFind(path);
  if (found == shared_.constEnd()) return {};
  QStringList others = found->keys();
  std::sort(others.begin(), others.end(),
            [this](const QString& a, const QString& b) { return position_.value(a) < position_.value(b); });
  QList<WorktreeOverlap> overlaps;
  for (const QString& other : others) overlaps.append({names_.value(other), found->value(other)});
  return overlaps;
}

QHash<QString, QList<WorktreeOverlap>> WorktreeOverlapIndex::all() const {
  QHash<QString, QList<WorktreeOverlap>> result;
  for (const QString& path : order_) {
    QList<WorktreeOverlap> overlaps = of(path);
    if (!overlaps.isEmpty()) result.insert(path, std::move(overlaps));
  }
  return result;
}

QStringList worktreeOverlapWords(const QList<WorktreeOverlap>& overlaps) {
  QStringList words;
  for (const WorktreeOverlap& overlap : overlaps) words << overlap.describe();
  return words;
}

std::optional<QString> worktreeHealthSentence(const WorktreeHealth& health) {
  const int commits = health.unpushed.value_or(0);
  const QString fileWords = health.ownFiles == 1 ? QStringLiteral("1 file of its own")
                                                 : QString::number(health.ownFiles) + QStringLiteral(" files of its own");
  const std::optional<QString> target = targetOf(health);
  if (health.inDefault() == true) {
    return QStringLiteral("Already in ") + target.value_or(QString()) + QStringLiteral(": nothing here is missing from ") +
           target.value_or(QString()) + QLatin1Char('.');
  }
  QStringList parts;
  if (commits > 0) {
    parts << commitWords(commits) + (health.detached ? QStringLiteral(" not on any branch") : QStringLiteral(" no remote has"));
  }
  if (target && health.ownFiles > 0) parts << fileWords + QStringLiteral(" against ") + *target;
  if (!parts.isEmpty()) return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
  if (!target && health.hasRemote) return QStringLiteral("No default branch to compare with.");
  return std::nullopt;
}

bool worktreeForgotten(const WorktreeHealth& health, WallTime now, bool busy) {
  const std::optional<WallTime> last = health.lastActivity();
  if (busy || !last) return false;
  const auto idle = now - *last;
  if (health.uncommittedFiles > 0) return idle >= std::chrono::seconds(3600);
  return idle >= std::chrono::seconds(259'200);
}

QString worktreeAge(Micros duration) {
  const long long days = duration / std::chrono::hours(24);
  if (days >= 1) return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
  const long long hours = duration / std::chrono::hours(1);
  return QString::number(hours) + (hours == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
}

QStringList worktreeHealthWords(const WorktreeHealth& health, WallTime now, bool busy) {
  QStringList words;
  const int commits = health.unpushed.value_or(0);
  if (commits > 0) {
    words << QString::number(commits) +
                 (health.detached ? QStringLiteral(" not on any branch") : QStringLiteral(" not pushed"));
  }
  if (health.inDefault() == true) words << QStringLiteral("In ") + targetOf(health).value_or(QString());
  if (health.hasRemote && !health.defaultBranch) words << QStringLiteral("No default branch");
  const std::optional<WallTime> last = health.lastActivity();
  if (last && worktreeForgotten(health, now, busy)) {
    words << QStringLiteral("Untouched ") + worktreeAge(now - *last) + QStringLiteral(" \u00b7 review");
  }
  return words;
}

}  // namespace vexa
