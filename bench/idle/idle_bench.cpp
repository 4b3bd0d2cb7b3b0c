// What an open repository that nobody changes costs: a repository model (folder watches and the
// poll, as the application opens a repository) on a generated repository of 50,000 files with 20%
// of them changed. Measures the git CPU time (children's user and system time) over one whole
// cycle of polls after the first read (the quiet polls and the one that reads anyway: a minute at
// the slow poll), scaled to one minute, and prints it with the CPU of the same reads (status,
// refs, worktrees, configuration) run from a shell once per poll interval: "idle: ratio R". The
// file count can be given on the command line. Never fails on a slow figure.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/generated_repository/generated_repository.h"
#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/isolate_file_watcher.h"
#include "vexa/core/platform/isolate_process_spawner.h"

extern char** environ;

namespace {

// Quiet polls keep the last read; every cycle ends with one that reads.
constexpr int kPollsMeasured = vexa::RepositoryModel::kMostQuietPolls + 1;

double childrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double selfCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the events until the condition holds or the limit passed.
// Sleeps in the event loop between looks, so the waiting costs no CPU of its own.
template <typename Condition>
bool waitUntil(Condition condition, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  QTimer tick;
  tick.start(50);
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The CPU seconds of one shell run of the poll's four reads, as the runner starts them.
double shellReadsCpu(const QString& folder) {
  const QByteArray prefix = "git --no-pager --literal-pathspecs ";
  const QByteArray script =
      "cd '" + folder.toUtf8() + "' || exit 1\n" + prefix +
      "status --porcelain=v2 --branch -z --untracked-files=all >/dev/null &\n" + prefix +
      "for-each-ref '--format=%(refname)%00%(HEAD)%00%(objectname)%00%(*objectname)%00%(symref)%00"
      "%(upstream)%00%(upstream:track)%00' refs/heads refs/remotes refs/tags >/dev/null &\n" +
      prefix + "worktree list --porcelain -z >/dev/null &\n" + prefix +
      "config --null --get-regexp '^remote\\..*\\.fetch$' >/dev/null &\nwait\n";
  QByteArray environment[] = {"GIT_TERMINAL_PROMPT=0", "GCM_INTERACTIVE=Never", "GIT_OPTIONAL_LOCKS=0",
                              "LC_ALL=C", "GIT_NO_LAZY_FETCH=1"};
  std::vector<char*> variables;
  for (char** entry = environ; *entry; ++entry) variables.push_back(*entry);
  for (QByteArray& entry : environment) variables.push_back(entry.data());
  variables.push_back(nullptr);
  char shell[] = "sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, const_cast<char*>(script.constData()), nullptr};
  const double before = childrenCpuSeconds();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "sh", nullptr, nullptr, argv, variables.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return childrenCpuSeconds() - before;
}

// The application's spawner, counting the runs still open.
class CountingSpawner : public vexa::ProcessSpawner {
 public:
  explicit CountingSpawner(std::shared_ptr<vexa::ProcessSpawner> inner) : inner_(std::move(inner)) {}
  QCoro::Task<vexa::SpawnResult> run(QString executable, QStringList arguments,
                                     vexa::SpawnOptions options) override {
    open += 1;
    struct Done {
      int& open;
      ~Done() { open -= 1; }
    } done{open};
    co_return co_await inner_->run(std::move(executable), std::move(arguments), std::move(options));
  }
  vexa::OneShot<> close() override { return inner_->close(); }
  int open = 0;

 private:
  std::shared_ptr<vexa::ProcessSpawner> inner_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vexa::bench::useBenchGitEnvironment();
  const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 50'000;
  QString path;
  try {
    path = vexa::bench::generatedRepository(files);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "idle: %s\n", error.what());
    return 1;
  }

  auto processes = std::make_shared<vexa::IsolateProcessSpawner>();
  auto counting = std::make_shared<CountingSpawner>(processes);
  auto watcher = std::make_shared<vexa::IsolateFileWatcher>();
  vexa::GitService service(counting);
  service.setWatcher(watcher);
  const vexa::GitRepository repository = QCoro::waitFor(service.open(path));

  double appCpuPerMinute = -1;
  int reads = 0;
  double seconds = 0;
  double uiCpu = 0;
  {
    vexa::RepositoryModel model(service, repository);
    model.refresh();
    if (!waitUntil([&] { return model.snapshot() != nullptr || model.error(); }, 300'000) || model.error()) {
      std::fprintf(stderr, "idle: the first read failed: %s\n", qPrintable(model.error().value_or(QString())));
      return 1;
    }
    // From the end of the first read over a whole cycle of polls, with whatever else ran meanwhile;
    // then until the runs that the cycle's last poll started have ended.
    const int first = service.snapshotCount();
    const double cpuBefore = childrenCpuSeconds();
    const double selfBefore = selfCpuSeconds();
    const int window = kPollsMeasured * int(vexa::RepositoryModel::kSlowPoll.count());
    QElapsedTimer timer;
    timer.start();
    waitUntil([] { return false; }, window + 500);
    const bool done = waitUntil([&] { return counting->open == 0 && model.readCount() > 0; }, 120'000);
    seconds = double(timer.elapsed()) / 1000.0;
    reads = service.snapshotCount() - first;
    if (done) appCpuPerMinute = (childrenCpuSeconds() - cpuBefore) / (window / 1000.0) * 60.0;
    uiCpu = (selfCpuSeconds() - selfBefore) / (window / 1000.0) * 60.0;
  }

  // The same four reads once per poll interval, from a shell.
  shellReadsCpu(path);
  double shellCpu = 0;
  for (int i = 0; i < 3; ++i) shellCpu += shellReadsCpu(path);
  shellCpu /= 3;
  const double shellPerMinute = shellCpu * 60'000.0 / double(vexa::RepositoryModel::kSlowPoll.count());

  auto closingWatches = watcher->close();
  auto closing = processes->close();
  waitUntil([&] { return closing.isCompleted() && closingWatches.isCompleted(); }, 20'000);

  if (appCpuPerMinute < 0) {
    std::printf("idle: unavailable\n");
    return 0;
  }
  std::printf("idle %d files: git CPU %.2f s a minute (%d reads in %d polls over %.1f s; the application's own "
              "CPU %.2f s a minute), the poll's reads from a shell every %lld s %.2f s a minute\n",
              files, appCpuPerMinute, reads, kPollsMeasured, seconds, uiCpu,
              static_cast<long long>(vexa::RepositoryModel::kSlowPoll.count() / 1000), shellPerMinute);
  std::printf("idle: ratio %.2f\n", appCpuPerMinute / shellPerMinute);
  return 0;
}
