#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/worktree_health.h"
#include "vexa/core/git/worktree_overlaps.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

class GitService;

// Reads in the background how each worktree some view shows stands against the default branch,
// keeps it while a view shows it, works out which worktrees' own changes overlap, and tells its
// listeners (changed) only when something shown changed. One read runs at a time for the whole
// application; new worktrees jump the queue. State lives on the UI thread; git runs as child
// processes and the folder walks on workers.
class WorktreeHealthIndex : public QObject {
  Q_OBJECT

 public:
  using HealthReader = std::function<QCoro::Task<WorktreeHealth>(QString path)>;
  using Locator = std::function<QCoro::Task<std::optional<QString>>(QString path)>;
  static constexpr Millis kRefreshEvery{60'000};
  static constexpr Millis kSettle{400};

  // Reads with the service's WorktreeHealthReads and follows its changes.
  explicit WorktreeHealthIndex(GitService& git, Clock& clock = systemClock(), QObject* parent = nullptr);
  // For tests and benchmarks: any reader and locator; `changes` is wired by the caller (onRepositoryChanged).
  WorktreeHealthIndex(HealthReader readHealth, Locator locate, Clock& clock = systemClock(),
                      QObject* parent = nullptr);
  ~WorktreeHealthIndex() override;

  // What a view shows, in its order; a view is any object, compared by identity.
  void track(const QStringList& paths, const void* view);
  void untrack(const void* view);
  std::optional<WorktreeHealth> of(const QString& path) const;
  bool reading(const QString& path) const;
  bool failed(const QString& path) const { return failures_.contains(path); }
  QList<WorktreeOverlap> overlapsOf(const QString& path) const;
  const QString& signature() const { return signature_; }
  bool isTracked(const QString& path) const { return trackedSet_.contains(path); }
  // Whether the folder walk for a tracked path has ended (with or without a repository).
  bool located(const QString& path) const { return commonDirs_.contains(path); }
  // A repository (its common git folder) changed: its worktrees, and those not located, read again.
  void onRepositoryChanged(const QString& commonDir);
  void dispose();

 signals:
  void changed();

 private:
  void retrack(const QStringList& changedList);
  QCoro::Task<void> locateOne(QString path);
  void schedule(std::optional<QStringList> only = std::nullopt, bool now = false, bool first = false);
  QCoro::Task<void> drain();
  // Puts the path's health into the overlap group of its repository (or takes it out).
  void place(const QString& path);
  void forget(const QString& path);
  void publish();

  HealthReader readHealth_;
  Locator locate_;
  Clock& clock_;
  QStringList healthOrder_;
  QHash<QString, WorktreeHealth> health_;
  QSet<QString> failures_;
  QList<std::pair<const void*, QStringList>> views_;
  QStringList tracked_;
  QSet<QString> trackedSet_;
  QHash<QString, std::optional<QString>> commonDirs_;
  QStringList pending_;
  QHash<QString, QString> placed_;                      // path → the group holding its health
  QHash<QString, WorktreeOverlapIndex> overlapGroups_;  // common git folder → its worktrees' overlaps
  QString signature_;
  bool draining_ = false;
  bool disposed_ = false;
  std::unique_ptr<ClockTimer> drainTimer_;
  std::unique_ptr<ClockTimer> refreshTimer_;
  QMetaObject::Connection changes_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexa
