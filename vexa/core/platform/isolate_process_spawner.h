#pragma once

#include <QHash>
#include <QObject>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/platform/process_spawner.h"
#include "vexa/core/platform/spawn_request.h"

class QThread;

namespace vexa {

// Runs every child on one worker thread, "vexa processes", started on the first run (and again
// after it was lost). The calling (UI) thread only sends requests and receives replies, error
// chunks and failures, all matched by request id.
class IsolateProcessSpawner : public QObject, public ProcessSpawner {
  Q_OBJECT
 public:
  // `clock` times the close's wait for open runs, at most `closeBound`. The worker's own timers
  // (time-outs, the bound on the output streams) always use the system clock of its thread.
  explicit IsolateProcessSpawner(Clock& clock = systemClock(),
                                 Millis closeBound = std::chrono::seconds(10),
                                 QObject* parent = nullptr);
  ~IsolateProcessSpawner() override;

  QCoro::Task<SpawnResult> run(QString executable, QStringList arguments,
                               SpawnOptions options = {}) override;
  // Waits for the open runs (at most the close bound), fails those still open, and ends the
  // worker. Their children get no stop.
  OneShot<> close() override;

 signals:
  void requested(const vexa::SpawnRequest& request);
  void stopRequested(int id);

 private:
  void startWorker();
  void onErrorChunk(int id, const QByteArray& chunk);
  void onReply(int id, const SpawnResult& result);
  void onFailure(int id, const std::exception_ptr& error);
  void onWorkerEnded(QThread* thread);
  void failOpenRuns(const QString& message);
  void closeIfIdle();
  void closeNow();

  Clock& clock_;
  Millis closeBound_;
  QThread* worker_ = nullptr;
  QThread* endingWorker_ = nullptr;  // the worker that close ended, until its thread finished
  QHash<int, OneShot<SpawnResult>> open_;
  QHash<int, std::function<void(const QByteArray&)>> errorCallbacks_;
  int nextId_ = 0;
  std::optional<OneShot<>> closing_;
  std::unique_ptr<ClockTimer> closeTimer_;
  bool closeStarted_ = false;
};

}  // namespace vexa
