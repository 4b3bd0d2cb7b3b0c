#include <gtest/gtest.h>

#include <QColor>
#include <QEventLoop>
#include <QTimer>
#include <array>

#include "launcher/tests/desktop_session.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

using testing::DesktopSession;
using testing::VexaRun;

// Turns the event loop for a while; only used to let the application run, never to time it.
void keepRunning(std::chrono::milliseconds period) {
  QEventLoop loop;
  QTimer::singleShot(period, &loop, &QEventLoop::quit);
  loop.exec();
}

// A repository open for longer than the model's first polls, closed with the window manager's
// close request, ends the run cleanly: the event loop outlives the services' disposal.
TEST(WindowCloseTest, ClosingTheLastWindowThroughTheWindowManagerExitsCleanly) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "no X server with a window manager";
  // Side by side, so the loop stays short.
  std::array<VexaRun, 20> runs;
  for (VexaRun& run : runs) {
    ASSERT_TRUE(run.home.isValid());
    const QString repository = run.home.filePath(QStringLiteral("repository"));
    ASSERT_TRUE(testing::makeRepository(repository));
    run.process->setProcessEnvironment(desktop.environment(run.home.path()));
    run.process->start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {repository});
    ASSERT_TRUE(run.process->waitForStarted());
  }
  std::array<QString, 20> windows;
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    const qint64 pid = runs[i].process->processId();
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, std::chrono::seconds(120)))
        << runs[i].process->readAllStandardError().toStdString();
    windows[i] = *desktop.windowOf(pid);
  }
  // The repository models poll every 10 s.
  keepRunning(std::chrono::seconds(13));
  // The window shows the preferences' theme, dark by default, not the toolkit's light grey.
  const std::optional<QString> drawn =
      desktop.tool(QStringLiteral(VEXA_WINDOW_PIXEL_PROGRAM), {windows[0], QStringLiteral("5"), QStringLiteral("5")});
  ASSERT_TRUE(drawn.has_value());
  EXPECT_LT(QColor(drawn->trimmed()).lightness(), 128) << drawn->toStdString();
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(desktop.close(windows[i]));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    QProcess& process = *runs[i].process;
    ASSERT_TRUE(process.waitForFinished(120000)) << "still running after its window was closed";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  }
}

}  // namespace
}  // namespace vexa
