#include "vexa/core/platform/process_worker.h"

#include "vexa/core/platform/child_run.h"

namespace vexa {

void ProcessWorker::serve(const SpawnRequest& request) {
  const int id = request.id;
  StopSignal stop;
  stops_.insert(id, stop);
  ChildRun::ErrorChunks errorChunks;
  if (request.streamErrors) {
    errorChunks = [this, id](const QByteArray& chunk) { emit errorChunk(id, chunk); };
  }
  try {
    // systemClock() makes its timers on the calling thread: this one.
    ChildRun::start(systemClock(), request, std::move(errorChunks), stop, this,
                    [this, id](SpawnResult result) {
                      stops_.remove(id);
                      emit replied(id, result);
                    });
  } catch (...) {
    stops_.remove(id);
    emit failed(id, std::current_exception());
  }
}

void ProcessWorker::stop(int id) {
  auto it = stops_.find(id);
  if (it == stops_.end() || it->isCompleted()) return;
  StopSignal stop = *it;  // completing may remove the entry
  stop.complete();
}

}  // namespace vexa
