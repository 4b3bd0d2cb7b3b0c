#include "bench/generated_repository/generated_repository.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace vexa::bench {

namespace {

// Raised whenever what the generator makes changes, so older caches are made again.
constexpr int kGeneratorVersion = 1;
constexpr int kFilesPerFolder = 25;

quint64 mix(quint64 x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// Text of 100 bytes to 4 KiB, the same for the same seed.
QByteArray content(quint64 seed) {
  static const char* const words[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                                      "eta",   "theta", "iota",  "kappa", "lambda",  "mu"};
  const qsizetype size = 100 + qsizetype(mix(seed) % 3997);
  QByteArray text = "seed " + QByteArray::number(seed) + '\n';
  quint64 state = seed;
  while (text.size() < size) {
    state = mix(state + 1);
    text += words[state % 12];
    text += (state >> 8) % 9 == 0 ? '\n' : ' ';
  }
  text.truncate(size - 1);
  text += '\n';
  return text;
}

QString folderOf(int file, int branching) {
  const int leaf = file / kFilesPerFolder;
  return QStringLiteral("d%1/e%2/f%3")
      .arg(leaf / (branching * branching))
      .arg((leaf / branching) % branching)
      .arg(leaf % branching);
}

QString trackedPath(int file, int branching) {
  return folderOf(file, branching) + QStringLiteral("/file%1.txt").arg(file);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    throw std::runtime_error("cannot write " + path.toStdString());
  }
}

QByteArray runGit(const QString& folder, const QStringList& arguments, const QString& inputFile = {}) {
  QProcess git;
  git.setProcessEnvironment(benchGitEnvironment());
  git.setWorkingDirectory(folder);
  if (!inputFile.isEmpty()) git.setStandardInputFile(inputFile);
  git.start(QStringLiteral("git"), arguments);
  if (!git.waitForFinished(600'000) || git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) {
    throw std::runtime_error("git " + arguments.join(u' ').left(80).toStdString() + " failed: " +
                             git.readAllStandardError().toStdString());
  }
  return git.readAllStandardOutput();
}

void make(const QString& folder, int tracked) {
  const int leaves = (tracked + kFilesPerFolder - 1) / kFilesPerFolder;
  const int branching = std::max(1, int(std::ceil(std::cbrt(double(leaves)) - 1e-9)));
  QDir().mkpath(folder);
  runGit(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});

  // The commit goes in through fast-import: one pack instead of a loose object per file.
  const QString stream = folder + QStringLiteral(".stream");
  {
    QFile out(stream);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write stream");
    for (int i = 0; i < tracked; ++i) {
      const QByteArray bytes = content(quint64(i));
      out.write("blob\nmark :" + QByteArray::number(i + 1) + "\ndata " + QByteArray::number(bytes.size()) +
                '\n' + bytes + '\n');
    }
    out.write("commit refs/heads/main\ncommitter Bench <bench@example.com> 1700000000 +0000\n"
              "data 9\ngenerated\n");
    for (int i = 0; i < tracked; ++i) {
      out.write("M 100644 :" + QByteArray::number(i + 1) + ' ' + trackedPath(i, branching).toUtf8() + '\n');
    }
    out.write("\n");
  }
  runGit(folder, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, stream);
  QFile::remove(stream);
  runGit(folder, {QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("main")});
  // Files written in the second the index was written are racily clean, and git would read
  // them again on every status; a repository in use has an index written after its files settled.
  QThread::msleep(1'100);
  runGit(folder, {QStringLiteral("update-index"), QStringLiteral("-q"), QStringLiteral("--refresh")});

  // The changes: 8% of the files modified, 2% deleted (every other one moved to a new name),
  // and untracked files as many as 10% of the files, the moved ones among them.
  int untracked = 0;
  for (int i = 0; i < tracked; ++i) {
    const int slot = i % 50;
    const QString path = folder + u'/' + trackedPath(i, branching);
    if (slot < 4) {
      writeFile(path, content(quint64(i)) + "changed\n");
    } else if (slot == 4) {
      if ((i / 50) % 2 == 0) {
        QFile::rename(path, folder + u'/' + folderOf(i, branching) + QStringLiteral("/moved%1.txt").arg(i));
        untracked += 1;
      } else {
        QFile::remove(path);
      }
    }
  }
  const int wantedUntracked = tracked / 10;
  for (int k = 0; untracked < wantedUntracked; ++k, ++untracked) {
    const int near = int(mix(quint64(k) + 7) % quint64(tracked));
    writeFile(folder + u'/' + folderOf(near, branching) + QStringLiteral("/new%1.txt").arg(k),
              content(quint64(tracked) + quint64(k)));
  }
}

}  // namespace

QProcessEnvironment benchGitEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& name : environment.keys()) {
    if (name.startsWith(QLatin1String("GIT_"))) environment.remove(name);
  }
  environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
  environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
  return environment;
}

void useBenchGitEnvironment() {
  const QProcessEnvironment environment = benchGitEnvironment();
  for (const QString& name : QProcessEnvironment::systemEnvironment().keys()) {
    if (!environment.contains(name)) qunsetenv(name.toLocal8Bit().constData());
  }
  for (const QString& name : environment.keys()) {
    qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
  }
}

QByteArray benchGit(const QString& folder, const QStringList& arguments) { return runGit(folder, arguments); }

QString generatedRepository(int tracked) {
  const QString root = QCoreApplication::applicationDirPath() + QStringLiteral("/repositories");
  const QString name = QStringLiteral("files-%1-v%2").arg(tracked).arg(kGeneratorVersion);
  const QString folder = root + u'/' + name;
  if (QFile::exists(folder + QStringLiteral("/.git/bench-complete"))) return folder;

  QDir(folder).removeRecursively();
  const QString building = root + u'/' + name + QStringLiteral(".building");
  QDir(building).removeRecursively();
  std::fprintf(stderr, "making a repository of %d files (kept in %s)\n", tracked, qPrintable(root));
  make(building, tracked);
  writeFile(building + QStringLiteral("/.git/bench-complete"), "generated\n");
  // Paths inside git's index are relative, so the finished folder can move into place.
  if (!QDir().rename(building, folder)) throw std::runtime_error("cannot move the repository into place");
  return folder;
}

}  // namespace vexa::bench
