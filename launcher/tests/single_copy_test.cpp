#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFileInfo>

#include "launcher/tests/desktop_session.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

using testing::DesktopSession;

// One copy runs per settings folder: a second `vexa REPO` hands its repository (named relative to its
// own working folder) to the first and ends; a killed copy's socket
// does not block the next start.
TEST(SingleCopyTest, ASecondCopyHandsItsRepositoryToTheFirst) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "no X server with a window manager";
  QTemporaryDir home;
  const QString first = home.filePath(QStringLiteral("alpha"));
  const QString second = home.filePath(QStringLiteral("beta"));
  ASSERT_TRUE(testing::makeRepository(first));
  ASSERT_TRUE(testing::makeRepository(second));
  const QProcessEnvironment environment = desktop.environment(home.path());
  const QString settings = home.filePath(QStringLiteral("config/vexa"));

  QProcess running;
  running.setProcessEnvironment(environment);
  running.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {first});
  ASSERT_TRUE(running.waitForStarted());
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(running.processId()).has_value(); },
                                 std::chrono::seconds(120)))
      << running.readAllStandardError().toStdString();
  ASSERT_TRUE(QFileInfo::exists(settings + QStringLiteral("/vexa.socket")));

  QProcess later;
  later.setProcessEnvironment(environment);
  later.setWorkingDirectory(home.path());
  later.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {QStringLiteral("beta")});
  ASSERT_TRUE(later.waitForFinished(120000));
  EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  EXPECT_TRUE(desktop.windowsOf(later.processId()).isEmpty());

  // Both repositories are open in the first copy.
  EXPECT_TRUE(testing::waitUntil([&] { return desktop.windowsOf(running.processId()).size() == 2; },
                                 std::chrono::seconds(120)));
  const std::optional<QString> titles = desktop.tool(QStringLiteral("wmctrl"), {QStringLiteral("-lp")});
  ASSERT_TRUE(titles.has_value());
  EXPECT_TRUE(titles->contains(QStringLiteral("beta"))) << titles->toStdString();
  EXPECT_EQ(running.state(), QProcess::Running);

  // A killed copy leaves its socket behind; the next start serves the folder all the same.
  ASSERT_EQ(::kill(pid_t(running.processId()), SIGKILL), 0);
  ASSERT_TRUE(running.waitForFinished(60000));
  ASSERT_TRUE(QFileInfo::exists(settings + QStringLiteral("/vexa.socket")));
  QProcess next;
  next.setProcessEnvironment(environment);
  next.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {second});
  ASSERT_TRUE(next.waitForStarted());
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(next.processId()).has_value(); },
                                 std::chrono::seconds(120)))
      << next.readAllStandardError().toStdString();
  const std::optional<QString> window = desktop.windowOf(next.processId());
  ASSERT_TRUE(window.has_value());
  EXPECT_TRUE(desktop.close(*window));
  ASSERT_TRUE(next.waitForFinished(120000));
  EXPECT_EQ(next.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace vexa
