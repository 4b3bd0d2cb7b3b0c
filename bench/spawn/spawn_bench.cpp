// Prints the worker-backed spawner's cost per run of `true` as a ratio to the same work done by
// plain means on the calling thread, measured in the same run: posix_spawn in a new session with
// standard input from /dev/null, standard output and error as pipes read to their end, other
// descriptors closed, then waitpid. "spawn: ratio R". Never fails.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include "vexa/core/platform/isolate_process_spawner.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 100;
constexpr int kRounds = 9;

// One run of `true` with pipes, read to the end; false when it could not start.
bool plainRun() {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  char name[] = "true";
  char* argv[] = {name, nullptr};
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, name, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  if (error == 0) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
      if (::poll(fds, 2, -1) < 0) break;
      for (pollfd& fd : fds) {
        if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP))) continue;
        if (::read(fd.fd, buffer, sizeof buffer) <= 0) {
          fd.fd = -1;
          open -= 1;
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  ::close(err[0]);
  return error == 0;
}

double plainRuns() {
  const auto start = Clock::now();
  for (int i = 0; i < kRuns; ++i) {
    if (!plainRun()) return 0;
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
  std::vector<double> plainTimes;
  std::vector<double> spawnedTimes;
  for (int round = 0; round < kRounds; ++round) {
    const double plain = plainRuns();
    const double spawned = QCoro::waitFor(spawnerRuns(spawner));
    if (plain > 0 && spawned > 0) {
      ratios.push_back(spawned / plain);
      plainTimes.push_back(plain);
      spawnedTimes.push_back(spawned);
    }
  }
  auto closing = spawner.close();
  while (!closing.isCompleted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (ratios.empty()) {
    std::printf("spawn: ratio unavailable\n");
  } else {
    std::printf("spawn: %.0f us a run, posix_spawn with pipes read to the end %.0f us\n",
                median(spawnedTimes) / kRuns * 1e6, median(plainTimes) / kRuns * 1e6);
    std::printf("spawn: ratio %.2f\n", median(ratios));
  }
  return 0;
}
