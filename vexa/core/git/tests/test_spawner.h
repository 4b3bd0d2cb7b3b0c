#pragma once

#include <QCoroTask>
#include <functional>
#include <vector>

#include "vexa/core/platform/direct_process_spawner.h"

namespace vexa::testing {

// A spawner for the git tests: records every call, and either answers from `canned` or runs the
// program for real.
class TestSpawner : public ProcessSpawner {
 public:
  struct Call {
    QString executable;
    QStringList arguments;
    SpawnOptions options;
  };
  std::vector<Call> calls;
  // When set, answers each call without starting anything (it may throw).
  std::function<SpawnResult(const Call&)> canned;

  QCoro::Task<SpawnResult> run(QString executable, QStringList arguments, SpawnOptions options) override {
    calls.push_back({executable, arguments, options});
    if (canned) co_return canned(calls.back());
    co_return co_await real_.run(std::move(executable), std::move(arguments), std::move(options));
  }

  OneShot<> close() override { return real_.close(); }

 private:
  DirectProcessSpawner real_;
};

}  // namespace vexa::testing
