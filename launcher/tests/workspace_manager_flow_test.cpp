#include <gtest/gtest.h>

#include "launcher/tests/desktop_session.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

using testing::DesktopSession;
using testing::VexaRun;

// The title of a window of the process that contains the text, none while there is none.
std::optional<QString> titled(const DesktopSession& desktop, qint64 pid, const QString& text) {
  const std::optional<QString> list = desktop.tool(QStringLiteral("wmctrl"), {QStringLiteral("-lp")});
  if (!list) return std::nullopt;
  for (const QString& line : list->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.simplified().split(QLatin1Char(' '));
    if (fields.size() >= 5 && fields[2].toLongLong() == pid && line.contains(text)) return fields[0];
  }
  return std::nullopt;
}

// A user opens the workspace settings with Ctrl+, renames the workspace in its name dialog with the
// keyboard, closes the window with the window manager, and finds the new name after a restart.
TEST(WorkspaceManagerFlowTest, RenameTheWorkspaceFromTheRepositoryWindow) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "no X server with a window manager";
  VexaRun run;
  const QString repository = run.home.filePath(QStringLiteral("repository"));
  ASSERT_TRUE(testing::makeRepository(repository));
  auto start = [&] {
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(desktop.environment(run.home.path()));
    run.process->start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {repository});
    return run.process->waitForStarted();
  };
  auto stderrText = [&] { return run.process->readAllStandardError().toStdString(); };
  auto key = [&](const QString& window, const QStringList& keys) {
    QStringList arguments = {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                             QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
    arguments << keys;
    return desktop.tool(QStringLiteral("xdotool"), arguments).has_value();
  };
  const std::chrono::seconds patience(120);
  qint64 pid = 0;
  // A key sent before the window has its content (a busy machine) goes nowhere: send it again
  // every few seconds until the window it opens is there.
  auto keyUntil = [&](const QString& window, const QString& keys, const char* title) {
    std::optional<QString> shown;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!key(window, {keys})) return shown;
      if (testing::waitUntil([&] { return (shown = titled(desktop, pid, title)).has_value(); },
                             std::chrono::seconds(4))) {
        return shown;
      }
    }
    return shown;
  };

  ASSERT_TRUE(start());
  pid = run.process->processId();
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, patience)) << stderrText();
  const QString main = *desktop.windowOf(pid);
  const std::optional<QString> manager = keyUntil(main, QStringLiteral("ctrl+comma"), "Workspace settings · Personal");
  ASSERT_TRUE(manager) << stderrText();
  // The header's rename button has the focus first; its dialog focuses the name field.
  const std::optional<QString> dialog = keyUntil(*manager, QStringLiteral("space"), "Edit workspace");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(key(*dialog, {QStringLiteral("ctrl+a")}));
  ASSERT_TRUE(desktop.tool(QStringLiteral("xdotool"),
                           {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                            QStringLiteral("Side projects")}));
  ASSERT_TRUE(key(*dialog, {QStringLiteral("Return")}));
  ASSERT_TRUE(testing::waitUntil([&] { return titled(desktop, pid, "Workspace settings · Side projects").has_value(); },
                                 patience))
      << stderrText();
  EXPECT_FALSE(titled(desktop, pid, "Edit workspace"));
  ASSERT_TRUE(desktop.close(*titled(desktop, pid, "Workspace settings")));
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowsOf(pid).size() == 1; }, patience));
  EXPECT_TRUE(desktop.close(main));
  ASSERT_TRUE(run.process->waitForFinished(120000));
  EXPECT_EQ(run.process->exitCode(), 0) << stderrText();

  // The name was saved.
  ASSERT_TRUE(start());
  pid = run.process->processId();
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, patience)) << stderrText();
  const QString again = *desktop.windowOf(pid);
  EXPECT_TRUE(keyUntil(again, QStringLiteral("ctrl+comma"), "Workspace settings · Side projects"));
  // Escape closes the settings as a user leaves them.
  if (const auto shown = titled(desktop, pid, "Workspace settings")) key(*shown, {QStringLiteral("Escape")});
  EXPECT_TRUE(testing::waitUntil([&] { return desktop.windowsOf(pid).size() == 1; }, patience));
  EXPECT_TRUE(desktop.close(again));
  ASSERT_TRUE(run.process->waitForFinished(120000));
  EXPECT_EQ(run.process->exitCode(), 0) << stderrText();
}

}  // namespace
}  // namespace vexa
