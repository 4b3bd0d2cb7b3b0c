#include "vexa/features/sidebar/data/worktree_health_index.h"

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/worktree_location.h"

namespace vexa {

namespace {

QCoro::Task<std::optional<QString>> commonDirOf(QString path) {
  const std::optional<WorktreeLocation> location = co_await WorktreeLocation::of(path);
  if (!location) co_return std::nullopt;
  co_return location->commonDir;
}

QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

}  // namespace

WorktreeHealthIndex::WorktreeHealthIndex(GitService& git, Clock& clock, QObject* parent)
    : WorktreeHealthIndex([&git](QString path) { return git.worktreeHealthReads().worktreeHealth(git, path); },
                          [](QString path) { return commonDirOf(std::move(path)); }, clock, parent) {
  changes_ = connect(&git, &GitService::changes, this, &WorktreeHealthIndex::onRepositoryChanged);
}

WorktreeHealthIndex::WorktreeHealthIndex(HealthReader readHealth, Locator locate, Clock& clock, QObject* parent)
    : QObject(parent), readHealth_(std::move(readHealth)), locate_(std::move(locate)), clock_(clock) {}

WorktreeHealthIndex::~WorktreeHealthIndex() { *alive_ = false; }

void WorktreeHealthIndex::track(const QStringList& paths, const void* view) {
  if (disposed_) return;
  for (auto& entry : views_) {
    if (entry.first != view) continue;
    if (entry.second == paths) return;
    entry.second = paths;
    retrack(paths);
    return;
  }
  views_.append({view, paths});
  retrack(paths);
}

void WorktreeHealthIndex::untrack(const void* view) {
  if (disposed_) return;
  const auto before = views_.size();
  views_.removeIf([view](const auto& entry) { return entry.first == view; });
  if (views_.size() != before) retrack({});
}

void WorktreeHealthIndex::retrack(const QStringList& changedList) {
  QStringList tracked;
  QSet<QString> trackedSet;
  for (const auto& entry : views_) {
    for (const QString& path : entry.second) {
      if (trackedSet.contains(path)) continue;
      trackedSet.insert(path);
      tracked << path;
    }
  }
  QStringList fresh;
  QSet<QString> freshSet;
  for (const QString& path : changedList) {
    if (trackedSet_.contains(path) || freshSet.contains(path)) continue;
    freshSet.insert(path);
    fresh << path;
  }
  const QStringList before = tracked_;
  tracked_ = tracked;
  trackedSet_ = trackedSet;
  for (const QString& path : before) {
    if (!trackedSet_.contains(path)) forget(path);
  }
  publish();
  if (refreshTimer_) refreshTimer_->stop();
  if (!tracked_.isEmpty()) {
    if (!refreshTimer_) refreshTimer_ = clock_.makeTimer(true, [this] { schedule(); });
    refreshTimer_->start(kRefreshEvery);
  }
  for (const QString& path : fresh) {
    if (!commonDirs_.contains(path)) locateOne(path);
  }
  if (!fresh.isEmpty()) schedule(fresh, true, true);
}

QCoro::Task<void> WorktreeHealthIndex::locateOne(QString path) {
  const std::shared_ptr<bool> alive = alive_;
  std::optional<QString> found;
  try {
    found = co_await locate_(path);
  } catch (...) {
    co_return;  // the worktree is read anyway, only not grouped
  }
  if (!*alive || disposed_ || !trackedSet_.contains(path)) co_return;
  commonDirs_.insert(path, found);
  place(path);
  publish();
}

void WorktreeHealthIndex::schedule(std::optional<QStringList> only, bool now, bool first) {
  if (tracked_.isEmpty() || disposed_) return;
  const QStringList paths = only.value_or(tracked_);
  if (first) {
    QStringList next = paths;
    const QSet<QString> ahead(paths.begin(), paths.end());
    for (const QString& path : pending_) {
      if (!ahead.contains(path)) next << path;
    }
    pending_ = next;
  } else {
    for (const QString& path : paths) {
      if (!pending_.contains(path)) pending_ << path;
    }
  }
  if (!drainTimer_) drainTimer_ = clock_.makeTimer(false, [this] { drain(); });
  drainTimer_->start(now ? Millis(0) : kSettle);
}

QCoro::Task<void> WorktreeHealthIndex::drain() {
  if (draining_) co_return;
  draining_ = true;
  const std::shared_ptr<bool> alive = alive_;
  while (!pending_.isEmpty()) {
    if (disposed_) break;
    const QString path = pending_.takeFirst();
    if (!trackedSet_.contains(path)) continue;
    std::optional<WorktreeHealth> read;
    try {
      read = co_await readHealth_(path);
    } catch (...) {
      read.reset();
    }
    if (!*alive) co_return;
    if (disposed_) break;
    if (!trackedSet_.contains(path)) continue;
    if (!read) {
      if (!health_.contains(path) && !failures_.contains(path)) {
        failures_.insert(path);
        publish();
      }
      continue;
    }
    failures_.remove(path);
    if (!health_.contains(path)) healthOrder_ << path;
    health_.insert(path, *read);
    place(path);
    publish();
  }
  draining_ = false;
}

void WorktreeHealthIndex::place(const QString& path) {
  const std::optional<QString> dir = commonDirs_.value(path);
  const std::optional<QString> old = placed_.contains(path) ? std::optional<QString>(placed_.value(path)) : std::nullopt;
  const bool held = health_.contains(path);
  if (old && (!held || !dir || *old != *dir)) {
    auto group = overlapGroups_.find(*old);
    if (group != overlapGroups_.end()) {
      group->remove(path);
      if (group->isEmpty()) overlapGroups_.erase(group);
    }
    placed_.remove(path);
  }
  if (!held || !dir) return;
  overlapGroups_[*dir].put(health_.value(path));
  placed_.insert(path, *dir);
}

void WorktreeHealthIndex::forget(const QString& path) {
  health_.remove(path);
  healthOrder_.removeOne(path);
  failures_.remove(path);
  commonDirs_.remove(path);
  pending_.removeOne(path);
  place(path);
}

std::optional<WorktreeHealth> WorktreeHealthIndex::of(const QString& path) const {
  const auto found = health_.constFind(path);
  if (found == health_.constEnd()) return std::nullopt;
  return *found;
}

bool WorktreeHealthIndex::reading(const QString& path) const {
  return trackedSet_.contains(path) && !health_.contains(path) && !failures_.contains(path);
}

QList<WorktreeOverlap> WorktreeHealthIndex::overlapsOf(const QString& path) const {
  const auto group = placed_.constFind(path);
  if (group == placed_.constEnd()) return {};
  return overlapGroups_.value(*group).of(path);
}

void WorktreeHealthIndex::onRepositoryChanged(const QString& commonDir) {
  QStringList affected;
  for (const QString& path : tracked_) {
    const auto dir = commonDirs_.constFind(path);
    if (dir == commonDirs_.constEnd() || !dir->has_value() || **dir == commonDir) affected << path;
  }
  if (!affected.isEmpty()) schedule(affected);
}

void WorktreeHealthIndex::publish() {
  QStringList lines;
  for (const QString& path : healthOrder_) {
    const WorktreeHealth& h = health_[path];
    QStringList parts{path,
                      h.detached ? QStringLiteral("true") : QStringLiteral("false"),
                      h.unpushed ? QString::number(*h.unpushed) : QStringLiteral("null"),
                      QString::number(h.uncommittedFiles),
                      QString::number(h.ownFiles),
                      orNull(h.defaultBranch ? std::optional<QString>(h.defaultBranch->ref()) : std::nullopt)};
    const std::optional<WallTime> last = h.lastActivity();
    parts << (last ? QString::number(std::chrono::floor<std::chrono::milliseconds>(last->time_since_epoch()).count())
                   : QStringLiteral("null"));
    for (const WorktreeOverlap& overlap : overlapsOf(path)) parts << overlap.describe();
    lines << parts.join(QLatin1Char('|'));
  }
  for (const QString& path : tracked_) {
    if (failures_.contains(path)) lines << QStringLiteral("failed|") + path;
  }
  QString next = lines.join(QLatin1Char('\n'));
  if (next == signature_) return;
  signature_ = std::move(next);
  if (!disposed_) emit changed();
}

void WorktreeHealthIndex::dispose() {
  disposed_ = true;
  if (drainTimer_) drainTimer_->stop();
  if (refreshTimer_) refreshTimer_->stop();
  disconnect(changes_);
}

}  // namespace vexa
