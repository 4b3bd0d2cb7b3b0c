#include "vexa/app/workspace/repository_model.h"

#include "vexa/core/git/git_staging.h"

#include <QCoroTask>
#include <QPointer>

#include "vexa/app/workspace/bool_notifier.h"
#include "vexa/core/git/git_operation.h"
#include "vexa/core/git/git_input_stamp.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/change_stream.h"
#include "vexa/core/platform/file_watcher.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

bool strictlyInside(const QString& folder, const QString& path) {
  return LocalPaths::within(folder, path) && !LocalPaths::same(folder, path);
}

OneShot<> completed() {
  OneShot<> done;
  done.complete();
  return done;
}

}  // namespace

RepositoryModel::RepositoryModel(GitService& service, GitRepository repository)
    : RepositoryModel(service, std::move(repository), Options()) {}

RepositoryModel::RepositoryModel(GitService& service, GitRepository repository, Options options)
    : service_(service),
      repository_(std::move(repository)),
      clock_(options.clock ? *options.clock : systemClock()),
      watcher_(options.watcher ? options.watcher : &service.watcher()),
      hidden_(options.hidden),
      watch_(options.watch),
      makeQueue_(options.makeQueue ? std::move(options.makeQueue)
                                   : ChangeQueueFactory([this](ChangeQueue::Callbacks callbacks) {
                                       return makeChangeQueue(std::move(callbacks), clock_);
                                     })),
      conflictStop_(std::move(options.conflictStop)) {
  serviceChanges_ = connect(&service_, &GitService::changes, this, [this](const QString& commonDir) {
    if (active_ && !disposed_ && commonDir == repository_.commonDir) refresh();
  });
  if (hidden_) {
    hiddenChanges_ = connect(hidden_, &BoolNotifier::changed, this, [this] { visibilityChanged(); });
  }
  setActive(options.active, false);
}

RepositoryModel::~RepositoryModel() { dispose(); }

OneShot<> RepositoryModel::refresh(bool poll) {
  if (disposed_) return completed();
  if (!currentRead_) {
    OneShot<> done;
    currentRead_ = done;
    QPointer<RepositoryModel> self(this);
    done.then([self, done] {
      if (self && self->currentRead_ && self->currentRead_->sameAs(done)) self->currentRead_.reset();
    });
    read(poll, done);
    return done;
  }
  if (!queuedRead_) {
    queuedIsPoll_ = poll;
    OneShot<> queued;
    queuedRead_ = queued;
    QPointer<RepositoryModel> self(this);
    currentRead_->then([self, queued]() mutable {
      if (!self) {
        queued.complete();
        return;
      }
      self->queuedRead_.reset();
      self->refresh(self->queuedIsPoll_).then([queued]() mutable { queued.complete(); });
    });
    return queued;
  }
  queuedIsPoll_ = queuedIsPoll_ && poll;
  return *queuedRead_;
}

QCoro::Task<void> RepositoryModel::read(bool poll, OneShot<> done) {
  QPointer<RepositoryModel> self(this);
  const int generation = readCount_;
  readCount_ += 1;
  const bool wasLoading = loading_;
  loading_ = !snapshot_;
  if (!disposed_ && loading_ != wasLoading) emit changed();
  const std::optional<QString> previousError = error_;

  bool replaced = false;
  std::optional<std::optional<QString>> readHead;  // set when the read produced a snapshot
  std::exception_ptr failure;
  bool gone = false;
  ReadMark mark;
  if (watch_) {
    mark.watchesReady = watchesReady();
    mark.ticks = watchTicks_;
    mark.stamp = gitInputStamp(repository_);
  }
  try {
    GitSnapshot next = co_await service_.snapshot(repository_);
    gone = !self || disposed_;
    if (!gone) {
      readAt_ = next.time;
      readHead = next.head;
      const bool accept = !poll || !next.fingerprint || !snapshot_ ||
                          next.fingerprint != snapshot_->fingerprint;
      if (accept) {
        snapshot_ = std::make_shared<const GitSnapshot>(std::move(next));
        snapshotVersion_ += 1;
        replaced = true;
      }
      error_.reset();
      lastRead_ = mark;
      quietPolls_ = 0;
      if (queue_) queue_->settle(generation + 1);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (gone || !self || disposed_) {
    done.complete();
    co_return;
  }
  if (failure) {
    error_ = describeError(failure);
    lastRead_.reset();
  }

  const bool hadLoading = loading_;
  loading_ = false;
  if (replaced || hadLoading || error_ != previousError) emit changed();

  if (readHead) {
    co_await checkStop(*readHead);
    if (!self) {
      done.complete();
      co_return;
    }
  }
  done.complete();
}

QCoro::Task<void> RepositoryModel::checkStop(std::optional<QString> head) {
  QPointer<RepositoryModel> self(this);
  std::shared_ptr<const RebuiltStop> next;
  if (conflictStop_ && unfinishedOperation(repository_)) {
    try {
      next = co_await conflictStop_(repository_, head, stop_);
    } catch (...) {
      next.reset();
    }
  }
  if (!self || disposed_ || next == stop_) co_return;
  stop_ = std::move(next);
  emit changed();
}

void RepositoryModel::setActive(bool value, bool refreshOnResume) {
  if (disposed_ || value == active_) return;
  active_ = value;
  watchGeneration_ += 1;
  pollTimer_.reset();
  settleTimer_.reset();
  cancelWatches();
  lastRead_.reset();  // the next watches were not there
  if (active_) {
    watchFailed_ = false;
    if (watch_) startWatches();
    schedulePoll();
    if (refreshOnResume) refresh();
  }
  emit changed();
}

QStringList RepositoryModel::watchedFolders(const GitRepository& repository) {
  QStringList distinct;
  for (const QString& folder : {repository.path, repository.gitDir, repository.commonDir}) {
    bool seen = false;
    for (const QString& taken : distinct) seen = seen || LocalPaths::same(taken, folder);
    if (!seen) distinct << folder;
  }
  QStringList folders;
  for (const QString& folder : distinct) {
    bool inside = false;
    for (const QString& other : distinct) inside = inside || strictlyInside(other, folder);
    if (!inside) folders << folder;
  }
  return folders;
}

void RepositoryModel::startWatches() {
  if (!watcher_) return;
  const int generation = watchGeneration_;
  for (const QString& folder : watchedFolders(repository_)) {
    WatchOptions options;
    options.recursive = true;
    if (folder == repository_.path) {
      // Work in nested worktrees is theirs, not this folder's.
      options.exclude << repository_.path + QStringLiteral("/.claude/worktrees");
      if (snapshot_) {
        for (const GitWorktree& worktree : snapshot_->worktrees) {
          if (strictlyInside(repository_.path, worktree.path)) options.exclude << worktree.path;
        }
      }
    }
    std::unique_ptr<ChangeStream> stream = watcher_->changes(folder, options);
    connect(stream.get(), &ChangeStream::changed, this, [this, generation] { watchEvent(generation); });
    connect(stream.get(), &ChangeStream::failed, this,
            [this, generation](std::exception_ptr) { watchError(generation); });
    connect(stream.get(), &ChangeStream::ended, this, [this, generation] { watchError(generation); });
    ChangeStream* raw = stream.get();
    watches_.push_back(std::move(stream));
    try {
      raw->listen();
    } catch (const Failure&) {
      watchError(generation);
    }
  }
}

void RepositoryModel::cancelWatches() {
  auto watches = std::move(watches_);
  watches_.clear();
  for (auto& stream : watches) {
    stream->disconnect(this);
    stream->cancel();
  }
}

void RepositoryModel::watchEvent(int generation) {
  if (!active_ || disposed_ || generation != watchGeneration_) return;
  watchTicks_ += 1;
  if (!settleTimer_) {
    settleTimer_ = clock_.makeTimer(false, [this] {
      if (!disposed_) refresh();
    });
  }
  settleTimer_->start(kSettle);
}

void RepositoryModel::watchError(int generation) {
  if (!active_ || disposed_ || generation != watchGeneration_) return;
  watchFailed_ = true;
  schedulePoll();
}

bool RepositoryModel::hiddenNow() const { return hidden_ && hidden_->value(); }

void RepositoryModel::schedulePoll() {
  pollTimer_.reset();
  if (disposed_ || !active_ || !watch_ || hiddenNow()) return;
  pollTimer_ = clock_.makeTimer(true, [this] {
    if (!disposed_) poll();
  });
  pollTimer_->start(watchFailed_ ? kFastPoll : kSlowPoll);
}

void RepositoryModel::poll() {
  // A status of a large repository costs git seconds of CPU a minute: while every watch has been in
  // place since the last read began, none has ticked and git's own files kept their stamps, that
  // read's answer still stands.
  if (quietSinceLastRead()) {
    quietPolls_ += 1;
    return;
  }
  refresh(true);
}

bool RepositoryModel::watchesReady() const {
  if (watches_.empty()) return false;
  for (const auto& stream : watches_) {
    if (!stream->isReady()) return false;
  }
  return true;
}

bool RepositoryModel::quietSinceLastRead() const {
  if (!lastRead_ || !lastRead_->watchesReady || !snapshot_ || error_ || watchFailed_ || currentRead_ ||
      queuedRead_ || quietPolls_ >= kMostQuietPolls || (settleTimer_ && settleTimer_->isActive())) {
    return false;
  }
  return watchTicks_ == lastRead_->ticks && watchesReady() && gitInputStamp(repository_) == lastRead_->stamp;
}

void RepositoryModel::visibilityChanged() {
  if (disposed_) return;
  schedulePoll();
  if (active_ && !hiddenNow()) refresh();
}

QCoro::Task<void> RepositoryModel::operate(std::function<QCoro::Task<void>()> action) {
  QPointer<RepositoryModel> self(this);
  busy_ = true;
  emit changed();
  std::exception_ptr failure;
  try {
    if (queue_) co_await queue_->drain();
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    busy_ = false;
    if (!self->disposed_) {
      co_await refresh();
      if (self && !disposed_) emit changed();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void RepositoryModel::dispose() {
  if (disposed_) return;
  disposed_ = true;
  disconnect(hiddenChanges_);
  if (queue_) queue_->close();
  pollTimer_.reset();
  settleTimer_.reset();
  disconnect(serviceChanges_);
  cancelWatches();
}

void RepositoryModel::clearError() {
  if (!error_) return;
  error_.reset();
  emit changed();
}

ChangeQueue& RepositoryModel::queue() {
  if (!queue_) {
    ChangeQueue::Callbacks callbacks;
    callbacks.runStep = [this](ChangeQueueAction action, QList<GitChange> changes) -> QCoro::Task<void> {
      if (action == ChangeQueueAction::stage) return stageChanges(service_, repository_, std::move(changes));
      return unstageChanges(service_, repository_, std::move(changes));
    };
    callbacks.readGeneration = [this] { return readCount_; };
    callbacks.changed = [this] {
      if (!disposed_) emit changed();
    };
    callbacks.refresh = [this] { refresh(); };
    queue_ = makeQueue_(std::move(callbacks));
  }
  return *queue_;
}

void RepositoryModel::project() {
  const int version = queue_ ? queue_->version() : 0;
  if (projection_ && projection_->snapshot == snapshot_ && projection_->queueVersion == version) return;
  Projection next;
  next.snapshot = snapshot_;
  next.queueVersion = version;
  if (snapshot_) {
    if (queue_) {
      ChangeProjection projected = queue_->project(snapshot_->changes, snapshot_->head);
      next.changes = std::move(projected.changes);
      next.pending = std::move(projected.pending);
    } else {
      next.changes = snapshot_->changes;
    }
  }
  projection_ = std::move(next);
}

std::optional<QList<GitChange>> RepositoryModel::changes() {
  project();
  return projection_->changes;
}

QSet<QString> RepositoryModel::pendingChanges() {
  project();
  return projection_->pending;
}

QList<GitChange> RepositoryModel::resolvedChanges() {
  const std::optional<QList<GitChange>> projected = changes();
  if (!stop_ || !projected || stop_->conflicts.isEmpty()) return {};
  QSet<QString> conflicted;
  for (const GitChange& change : *projected) {
    if (change.scope == ChangeScope::conflict) conflicted.insert(change.path);
  }
  QList<GitChange> resolved;
  for (const QString& path : stop_->conflicts) {
    if (conflicted.contains(path)) continue;
    GitChange change;
    change.path = path;
    change.scope = ChangeScope::resolved;
    change.status = QStringLiteral("M");
    change.beforeRef = QStringLiteral("HEAD");
    resolved << change;
  }
  return resolved;
}

}  // namespace vexa
