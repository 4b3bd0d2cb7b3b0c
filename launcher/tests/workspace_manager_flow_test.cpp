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

  ASSERT_TRUE(start());
  qint64 pid = run.process->processId();
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, patience)) << stderrText();
  const QString main = *desktop.windowOf(pid);
  ASSERT_TRUE(key(main, {QStringLiteral("ctrl+comma")}));
  std::optional<QString> manager;
  ASSERT_TRUE(testing::waitUntil([&] { return (manager = titled(desktop, pid, "Workspace settings · Personal")).has_value(); },
                                 patience))
      << stderrText();
  // The header's rename button has the focus first; its dialog focuses the name field.
  ASSERT_TRUE(key(*manager, {QStringLiteral("space")}));
  std::optional<QString> dialog;
  ASSERT_TRUE(testing::waitUntil([&] { return (dialog = titled(desktop, pid, "Edit workspace")).has_value(); }, patience));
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
  ASSERT_TRUE(key(again, {QStringLiteral("ctrl+comma")}));
  EXPECT_TRUE(testing::waitUntil([&] { return titled(desktop, pid, "Workspace settings · Side projects").has_value(); },
                                 patience));
  // Escape closes the settings as a user leaves them.
  if (const auto shown = titled(desktop, pid, "Workspace settings")) key(*shown, {QStringLiteral("Escape")});
  EXPECT_TRUE(testing::waitUntil([&] { return desktop.windowsOf(pid).size() == 1; }, patience));
  EXPECT_TRUE(desktop.close(again));
  ASSERT_TRUE(run.process->waitForFinished(120000));
  EXPECT_EQ(run.process->exitCode(), 0) << stderrText();
}

}  // namespace
}  // namespace vexa
