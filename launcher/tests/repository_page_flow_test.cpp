#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include "launcher/tests/desktop_session.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

using testing::DesktopSession;
using testing::VexaRun;

QString git(const QString& folder, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(folder);
  process.start(QStringLiteral("git"), arguments);
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Where a flow's pictures of the real windows go: the build folder's gallery.
QString shot(const QString& name) {
  QDir dir(QCoreApplication::applicationDirPath());
  dir.cdUp();
  dir.mkpath(QStringLiteral("gallery"));
  return dir.filePath(QStringLiteral("gallery/flow-") + name + QStringLiteral(".png"));
}

// Turns the event loop between attempts; what the test waits for is the repository's own state.
void keepRunning(std::chrono::milliseconds period) {
  QEventLoop loop;
  QTimer::singleShot(period, &loop, &QEventLoop::quit);
  loop.exec();
}

// A user types a commit message into the page of a real window and commits with Control and the
// keypad's Enter; the commit lands in the repository, and the window closes cleanly.
TEST(RepositoryPageFlowTest, AStagedFileIsCommittedWithTheKeypadEnterInARealWindow) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "no X server with a window manager";
  VexaRun run;
  ASSERT_TRUE(run.home.isValid());
  const QString repository = run.home.filePath(QStringLiteral("repository"));
  ASSERT_TRUE(testing::makeRepository(repository));
  git(repository, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Flow Test")});
  git(repository, {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("flow@example.com")});
  {
    QFile file(repository + QStringLiteral("/new.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new\n");
  }
  git(repository, {QStringLiteral("add"), QStringLiteral("new.txt")});
  run.process->setProcessEnvironment(desktop.environment(run.home.path()));
  run.process->start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {repository});
  ASSERT_TRUE(run.process->waitForStarted());
  const qint64 pid = run.process->processId();
  ASSERT_TRUE(testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, std::chrono::seconds(120)))
      << run.process->readAllStandardError().toStdString();
  const QString window = *desktop.windowOf(pid);
  ASSERT_TRUE(desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window, QStringLiteral("1600"),
                                                       QStringLiteral("1000")}));
  const QString message = QStringLiteral("Commit from the keypad");
  // The page reads the repository first; until then the keys find no composer, so the user tries again.
  const bool committed = testing::waitUntil(
      [&] {
        desktop.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), window});
        // The commit message field of the docked composer, right of the changes.
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                                 QStringLiteral("1450"), QStringLiteral("420"), QStringLiteral("click"),
                                                 QStringLiteral("1")});
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), message});
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+KP_Enter")});
        keepRunning(std::chrono::milliseconds(1500));
        return git(repository, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}) == message;
      },
      std::chrono::seconds(180));
  EXPECT_TRUE(committed) << git(repository, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).toStdString();
  EXPECT_EQ(git(repository, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QString());
  EXPECT_TRUE(desktop.close(window));
  ASSERT_TRUE(run.process->waitForFinished(120000)) << "still running after its window was closed";
  EXPECT_EQ(run.process->exitCode(), 0) << run.process->readAllStandardError().toStdString();
}

// A draft typed into a window survives quitting, a start at which its repository had moved away (the
// recovery area keeps it) and a start with the repository back, where it commits with the keys.
TEST(RepositoryPageFlowTest, ACommitDraftSurvivesRestartsThroughTheRecoveryArea) {
  DesktopSession desktop;
  ASSERT_TRUE(desktop.ready()) << "no X server with a window manager";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QString repository = home.filePath(QStringLiteral("repository"));
  const QString moved = home.filePath(QStringLiteral("moved-away"));
  ASSERT_TRUE(testing::makeRepository(repository));
  git(repository, {QStringLiteral("config"), QStringLiteral("user.name"), QStringLiteral("Flow Test")});
  git(repository, {QStringLiteral("config"), QStringLiteral("user.email"), QStringLiteral("flow@example.com")});
  {
    QFile file(repository + QStringLiteral("/new.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new\n");
  }
  git(repository, {QStringLiteral("add"), QStringLiteral("new.txt")});
  const QString draft = QStringLiteral("Saved across restarts");
  auto start = [&](QProcess& process, const QStringList& arguments) -> std::optional<QString> {
    process.setProcessEnvironment(desktop.environment(home.path()));
    process.start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), arguments);
    if (!process.waitForStarted()) return std::nullopt;
    const qint64 pid = process.processId();
    if (!testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, std::chrono::seconds(120))) return std::nullopt;
    const QString window = *desktop.windowOf(pid);
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window, QStringLiteral("1600"), QStringLiteral("1000")});
    return window;
  };
  auto quit = [](QProcess& process) {
    process.terminate();
    return process.waitForFinished(120000) && process.exitCode() == 0;
  };
  {
    QProcess first;
    const std::optional<QString> window = start(first, {repository});
    ASSERT_TRUE(window.has_value()) << first.readAllStandardError().toStdString();
    // Until the page has read the repository there is no composer to type into: wait for the first paint.
    keepRunning(std::chrono::seconds(3));
    desktop.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), *window});
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), *window,
                                             QStringLiteral("1450"), QStringLiteral("420"), QStringLiteral("click"),
                                             QStringLiteral("1")});
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), draft});
    keepRunning(std::chrono::seconds(2));
    ASSERT_TRUE(quit(first)) << first.readAllStandardError().toStdString();
  }
  ASSERT_TRUE(QDir().rename(repository, moved));
  {
    // The saved window comes back without its repository: the recovery area keeps the draft.
    QProcess second;
    const std::optional<QString> recovery = start(second, {});
    ASSERT_TRUE(recovery.has_value()) << second.readAllStandardError().toStdString();
    keepRunning(std::chrono::seconds(3));
    desktop.tool(QStringLiteral(VEXA_WINDOW_PIXEL_PROGRAM), {*recovery, QStringLiteral("--save"), shot(QStringLiteral("recovery"))});
    ASSERT_TRUE(quit(second)) << second.readAllStandardError().toStdString();
  }
  ASSERT_TRUE(QDir().rename(moved, repository));
  QProcess third;
  const std::optional<QString> window = start(third, {});
  ASSERT_TRUE(window.has_value()) << third.readAllStandardError().toStdString();
  const bool committed = testing::waitUntil(
      [&] {
        desktop.tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-a"), *window});
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+Return")});
        keepRunning(std::chrono::milliseconds(1500));
        return git(repository, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}) == draft;
      },
      std::chrono::seconds(90));
  desktop.tool(QStringLiteral(VEXA_WINDOW_PIXEL_PROGRAM), {*window, QStringLiteral("--save"), shot(QStringLiteral("restored"))});
  EXPECT_TRUE(committed) << git(repository, {QStringLiteral("log"), QStringLiteral("-1"), QStringLiteral("--format=%s")}).toStdString();
  EXPECT_TRUE(desktop.close(*window));
  ASSERT_TRUE(third.waitForFinished(120000));
  EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace vexa
