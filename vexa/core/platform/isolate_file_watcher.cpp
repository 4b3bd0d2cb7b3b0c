#include "vexa/core/platform/isolate_file_watcher.h"

#include <QThread>

#include "vexa/core/platform/file_watch_worker.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

IsolateFileWatcher::IsolateFileWatcher(Clock& clock, FolderEvents events, QObject* parent)
    : QObject(parent), clock_(clock), events_(std::move(events)) {}

IsolateFileWatcher::~IsolateFileWatcher() {
  closed_ = true;
  const auto streams = std::exchange(streams_, {});
  for (const auto& stream : streams) {
    if (stream) stream->close();
  }
  if (worker_) emit closeRequested();
  worker_.reset();
  disconnect(this, nullptr, nullptr, nullptr);
  for (auto it = exits_.begin(); it != exits_.end(); ++it) {
    QThread* thread = it.key();
    thread->disconnect(this);
    thread->quit();
    thread->wait();
    delete thread;
  }
  exits_.clear();
}

std::unique_ptr<ChangeStream> IsolateFileWatcher::changes(const QString& path, WatchOptions options) {
  checkThrottle(options.throttle);
  const int id = nextId_++;
  QPointer<IsolateFileWatcher> self(this);
  ChangeStream::Hooks hooks;
  hooks.onListen = [self, id, path, options](ChangeStream& stream) {
    if (!self || self->closed_) {
      stream.addError(std::make_exception_ptr(StateError(QStringLiteral("The file watcher is closed."))));
      stream.close();
      return;
    }
    self->streams_.insert(id, &stream);
    if (!self->worker_) self->startWorker();
    emit self->watchRequested(id, path, options.recursive, options.suffix.has_value(),
                              options.suffix.value_or(QString()), options.exclude,
                              std::chrono::duration_cast<Micros>(options.throttle).count());
  };
  hooks.onCancel = [self, id] {
    if (!self || !self->streams_.remove(id)) return;
    if (self->worker_) emit self->stopRequested(id);
  };
  return std::make_unique<ChangeStream>(std::move(hooks));
}

void IsolateFileWatcher::startWorker() {
  auto* thread = new QThread(this);
  thread->setObjectName(QString::fromLatin1(kWorkerName));
  auto* worker = new FileWatchWorker(events_);
  worker->moveToThread(thread);
  QList<QMetaObject::Connection> requests{
      connect(this, &IsolateFileWatcher::watchRequested, worker, &FileWatchWorker::watch),
      connect(this, &IsolateFileWatcher::stopRequested, worker, &FileWatchWorker::stop),
      connect(this, &IsolateFileWatcher::closeRequested, worker, &FileWatchWorker::closeAll)};
  QList<QMetaObject::Connection> replies{
      connect(worker, &FileWatchWorker::changed, this, &IsolateFileWatcher::onChanged),
      connect(worker, &FileWatchWorker::ready, this, &IsolateFileWatcher::onReady),
      connect(worker, &FileWatchWorker::ended, this, &IsolateFileWatcher::onEnded),
      connect(worker, &FileWatchWorker::failed, this, &IsolateFileWatcher::onFailed)};
  // The worker and its watches are released on their own thread as it ends.
  connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  connect(thread, &QThread::finished, this, [this, thread] { workerFinished(thread); }, Qt::QueuedConnection);
  exits_.insert(thread, OneShot<>());
  worker_ = Running{thread, requests, replies};
  thread->start();
}

void IsolateFileWatcher::onChanged(int id) {
  if (auto stream = streams_.value(id)) stream->add();
}

void IsolateFileWatcher::onReady(int id) {
  if (auto stream = streams_.value(id)) stream->setReady();
}

void IsolateFileWatcher::onEnded(int id) {
  if (auto stream = streams_.take(id)) stream->close();
}

void IsolateFileWatcher::onFailed(int id, const QString& message, const QString& path, int osError) {
  auto stream = streams_.take(id);
  if (!stream) return;
  stream->addError(std::make_exception_ptr(FileSystemError(message, path, osError)));
  if (stream) stream->close();
}

void IsolateFileWatcher::workerFinished(QThread* thread) {
  const bool current = worker_ && worker_->thread == thread;
  if (current) {
    // Ended without being asked to: its watches are lost.
    for (const auto& request : worker_->requests) disconnect(request);
    worker_.reset();
    lost();
  }
  release(thread);
}

void IsolateFileWatcher::release(QThread* thread) {
  auto exit = exits_.take(thread);
  thread->wait();
  thread->deleteLater();
  exit.complete();
}

void IsolateFileWatcher::lost() {
  const auto streams = std::exchange(streams_, {});
  for (const auto& stream : streams) {
    if (!stream) continue;
    stream->addError(std::make_exception_ptr(FileSystemError(QStringLiteral("The file watch worker stopped."), {})));
    if (stream) stream->close();
  }
}

OneShot<> IsolateFileWatcher::close() {
  if (closing_) return *closing_;
  closing_ = OneShot<>();
  OneShot<> done = *closing_;
  closed_ = true;
  const auto streams = std::exchange(streams_, {});
  for (const auto& stream : streams) {
    if (stream) stream->close();
  }
  if (!worker_) {
    done.complete();
    return done;
  }
  const Running running = *std::exchange(worker_, std::nullopt);
  emit closeRequested();
  for (const auto& request : running.requests) disconnect(request);
  // Whichever comes first: the worker's end, or the bound, after which it is no longer listened to.
  closeBound_ = clock_.makeTimer(false, [replies = running.replies, done]() mutable {
    for (const auto& reply : replies) QObject::disconnect(reply);
    done.complete();
  });
  closeBound_->start(kCloseBound);
  QPointer<IsolateFileWatcher> self(this);
  exits_.value(running.thread).then([self, done]() mutable {
    if (self && self->closeBound_) self->closeBound_->stop();
    done.complete();
  });
  return done;
}

}  // namespace vexa
