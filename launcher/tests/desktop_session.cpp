#include "launcher/tests/desktop_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "testing/test_support.h"

namespace vexa::testing {

DesktopSession::DesktopSession() {
  // The script prints where its server is, runs openbox, and ends (and with it the server) once
  // its standard input closes.
  const QString script = QStringLiteral(
      "openbox >/dev/null 2>&1 & wm=$!\n"
      "echo \"$DISPLAY $XAUTHORITY\"\n"
      "read -r _\n"
      "kill $wm\n"
      "wait $wm\n");
  // Test programs start side by side: each begins its search for a free display number at a place
  // of its own, so two do not race for the same one.
  const QString firstDisplay = QString::number(100 + QCoreApplication::applicationPid() % 5000);
  server_.start(QStringLiteral("xvfb-run"),
                {QStringLiteral("-a"), QStringLiteral("-n"), firstDisplay, QStringLiteral("-s"),
                 QStringLiteral("-screen 0 1600x1200x24"),
                 QStringLiteral("sh"), QStringLiteral("-c"), script});
  if (!server_.waitForStarted()) return;
  if (!waitUntil([this] { return server_.canReadLine() || server_.state() != QProcess::Running; })) return;
  const QStringList where = QString::fromLocal8Bit(server_.readLine()).trimmed().split(QLatin1Char(' '));
  if (where.size() != 2) return;
  display_ = where[0];
  authority_ = where[1];
  // wmctrl answers only once a window manager runs.
  ready_ = waitUntil([this] { return tool(QStringLiteral("wmctrl"), {QStringLiteral("-m")}).has_value(); });
}

DesktopSession::~DesktopSession() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.closeWriteChannel();
  if (!server_.waitForFinished(30000)) {
    server_.kill();
    server_.waitForFinished();
  }
}

QProcessEnvironment DesktopSession::environment(const QString& home) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("XAUTHORITY"), authority_);
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
  environment.insert(QStringLiteral("VEXA_SETTINGS"), home + QStringLiteral("/config/vexa/settings.secure"));
  environment.remove(QStringLiteral("VEXA_REPOSITORY"));
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  return environment;
}

std::optional<QString> DesktopSession::tool(const QString& program, const QStringList& arguments) const {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), display_);
  environment.insert(QStringLiteral("XAUTHORITY"), authority_);
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QStringList DesktopSession::windowsOf(qint64 pid) const {
  QStringList windows;
  // "0x00c00003  0 12345 host title": the window, its desktop, its process.
  const std::optional<QString> list = tool(QStringLiteral("wmctrl"), {QStringLiteral("-lp")});
  if (!list) return windows;
  for (const QString& line : list->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.simplified().split(QLatin1Char(' '));
    if (fields.size() >= 3 && fields[2].toLongLong() == pid) windows.append(fields[0]);
  }
  return windows;
}

std::optional<QString> DesktopSession::windowOf(qint64 pid) const {
  const QStringList windows = windowsOf(pid);
  if (windows.isEmpty()) return std::nullopt;
  return windows.first();
}

bool DesktopSession::close(const QString& window) const {
  return tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), window}).has_value();
}

bool makeRepository(const QString& folder) {
  if (!QDir().mkpath(folder)) return false;
  QFile file(folder + QStringLiteral("/README"));
  if (!file.open(QIODevice::WriteOnly) || file.write("hello\n") != 6) return false;
  file.close();
  const QList<QStringList> steps = {
      {QStringLiteral("init"), QStringLiteral("-q")},
      {QStringLiteral("add"), QStringLiteral("README")},
      {QStringLiteral("-c"), QStringLiteral("user.name=T"), QStringLiteral("-c"), QStringLiteral("user.email=t@e"),
       QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("first")},
  };
  for (const QStringList& step : steps) {
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(QStringLiteral("git"), step);
    if (!git.waitForFinished(30000) || git.exitCode() != 0) return false;
  }
  return true;
}

}  // namespace vexa::testing
