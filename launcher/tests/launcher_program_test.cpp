#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/version_resource.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

TEST(CommandLineTest, HandsOverEveryArgumentAfterTheProgramInPlace) {
  struct Case {
    std::vector<const char*> argv;
    QStringList expected;
  };
  const Case cases[] = {
      {{"/opt/vexa/vexa"}, {}},
      {{"vexa", "/home/me/my project", "x"}, {QStringLiteral("/home/me/my project"), QStringLiteral("x")}},
      {{"vexa", "/home/me/caf\xc3\xa9", ""}, {QStringLiteral("/home/me/café"), QString()}},
      // Bytes that are not UTF-8 arrive as an empty string in their place.
      {{"vexa", "a", "bad \xff\xfe name", "b"}, {QStringLiteral("a"), QString(), QStringLiteral("b")}},
      {{"vexa", "-platform", "offscreen"}, {QStringLiteral("-platform"), QStringLiteral("offscreen")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    EXPECT_EQ(commandLineArgumentsUtf8(int(c.argv.size()), c.argv.data()), c.expected);
  }
}

TEST(VersionResourceTest, CarriesTheBuildVersionWithItsBuildNumber) {
  const VersionResource& record = versionResource();
  EXPECT_EQ(record.productVersion, QStringLiteral(VEXA_EXPECTED_VERSION));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\d+$"))
                  .match(record.productVersion)
                  .hasMatch());
  EXPECT_EQ(record.fileVersion, record.productVersion);
  EXPECT_EQ(record.productName, QStringLiteral("vexa"));
  EXPECT_EQ(record.internalName, QStringLiteral("vexa"));
  EXPECT_EQ(record.companyName, QStringLiteral("dev.vexa"));
}

// Whether the signal's bit is set in one of the masks of the process's status.
bool hasSignal(qint64 pid, int signal, const QByteArray& field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith(field)) continue;
    bool ok = false;
    const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
    return ok && (mask & (1ULL << (signal - 1)));
  }
  return false;
}

// Whether the process catches the signal yet: its handler is in place.
bool catches(qint64 pid, int signal) { return hasSignal(pid, signal, "SigCgt:"); }

// Whether a signal sent to the process waits to be delivered (a second one would merge with it).
bool pending(qint64 pid, int signal) { return hasSignal(pid, signal, "ShdPnd:"); }

QProcessEnvironment offscreenEnvironment(const QTemporaryDir& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("VEXA_SETTINGS"), home.filePath(QStringLiteral("settings.secure")));
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  return environment;
}

TEST(LauncherProgramTest, StartsOffscreenAndQuitsCleanlyWhenAsked) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QTemporaryDir home;
    QProcess launcher;
    launcher.setProcessEnvironment(offscreenEnvironment(home));
    launcher.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {home.path(), QStringLiteral("x")});
    ASSERT_TRUE(launcher.waitForStarted());
    const qint64 pid = launcher.processId();
    ASSERT_TRUE(vexa::testing::waitUntil([&] { return catches(pid, signal); }))
        << launcher.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(pid), signal), 0);
    ASSERT_TRUE(launcher.waitForFinished(30000));
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit)
        << launcher.readAllStandardError().toStdString();
    EXPECT_EQ(launcher.exitCode(), 0);
  }
}

TEST(LauncherProgramTest, AFailedStartExitsWithOne) {
  QTemporaryDir home;
  QProcessEnvironment environment = offscreenEnvironment(home);
  // A settings folder that cannot be made.
  environment.insert(QStringLiteral("VEXA_SETTINGS"), QStringLiteral("/proc/vexa-none/settings.secure"));
  QProcess launcher;
  launcher.setProcessEnvironment(environment);
  launcher.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {home.path()});
  ASSERT_TRUE(launcher.waitForFinished(60000));
  const QString errors = QString::fromLocal8Bit(launcher.readAllStandardError());
  EXPECT_TRUE(errors.contains(QStringLiteral("Vexa could not start: "))) << errors.toStdString();
  EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(launcher.exitCode(), 1);
}

// With an archive that cannot be read, quitting asks whether to close without saving; SIGTERM and a
// second SIGINT end the run anyway, without overwriting the archive, and say by the exit code that
// nothing was saved.
TEST(LauncherProgramTest, TerminationEndsEvenWhenTheWindowsCannotBeSaved) {
  const QList<QList<int>> sequences = {{SIGTERM}, {SIGINT, SIGINT}};
  for (const QList<int>& sequence : sequences) {
    SCOPED_TRACE(sequence.size());
    QTemporaryDir home;
    const QString archive = home.filePath(QStringLiteral("settings.secure.windows.secure"));
    const QByteArray unreadable = "vexa-secure:v1:not a record\n";
    {
      QFile file(archive);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(unreadable);
    }
    QProcess launcher;
    launcher.setProcessEnvironment(offscreenEnvironment(home));
    launcher.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {home.path()});
    ASSERT_TRUE(launcher.waitForStarted());
    const qint64 pid = launcher.processId();
    ASSERT_TRUE(vexa::testing::waitUntil([&] { return catches(pid, SIGTERM); }));
    for (const int signal : sequence) {
      ASSERT_EQ(::kill(pid_t(pid), signal), 0);
      ASSERT_TRUE(vexa::testing::waitUntil([&] { return !pending(pid, signal); }));
    }
    ASSERT_TRUE(launcher.waitForFinished(60000)) << "the run did not end";
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit) << launcher.readAllStandardError().toStdString();
    EXPECT_EQ(launcher.exitCode(), 1);
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), unreadable);
  }
}

}  // namespace
}  // namespace vexa
