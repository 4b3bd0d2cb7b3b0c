#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "launcher/tests/desktop_session.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

using testing::DesktopSession;
using testing::VexaRun;

// A paragraph that is one long link, so a click anywhere in its lines follows it.
QByteArray linkParagraph(const QByteArray& target) {
  QByteArray text = "[";
  for (int i = 0; i < 12; ++i) text += "Follow this link to " + target + " and keep reading ";
  return text + "](" + target + ")\n\n";
}

// The viewer's links and actions hand folders to the file manager through xdg-open; a stand-in
// notes each one.
class MarkdownViewerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ready()) << "no X server with a window manager";
    ASSERT_TRUE(run.home.isValid());
    docs = run.home.filePath(QStringLiteral("docs"));
    testing::writeFile(docs + "/first.md", linkParagraph("sub/second.md") + linkParagraph("root.bin"));
    testing::writeFile(docs + "/sub/second.md", linkParagraph("data.bin"));
    const QByteArray binary = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0');
    testing::writeFile(docs + "/root.bin", binary);
    testing::writeFile(docs + "/sub/data.bin", binary);
    const QString bin = run.home.filePath(QStringLiteral("bin"));
    log = run.home.filePath(QStringLiteral("opened.log"));
    testing::writeFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + log.toUtf8() + "'\n");
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment = desktop.environment(run.home.path());
    environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
  }

  // Starts the program on the file and answers its window.
  QString start(const QString& file) {
    run.process->setProcessEnvironment(environment);
    run.process->start(QStringLiteral(VEXA_LAUNCHER_PROGRAM), {file});
    EXPECT_TRUE(run.process->waitForStarted());
    const qint64 pid = run.process->processId();
    EXPECT_TRUE(testing::waitUntil([&] { return desktop.windowOf(pid).has_value(); }, std::chrono::seconds(120)))
        << run.process->readAllStandardError().toStdString();
    return desktop.windowOf(pid).value_or(QString());
  }
  // The title is set on the turn of the event loop after the window appears.
  bool titled(const QString& window, const QString& title) const {
    return testing::waitUntil([&] {
      return desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}).value_or("").trimmed() ==
             title;
    });
  }
  void click(const QString& window, int x, int y) {
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                             QString::number(x), QString::number(y), QStringLiteral("click"),
                                             QStringLiteral("1")});
  }
  QStringList opened() const {
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  // Clicks until the file manager was asked once more; the viewer reads files on a worker, so the
  // page under the pointer may still change.
  bool clickUntilOpened(const QString& window, int x, int y) {
    const qsizetype before = opened().size();
    return testing::waitUntil(
        [&] {
          click(window, x, y);
          return testing::waitUntil([&] { return opened().size() > before; }, std::chrono::milliseconds(700));
        },
        std::chrono::seconds(60));
  }
  void expectCleanExit() {
    QProcess& process = *run.process;
    ASSERT_TRUE(process.waitForFinished(120000)) << "still running after its window closed";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  }

  DesktopSession desktop;
  VexaRun run;
  QString docs;
  QString log;
  QProcessEnvironment environment;
};

// The window is 1200 by 800: the preview's reading column is 768 wide in its middle, below a header
// of about 50 pixels whose first item is the back button; each link paragraph is some 100 high.
TEST_F(MarkdownViewerProgramTest, FollowsALinkGoesBackAndClosesWithItsKeys) {
  const QString window = start(docs + "/first.md");
  ASSERT_FALSE(window.isEmpty());
  EXPECT_TRUE(titled(window, QStringLiteral("first.md · vexa")));

  // first.md's first link opens sub/second.md; its own link names a file the viewer does not show,
  // which goes to the file manager: its folder proves which file is shown.
  click(window, 600, 120);
  ASSERT_TRUE(clickUntilOpened(window, 600, 120));
  EXPECT_EQ(opened(), QStringList{docs + "/sub"});

  // Back: first.md again, whose second link names a file beside it.
  click(window, 26, 22);
  ASSERT_TRUE(clickUntilOpened(window, 600, 200));
  EXPECT_EQ(opened().value(1), docs);

  desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window,
                                           QStringLiteral("ctrl+w")});
  expectCleanExit();
}

TEST_F(MarkdownViewerProgramTest, OpensAnInstalledDocumentAndClosesThroughTheWindowManager) {
  QString document = QStringLiteral("/usr/share/doc/git/README.md");
  if (!QFileInfo(document).isFile()) document = docs + "/first.md";
  const QString window = start(document);
  ASSERT_FALSE(window.isEmpty());
  EXPECT_TRUE(titled(window, QFileInfo(document).fileName() + QStringLiteral(" · vexa")));
  EXPECT_TRUE(desktop.close(window));
  expectCleanExit();
}

}  // namespace
}  // namespace vexa
