// Prints the time of a turn snapshot of 20,000 untracked and 200 modified files as a ratio to
// `git add -A && git write-tree` into a throw-away copy of the index, measured in the same run:
// "turn_snapshot: ratio R". Never fails.
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vexa/core/agents/turns/turn_snapshots.h"
#include "vexa/core/git/git_service.h"

namespace {

using Steady = std::chrono::steady_clock;

void git(const QString& folder, const QStringList& arguments, const QProcessEnvironment& environment = {}) {
  QProcess process;
  if (!environment.isEmpty()) process.setProcessEnvironment(environment);
  process.start(QStringLiteral("git"), QStringList{QStringLiteral("-C"), folder} + arguments);
  process.waitForFinished(-1);
  if (process.exitCode() != 0) std::fprintf(stderr, "git failed: %s\n", process.readAllStandardError().constData());
}

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

double baseline(const QString& repo, const QString& scratch) {
  const QString index = scratch + QStringLiteral("/index");
  QFile::remove(index);
  const auto start = Steady::now();
  QFile::copy(repo + QStringLiteral("/.git/index"), index);
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("GIT_INDEX_FILE"), index);
  git(repo, {QStringLiteral("add"), QStringLiteral("-A")}, environment);
  git(repo, {QStringLiteral("write-tree")}, environment);
  return std::chrono::duration<double>(Steady::now() - start).count();
}

double snapshot(vexa::TurnSnapshots& snapshots, const QString& repo) {
  const auto start = Steady::now();
  QCoro::waitFor(snapshots.take(repo));
  return std::chrono::duration<double>(Steady::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString repo = dir.path() + QStringLiteral("/repo");
  QDir().mkpath(repo);
  git(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
  git(repo, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Bench")});
  git(repo, {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("bench@vexa.invalid")});
  QByteArray body;
  for (int line = 0; line < 40; ++line) body += "a line of source text, as in a typical file " + QByteArray::number(line) + "\n";
  for (int i = 0; i < 200; ++i) {
    const QString folder = repo + QStringLiteral("/src/m%1").arg(i % 20);
    QDir().mkpath(folder);
    write(folder + QStringLiteral("/tracked%1.txt").arg(i), body);
  }
  git(repo, {QStringLiteral("add"), QStringLiteral("-A")});
  git(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("base")});
  for (int i = 0; i < 200; ++i) {
    write(repo + QStringLiteral("/src/m%1/tracked%2.txt").arg(i % 20).arg(i), body + "changed\n");
  }
  for (int i = 0; i < 20000; ++i) {
    const QString folder = repo + QStringLiteral("/out/d%1").arg(i % 200);
    if (i < 200) QDir().mkpath(folder);
    write(folder + QStringLiteral("/new%1.txt").arg(i), body + QByteArray::number(i) + "\n");
  }

  vexa::GitService service;
  vexa::TurnSnapshots snapshots(service);
  QTemporaryDir scratch;
  // Warm both: the objects exist afterwards, so each run measures the same work.
  baseline(repo, scratch.path());
  snapshot(snapshots, repo);
  std::vector<double> base;
  std::vector<double> ours;
  for (int round = 0; round < 5; ++round) {
    base.push_back(baseline(repo, scratch.path()));
    ours.push_back(snapshot(snapshots, repo));
  }
  std::sort(base.begin(), base.end());
  std::sort(ours.begin(), ours.end());
  const double b = base[base.size() / 2];
  const double o = ours[ours.size() / 2];
  std::printf("turn_snapshot: %.3f s against git add -A && git write-tree %.3f s\n", o, b);
  std::printf("turn_snapshot: ratio %.2f\n", o / b);
  return 0;
}
