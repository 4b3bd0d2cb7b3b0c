#include "vexa/core/platform/isolate_process_spawner.h"

#include <QCoroTask>
#include <QPointer>
#include <QThread>

#include "vexa/core/platform/process_worker.h"

namespace vexa {

namespace {
const char* const kWorkerName = "vexa processes";
}

IsolateProcessSpawner::IsolateProcessSpawner(Clock& clock, Millis closeBound, QObject* parent)
    : QObject(parent), clock_(clock), closeBound_(closeBound) {
  qRegisterMetaType<SpawnRequest>();
  qRegisterMetaType<SpawnResult>();
  qRegisterMetaType<std::exception_ptr>();
}

IsolateProcessSpawner::~IsolateProcessSpawner() {
  for (QThread* thread : {std::exchange(worker_, nullptr), std::exchange(endingWorker_, nullptr)}) {
    if (!thread) continue;
    thread->disconnect(this);
    thread->quit();
    thread->wait();
    delete thread;
  }
  failOpenRuns(QStringLiteral("The process worker was closed before the command finished."));
  if (closing_) closing_->complete();
}

QCoro::Task<SpawnResult> IsolateProcessSpawner::run(QString executable, QStringList arguments,
                                                    SpawnOptions options) {
  if (closing_) throw StateError(QStringLiteral("The process spawner is closed."));
  const int id = nextId_++;
  OneShot<SpawnResult> pending;
  open_.insert(id, pending);
  if (options.errorOutput) errorCallbacks_.insert(id, std::move(options.errorOutput));
  if (!worker_) startWorker();
  // Only the flag crosses: the callback itself stays on this thread. (Requests and lambdas are
  // bound to locals: g++ 12 mishandles capturing temporaries in coroutines.)
  const SpawnRequest request =
      makeSpawnRequest(id, std::move(executable), std::move(arguments), options);
  emit requested(request);
  if (options.stop) {
    auto sendStop = [self = QPointer<IsolateProcessSpawner>(this), id] {
      if (self && self->open_.contains(id)) emit self->stopRequested(id);
    };
    options.stop->then(std::move(sendStop));
  }
  co_return co_await pending;
}

void IsolateProcessSpawner::startWorker() {
  auto* thread = new QThread(this);
  thread->setObjectName(QString::fromLatin1(kWorkerName));
  auto* worker = new ProcessWorker;
  worker->moveToThread(thread);
  // Requests queue up in the worker's thread until its loop runs, in the order they were sent.
  connect(this, &IsolateProcessSpawner::requested, worker, &ProcessWorker::serve);
  connect(this, &IsolateProcessSpawner::stopRequested, worker, &ProcessWorker::stop);
  connect(worker, &ProcessWorker::errorChunk, this, &IsolateProcessSpawner::onErrorChunk);
  connect(worker, &ProcessWorker::replied, this, &IsolateProcessSpawner::onReply);
  connect(worker, &ProcessWorker::failed, this, &IsolateProcessSpawner::onFailure);
  connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  connect(
      thread, &QThread::finished, this, [this, thread] { onWorkerEnded(thread); },
      Qt::QueuedConnection);
  worker_ = thread;
  thread->start();
}

void IsolateProcessSpawner::onErrorChunk(int id, const QByteArray& chunk) {
  auto it = errorCallbacks_.constFind(id);
  if (it == errorCallbacks_.cend()) return;
  auto callback = *it;  // the callback may end the run's entries
  callback(chunk);
}

void IsolateProcessSpawner::onReply(int id, const SpawnResult& result) {
  errorCallbacks_.remove(id);
  auto pending = open_.take(id);
  pending.complete(result);  // a run already failed (lost, closed) ignores it
  closeIfIdle();
}

void IsolateProcessSpawner::onFailure(int id, const std::exception_ptr& error) {
  errorCallbacks_.remove(id);
  auto pending = open_.take(id);
  pending.fail(error);
  closeIfIdle();
}

void IsolateProcessSpawner::onWorkerEnded(QThread* thread) {
  thread->wait();
  delete thread;
  if (thread == endingWorker_) {
    endingWorker_ = nullptr;
    closing_->complete();
    return;
  }
  if (thread != worker_) return;
  worker_ = nullptr;
  failOpenRuns(QStringLiteral("The process worker stopped before the command finished."));
  closeIfIdle();
}

void IsolateProcessSpawner::failOpenRuns(const QString& message) {
  auto open = std::exchange(open_, {});
  errorCallbacks_.clear();
  for (auto& pending : open) pending.fail(ProcessSpawnerLost(message));
}

OneShot<> IsolateProcessSpawner::close() {
  if (closing_) return *closing_;
  closing_.emplace();
  const OneShot<> closing = *closing_;
  if (open_.isEmpty()) {
    closeNow();
  } else {
    closeTimer_ = clock_.makeTimer(false, [this] { closeNow(); });
    closeTimer_->start(closeBound_);
  }
  return closing;
}

void IsolateProcessSpawner::closeIfIdle() {
  if (closing_ && !closeStarted_ && open_.isEmpty()) closeNow();
}

void IsolateProcessSpawner::closeNow() {
  if (closeStarted_) return;
  closeStarted_ = true;
  if (closeTimer_) closeTimer_->stop();
  QThread* thread = std::exchange(worker_, nullptr);
  failOpenRuns(QStringLiteral("The process worker was closed before the command finished."));
  if (!thread) {
    closing_->complete();
    return;
  }
  endingWorker_ = thread;
  thread->quit();
}

}  // namespace vexa
