#pragma once

#include "vexa/core/platform/process_spawner.h"

namespace vexa {

// Runs children on the calling thread's event loop: for services built without a spawner and
// for programs without a process worker. Its timers come from the given clock.
class DirectProcessSpawner : public ProcessSpawner {
 public:
  explicit DirectProcessSpawner(Clock& clock = systemClock()) : clock_(clock) {
    closed_.complete();
  }

  QCoro::Task<SpawnResult> run(QString executable, QStringList arguments,
                               SpawnOptions options = {}) override;
  // Holds nothing to close.
  OneShot<> close() override;

 private:
  Clock& clock_;
  OneShot<> closed_;
};

}  // namespace vexa
