#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/git_records.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

enum class ChangeQueueAction { stage, unstage };

// The change list as it will look once the queued steps ran, and the paths still pending.
struct ChangeProjection {
  QList<GitChange> changes;
  QSet<QString> pending;
};

// A repository's queue of stage and unstage steps, run one at a time. Staging is built elsewhere;
// the repository model needs only this much of it.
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
};

using ChangeQueueFactory = std::function<std::unique_ptr<ChangeQueue>(ChangeQueue::Callbacks)>;

// A queue that never holds a step: what a model uses until staging provides its own.
std::unique_ptr<ChangeQueue> makeIdleChangeQueue(ChangeQueue::Callbacks callbacks);

}  // namespace vexa
