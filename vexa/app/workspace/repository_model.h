#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/app/workspace/change_queue.h"
#include "vexa/core/git/git_records.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class BoolNotifier;
class ChangeStream;
class FileWatcher;
class GitService;

// What a stopped merge, rebase, cherry-pick or revert left to resolve.
struct RebuiltStop {
  QString key;
  QStringList conflicts;  // ascending
  bool complete = true;   // false when only the first candidates were examined
  bool operator==(const RebuiltStop&) const = default;
};

// Rebuilds the stop of an unfinished operation: the previous stop itself when nothing changed,
// none when no stop can be named. May fail.
using ConflictStopReader = std::function<QCoro::Task<std::shared_ptr<const RebuiltStop>>(
    GitRepository repository, std::optional<QString> head,
    std::shared_ptr<const RebuiltStop> previous)>;

// The live model of one open repository or worktree: its latest snapshot, kept current by folder
// watches, the git service's change announcements and a poll. Everything runs on the UI thread.
class RepositoryModel : public QObject {
  Q_OBJECT

 public:
  static constexpr Millis kFastPoll{2000};
  static constexpr Millis kSlowPoll{10000};
  static constexpr Millis kSettle{250};
  // Polls in a row that a quiet watch lets pass without reading; the next one reads anyway, for
  // what no watch sees (the user's git configuration, file systems that report nothing).
  static constexpr int kMostQuietPolls = 5;

  struct Options {
    bool active = true;
    // True while the application is hidden; shared, never owned.
    BoolNotifier* hidden = nullptr;
    // Whether the model watches folders and polls at all.
    bool watch = true;
    // Timers; the system clock when none is given.
    Clock* clock = nullptr;
    // The folder watcher, shared; the git service's when none is given.
    FileWatcher* watcher = nullptr;
    // Makes the stage/unstage queue; a queue without steps when none is given.
    ChangeQueueFactory makeQueue;
    // Rebuilds the stop of an unfinished operation; none is always "no stop".
    ConflictStopReader conflictStop;
  };

  RepositoryModel(GitService& service, GitRepository repository, Options options);
  RepositoryModel(GitService& service, GitRepository repository);
  ~RepositoryModel() override;

  // Completes when the read that serves this request has finished; never fails (see error()).
  // At most one read runs and one waits; requests during a read fold into the waiting one.
  OneShot<> refresh(bool poll = false);
  void setActive(bool value, bool refreshOnResume = true);
  // Runs one repository-changing action with the busy flag set, after the queued steps; refreshes
  // afterwards, also after a failure, which it then rethrows.
  QCoro::Task<void> operate(std::function<QCoro::Task<void>()> action);
  void dispose();

  // The snapshot's changes as they will be once queued steps ran; none without a snapshot.
  std::optional<QList<GitChange>> changes();
  QSet<QString> pendingChanges();
  // Paths the stopped operation conflicted on that are no longer in conflict.
  QList<GitChange> resolvedChanges();
  ChangeQueue& queue();

  GitService& service() const { return service_; }
  const GitRepository& repository() const { return repository_; }
  // The very same object until a read replaces it.
  const std::shared_ptr<const GitSnapshot>& snapshot() const { return snapshot_; }
  int snapshotVersion() const { return snapshotVersion_; }
  const std::optional<QString>& error() const { return error_; }
  // The user dismissed the error; the next failing read sets one again.
  void clearError();
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool active() const { return active_; }
  bool disposed() const { return disposed_; }
  bool watchFailed() const { return watchFailed_; }
  int readCount() const { return readCount_; }
  const std::optional<QDateTime>& readAt() const { return readAt_; }
  const std::shared_ptr<const RebuiltStop>& stop() const { return stop_; }

  // The folders a repository's model watches: its working folder, git folder and common folder,
  // without repeats and without folders inside another of them.
  static QStringList watchedFolders(const GitRepository& repository);

 signals:
  void changed();

 private:
  QCoro::Task<void> read(bool poll, OneShot<> done);
  QCoro::Task<void> checkStop(std::optional<QString> head);
  void startWatches();
  void cancelWatches();
  void watchEvent(int generation);
  void watchError(int generation);
  void schedulePoll();
  void poll();
  bool quietSinceLastRead() const;
  bool watchesReady() const;
  void visibilityChanged();
  bool hiddenNow() const;
  void project();

  GitService& service_;
  GitRepository repository_;
  Clock& clock_;
  FileWatcher* watcher_;
  BoolNotifier* hidden_;
  bool watch_;
  ChangeQueueFactory makeQueue_;
  ConflictStopReader conflictStop_;

  bool watchFailed_ = false;
  bool active_ = false;
  int watchGeneration_ = 0;
  std::shared_ptr<const GitSnapshot> snapshot_;
  std::optional<QDateTime> readAt_;
  std::unique_ptr<ChangeQueue> queue_;
  int readCount_ = 0;
  struct Projection {
    std::optional<QList<GitChange>> changes;
    QSet<QString> pending;
    std::shared_ptr<const GitSnapshot> snapshot;
    int queueVersion = 0;
  };
  std::optional<Projection> projection_;
  std::shared_ptr<const RebuiltStop> stop_;
  std::optional<QString> error_;
  int snapshotVersion_ = 0;
  bool loading_ = false;
  bool busy_ = false;
  bool disposed_ = false;
  std::optional<OneShot<>> currentRead_;
  std::optional<OneShot<>> queuedRead_;
  bool queuedIsPoll_ = false;
  std::unique_ptr<ClockTimer> pollTimer_;
  QMetaObject::Connection serviceChanges_;
  QMetaObject::Connection hiddenChanges_;
  std::vector<std::unique_ptr<ChangeStream>> watches_;
  std::unique_ptr<ClockTimer> settleTimer_;
  // What was true when the last successful read started: whether every watch was in place, how
  // many watch ticks had come, and the stamp of git's own files.
  struct ReadMark {
    bool watchesReady = false;
    int ticks = 0;
    QByteArray stamp;
  };
  std::optional<ReadMark> lastRead_;
  int watchTicks_ = 0;
  int quietPolls_ = 0;
};

}  // namespace vexa
