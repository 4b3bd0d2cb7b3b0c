#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace vexa::testing {

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  QDeadlineTimer deadline(limit);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
  if (value.isNull()) {
    qunsetenv(name);
  } else {
    qputenv(name, value);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    qputenv(name_, old_);
  } else {
    qunsetenv(name_);
  }
}

namespace {

QString canonicalRoot(const QTemporaryDir& dir) {
  if (!dir.isValid()) ADD_FAILURE() << "no temporary folder";
  return QDir(dir.path()).canonicalPath();
}

}  // namespace

TemporarySettings::TemporarySettings()
    : root(canonicalRoot(dir)),
      settings(root + QStringLiteral("/config/vexa/settings.secure")),
      home_("HOME", root),
      settingsVariable_("VEXA_SETTINGS", settings) {}

QString TemporarySettings::repository(const QString& name) const {
  const QString folder = root + QLatin1Char('/') + name;
  QDir().mkpath(folder);
  makeGitRepository(folder);
  return folder;
}

QByteArray runOrFail(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory) {
  QProcess process;
  if (!workingDirectory.isEmpty()) process.setWorkingDirectory(workingDirectory);
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                  << " failed: " << process.readAllStandardError().toStdString();
  }
  return process.readAllStandardOutput();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    ADD_FAILURE() << "cannot write " << path.toStdString();
  }
}

QString git(const QString& folder, const QStringList& arguments) {
  return QString::fromUtf8(runOrFail("git", QStringList{"-C", folder} + arguments)).trimmed();
}

void makeGitRepository(const QString& folder) {
  QDir().mkpath(folder);
  runOrFail("git", {"init", "-q", "-b", "main", folder});
  runOrFail("git", {"-C", folder, "config", "user.name", "Vexa Test"});
  runOrFail("git", {"-C", folder, "config", "user.email", "test@vexa.invalid"});
  runOrFail("git", {"-C", folder, "config", "commit.gpgsign", "false"});
  QFile readme(folder + "/README.md");
  if (readme.open(QIODevice::WriteOnly)) readme.write("hello\n");
  readme.close();
  runOrFail("git", {"-C", folder, "add", "README.md"});
  runOrFail("git", {"-C", folder, "commit", "-q", "-m", "First commit"});
}

QString galleryFolder() {
  QDir dir(QCoreApplication::applicationDirPath());
  dir.cdUp();
  dir.mkpath(QStringLiteral("gallery"));
  return dir.filePath(QStringLiteral("gallery"));
}

}  // namespace vexa::testing
