// A repository snapshot as the application reads it (GitService on the worker-backed spawner)
// against its own git reads run concurrently from a shell with & and wait, on generated
// repositories of 25,000, 50,000 and 100,000 tracked files with 20% of them changed. What the
// snapshot adds to git's reads (rename pairing, hashing, parsing) is not in the baseline.
// "first" is a new service's first read (nothing cached; the baseline includes the history read),
// "poll" a later read of the same service (the history is cached, so the baseline has no log).
// Prints "snapshot: ratio R" per size and read, and the time ratio of 100,000 to 50,000 files.
// Sizes can be given on the command line. Never fails on a slow figure.
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/generated_repository/generated_repository.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/isolate_process_spawner.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5;

// One git run as the service asked for it.
struct Recorded {
  QStringList arguments;
  QMap<QString, QString> environment;
  QStringList removeEnvironment;
};

// The application's spawner, noting every run so the baseline can repeat exactly those reads.
class RecordingSpawner : public vexa::ProcessSpawner {
 public:
  explicit RecordingSpawner(std::shared_ptr<vexa::ProcessSpawner> inner) : inner_(std::move(inner)) {}
  QCoro::Task<vexa::SpawnResult> run(QString executable, QStringList arguments,
                                     vexa::SpawnOptions options) override {
    if (recording) runs.push_back({arguments, options.environment, options.removeEnvironment});
    return inner_->run(std::move(executable), std::move(arguments), std::move(options));
  }
  vexa::OneShot<> close() override { return inner_->close(); }

  bool recording = false;
  std::vector<Recorded> runs;

 private:
  std::shared_ptr<vexa::ProcessSpawner> inner_;
};

QByteArray quoted(const QString& text) {
  QByteArray bytes = text.toUtf8();
  bytes.replace('\'', "'\\''");
  return '\'' + bytes + '\'';
}

// The subcommand after git's own options ("--no-pager", "-c x=y" ...).
QString subcommandOf(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("-c")) {
      ++i;
      continue;
    }
    if (!arguments[i].startsWith(u'-')) return arguments[i];
  }
  return {};
}

// The snapshot's own reads as one shell script: each in the background, then wait.
struct ShellReads {
  QByteArray script;
  std::vector<QByteArray> environment;
};

ShellReads shellReads(const std::vector<Recorded>& runs, bool withLog) {
  ShellReads reads;
  const QStringList wanted{QStringLiteral("status"), QStringLiteral("for-each-ref"), QStringLiteral("worktree"),
                           QStringLiteral("config"), QStringLiteral("log")};
  const Recorded* first = nullptr;
  for (const Recorded& run : runs) {
    const QString command = subcommandOf(run.arguments);
    if (!wanted.contains(command) || (command == QLatin1String("log") && !withLog)) continue;
    if (!first) first = &run;
    reads.script += "git";
    for (const QString& argument : run.arguments) reads.script += ' ' + quoted(argument);
    reads.script += " >/dev/null 2>&1 &\n";
  }
  reads.script += "wait\n";
  // The runner's environment: the inherited one without the scrubbed names, its entries on top.
  if (first) {
    for (char** entry = environ; *entry; ++entry) {
      const QByteArray text(*entry);
      const QString name = QString::fromUtf8(text.left(text.indexOf('=')));
      if (first->removeEnvironment.contains(name) || first->environment.contains(name)) continue;
      reads.environment.push_back(text);
    }
    for (auto it = first->environment.cbegin(); it != first->environment.cend(); ++it) {
      reads.environment.push_back(it.key().toUtf8() + '=' + it.value().toUtf8());
    }
  }
  return reads;
}

// Milliseconds of one run of the script in the folder; negative when it failed.
double runShell(const ShellReads& reads, const QString& folder) {
  const QByteArray script = "cd " + quoted(folder) + " || exit 1\n" + reads.script;
  std::vector<char*> environment;
  for (const QByteArray& entry : reads.environment) environment.push_back(const_cast<char*>(entry.constData()));
  environment.push_back(nullptr);
  char shell[] = "sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, const_cast<char*>(script.constData()), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environment.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double timedSnapshot(vexa::GitService& service, const vexa::GitRepository& repository) {
  const auto start = Clock::now();
  const vexa::GitSnapshot snapshot = QCoro::waitFor(service.snapshot(repository));
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return snapshot.changes.isEmpty() ? -1 : elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  double first = 0;
  double firstBaseline = 0;
  double poll = 0;
  double pollBaseline = 0;
};

Figures measure(int files, const std::shared_ptr<vexa::ProcessSpawner>& processes) {
  const QString path = vexa::bench::generatedRepository(files);
  auto recorder = std::make_shared<RecordingSpawner>(processes);
  vexa::GitRepository repository;
  {
    vexa::GitService opener(recorder);
    repository = QCoro::waitFor(opener.open(path));
  }
  // Warm the file caches and note the reads of a first snapshot.
  {
    vexa::GitService service(recorder);
    recorder->recording = true;
    timedSnapshot(service, repository);
    recorder->recording = false;
    timedSnapshot(service, repository);
  }
  const ShellReads firstReads = shellReads(recorder->runs, true);
  const ShellReads pollReads = shellReads(recorder->runs, false);
  runShell(firstReads, path);

  // Rounds interleave both sides so that a busy machine weighs on them alike.
  std::vector<double> first, firstBase, poll, pollBase;
  for (int round = 0; round < kRounds; ++round) {
    vexa::GitService service(recorder);
    first.push_back(timedSnapshot(service, repository));
    firstBase.push_back(runShell(firstReads, path));
    poll.push_back(timedSnapshot(service, repository));
    pollBase.push_back(runShell(pollReads, path));
  }
  for (const auto* list : {&first, &firstBase, &poll, &pollBase}) {
    if (std::any_of(list->begin(), list->end(), [](double v) { return v < 0; })) {
      std::fprintf(stderr, "a read failed at %d files\n", files);
      return {};
    }
  }
  return {median(first), median(firstBase), median(poll), median(pollBase)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  vexa::bench::useBenchGitEnvironment();
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(QByteArray(argv[i]).toInt());
  if (sizes.empty()) sizes = {25'000, 50'000, 100'000};

  auto processes = std::make_shared<vexa::IsolateProcessSpawner>();
  std::vector<std::pair<int, Figures>> results;
  try {
    for (int files : sizes) {
      const Figures f = measure(files, processes);
      if (f.first <= 0) continue;
      std::printf("snapshot %d files, first read: %.0f ms, its reads from a shell %.0f ms\n", files, f.first,
                  f.firstBaseline);
      std::printf("snapshot %d files, poll: %.0f ms, its reads from a shell %.0f ms\n", files, f.poll,
                  f.pollBaseline);
      std::printf("snapshot %d first: ratio %.2f\n", files, f.first / f.firstBaseline);
      std::printf("snapshot %d poll: ratio %.2f\n", files, f.poll / f.pollBaseline);
      std::fflush(stdout);
      results.emplace_back(files, f);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snapshot: %s\n", error.what());
  }
  const Figures* fifty = nullptr;
  const Figures* hundred = nullptr;
  for (const auto& [files, f] : results) {
    if (files == 50'000) fifty = &f;
    if (files == 100'000) hundred = &f;
  }
  if (fifty && hundred) {
    std::printf("snapshot 100000/50000 first: size ratio %.2f\n", hundred->first / fifty->first);
    std::printf("snapshot 100000/50000 poll: size ratio %.2f\n", hundred->poll / fifty->poll);
  }
  auto closing = processes->close();
  while (!closing.isCompleted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return 0;
}
