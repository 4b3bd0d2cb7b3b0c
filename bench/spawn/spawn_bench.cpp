// Prints the worker-backed spawner's cost per run of `true` as a ratio to a plain fork, exec and
// waitpid loop measured in the same run: "spawn: ratio R". Never fails.
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vexa/core/platform/isolate_process_spawner.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 100;
constexpr int kRounds = 7;

double plainRuns() {
  const auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      char name[] = "true";
      char* argv[] = {name, nullptr};
      ::execvp(name, argv);
      ::_exit(127);
    }
    if (pid < 0) return 0;
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

QCoro::Task<double> spawnerRuns(vexa::ProcessSpawner& spawner) {
  const auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    try {
      co_await spawner.run(QStringLiteral("true"), {});
    } catch (...) {
      co_return 0.0;
    }
  }
  co_return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vexa::IsolateProcessSpawner spawner;
  QCoro::waitFor(spawnerRuns(spawner));  // starts the worker, warms both paths
  plainRuns();
  // Rounds alternate so that a busy machine weighs on both sides alike.
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    const double plain = plainRuns();
    const double spawned = QCoro::waitFor(spawnerRuns(spawner));
    if (plain > 0 && spawned > 0) ratios.push_back(spawned / plain);
  }
  auto closing = spawner.close();
  while (!closing.isCompleted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (ratios.empty()) {
    std::printf("spawn: ratio unavailable\n");
  } else {
    std::printf("spawn: ratio %.2f\n", median(ratios));
  }
  return 0;
}
