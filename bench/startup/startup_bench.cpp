// Median time from process start to the first window shown, for the application opening a fresh
// git repository and for a minimal Qt program showing an empty window; prints their ratio. Then the
// application on a generated repository of 50,000 files (20% of them changed), against the empty
// window plus one `git status` of that repository as the application asks for it.
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <chrono>
#include <vector>

#include "bench/generated_repository/generated_repository.h"

extern char** environ;

namespace {

constexpr int kRuns = 7;
constexpr int kLargeFiles = 50'000;

// Milliseconds until the program printed "shown"; negative when it did not.
double timeToWindow(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForStarted(30000)) return -1;
  QByteArray output;
  while (!output.contains("shown")) {
    if (!process.waitForReadyRead(60000)) break;
    output += process.readAllStandardOutput();
  }
  const double elapsed = double(timer.nsecsElapsed()) / 1e6;
  process.waitForFinished(30000);
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
  }
  if (!output.contains("shown")) {
    std::fprintf(stderr, "%s did not show a window: %s\n", qPrintable(program),
                 process.readAllStandardError().constData());
    return -1;
  }
  return elapsed;
}

// Milliseconds of one `git status` in the folder, with the runner's command line and environment.
double gitStatus(const QString& folder, const QProcessEnvironment& environment) {
  QByteArrayList storage;
  for (const QString& entry : environment.toStringList()) storage << entry.toLocal8Bit();
  for (const char* entry : {"GIT_TERMINAL_PROMPT=0", "GCM_INTERACTIVE=Never", "GIT_OPTIONAL_LOCKS=0", "LC_ALL=C",
                            "GIT_NO_LAZY_FETCH=1"}) {
    storage << QByteArray(entry);
  }
  std::vector<char*> variables;
  for (QByteArray& entry : storage) variables.push_back(entry.data());
  variables.push_back(nullptr);
  const QByteArray script = "cd '" + folder.toUtf8() +
                            "' && exec git --no-pager --literal-pathspecs status --porcelain=v2 --branch -z "
                            "--untracked-files=all >/dev/null";
  char shell[] = "sh";
  char dashC[] = "-c";
  char* argv[] = {shell, dashC, const_cast<char*>(script.constData()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "sh", nullptr, nullptr, argv, variables.data()) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QString folder = QCoreApplication::applicationDirPath();
  QTemporaryDir root;
  const QString repository = root.filePath(QStringLiteral("repository"));
  QDir().mkpath(repository);
  if (QProcess::execute(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q"), repository}) != 0) {
    std::fputs("git init failed\n", stderr);
    return 1;
  }

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/data")));
  environment.insert(QStringLiteral("VEXA_SETTINGS"), root.filePath(QStringLiteral("settings/settings.secure")));
  QDir().mkpath(root.filePath(QStringLiteral("home")));

  std::vector<double> app;
  std::vector<double> baseline;
  // One run of each first, unmeasured, so both start with warm file caches.
  timeToWindow(folder + QStringLiteral("/startup_baseline_window"), {}, environment);
  timeToWindow(folder + QStringLiteral("/startup_app_window"), {repository}, environment);
  for (int i = 0; i < kRuns; ++i) {
    const double base = timeToWindow(folder + QStringLiteral("/startup_baseline_window"), {}, environment);
    const double full = timeToWindow(folder + QStringLiteral("/startup_app_window"), {repository}, environment);
    if (base < 0 || full < 0) return 1;
    baseline.push_back(base);
    app.push_back(full);
  }
  const double a = median(app);
  const double b = median(baseline);
  std::printf("startup: first window %.1f ms, empty Qt window %.1f ms\n", a, b);
  std::printf("startup: ratio %.2f\n", a / b);
  std::fflush(stdout);

  // The same on a large repository.
  QString large;
  try {
    vexa::bench::useBenchGitEnvironment();
    large = vexa::bench::generatedRepository(kLargeFiles);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup: %s\n", error.what());
    return 1;
  }
  const QProcessEnvironment gitEnvironment = vexa::bench::benchGitEnvironment();
  for (const QString& name : gitEnvironment.keys()) environment.insert(name, gitEnvironment.value(name));
  for (const QString& name : environment.keys()) {
    if (name.startsWith(QLatin1String("GIT_")) && !gitEnvironment.contains(name)) environment.remove(name);
  }
  std::vector<double> largeApp;
  std::vector<double> largeBaseline;
  timeToWindow(folder + QStringLiteral("/startup_app_window"), {large}, environment);
  gitStatus(large, environment);
  for (int i = 0; i < kRuns; ++i) {
    const double base = timeToWindow(folder + QStringLiteral("/startup_baseline_window"), {}, environment);
    const double status = gitStatus(large, environment);
    const double full = timeToWindow(folder + QStringLiteral("/startup_app_window"), {large}, environment);
    if (base < 0 || status < 0 || full < 0) return 1;
    largeBaseline.push_back(base + status);
    largeApp.push_back(full);
  }
  const double la = median(largeApp);
  const double lb = median(largeBaseline);
  std::printf("startup %d files: first window %.1f ms, empty Qt window plus one git status %.1f ms\n", kLargeFiles,
              la, lb);
  std::printf("startup %d files: ratio %.2f\n", kLargeFiles, la / lb);
  return 0;
}
