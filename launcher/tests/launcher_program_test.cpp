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

// Whether the process catches the signal yet: its handler is in place.
bool catches(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (!line.startsWith("SigCgt:")) continue;
    bool ok = false;
    const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
    return ok && (mask & (1ULL << (signal - 1)));
  }
  return false;
}

TEST(LauncherProgramTest, StartsOffscreenAndQuitsCleanlyWhenAsked) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("VEXA_SETTINGS"), home.filePath(QStringLiteral("settings.secure")));
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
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

}  // namespace
}  // namespace vexa
