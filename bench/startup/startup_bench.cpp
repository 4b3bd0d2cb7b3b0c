// Median time from process start to the first window shown, for the application opening a fresh
// git repository and for a minimal Qt program showing an empty window; prints their ratio.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 7;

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
  return 0;
}
