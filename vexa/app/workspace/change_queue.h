#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/git_records.h"
#include "vexa_chat/src/base/clock.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

enum class ChangeQueueAction { stage, unstage };
// "Stage" or "Unstage".
QString label(ChangeQueueAction action);

enum class ChangeQueueStatus { waiting, running, retrying, applied, done, failed, cancelled };
// Waiting, running, retrying and applied entries are shown in the list and projected.
bool shown(ChangeQueueStatus status);
bool active(ChangeQueueStatus status);
bool finished(ChangeQueueStatus status);

// One queued stage or unstage step.
struct ChangeQueueEntry {
  int id = 0;
  ChangeQueueAction action = ChangeQueueAction::stage;
  QList<GitChange> changes;
  ChangeQueueStatus status = ChangeQueueStatus::waiting;
  int attempts = 0;
  std::optional<QString> error;
  bool operator==(const ChangeQueueEntry&) const = default;
};

// The change list as it will look once the queued steps ran, and the paths still pending.
struct ChangeProjection {
  QList<GitChange> changes;
  QSet<QString> pending;
};

// A repository's queue of stage and unstage steps, run one at a time.
class ChangeQueue {
 public:
  struct Callbacks {
    std::function<QCoro::Task<void>(ChangeQueueAction, QList<GitChange>)> runStep;
    std::function<int()> readGeneration;
    std::function<void()> changed;
    std::function<void()> refresh;
  };
  virtual ~ChangeQueue() = default;

  // Moves whenever queued entries or their projections change.
  virtual int version() const = 0;
  // Finished entries recorded before the generation stop being projected; answers whether any did.
  virtual bool settle(int generation) = 0;
  // Completes when no entry waits, runs or retries; answers whether all of them succeeded.
  virtual QCoro::Task<bool> drain() = 0;
  virtual ChangeProjection project(const QList<GitChange>& changes,
                                   const std::optional<QString>& head) const = 0;
  // Cancels waiting entries and releases their callers.
  virtual void close() = 0;

  // Queues one step; completes once it applied (or was cancelled), fails with the step's error.
  virtual QCoro::Task<void> add(ChangeQueueAction action, QList<GitChange> changes);
  // In queue order; replaced as a whole on every change.
  virtual QList<ChangeQueueEntry> entries() const { return {}; }
  virtual void clearFinished() {}
  virtual void dismiss(int /*id*/) {}
  virtual void cancel(int /*id*/) {}
  virtual void retry(int /*id*/) {}
};

using ChangeQueueFactory = std::function<std::unique_ptr<ChangeQueue>(ChangeQueue::Callbacks)>;

// A queue that never holds a step.
std::unique_ptr<ChangeQueue> makeIdleChangeQueue(ChangeQueue::Callbacks callbacks);
// The queue repository models use: steps run one at a time, a step that met git's index lock is
// retried five times with growing waits on the clock.
std::unique_ptr<ChangeQueue> makeChangeQueue(ChangeQueue::Callbacks callbacks, Clock& clock);

}  // namespace vexa
