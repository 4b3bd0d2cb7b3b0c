#include <gtest/gtest.h>

#include <QFile>
#include <QUrl>

#include "vexa/core/platform/desktop_actions.h"
#include "vexa/core/platform/open_in_apps.h"
#include "vexa/core/platform/tests/desktop_test_support.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

using testing::FakeDesktopBus;
using testing::StubDesktop;
using testing::writeText;

template <typename F>
QString failureOf(F&& run) {
  try {
    run();
  } catch (const Failure& failure) {
    return failure.message();
  }
  return {};
}

TEST(DesktopActions, OpenThroughXdgOpenAndRevealThroughTheFileManager) {
  StubDesktop desktop;
  FakeDesktopBus bus;
  ASSERT_TRUE(bus.ready());
  useDesktopBus(bus.connection());
  const QString notes = desktop.work("notes.txt");
  writeText(notes, "hello\n");

  vexa::testing::waitFor(openWorkingFile(notes));
  EXPECT_TRUE(desktop.logHas("stub-editor|" + QDir::currentPath() + "|" + notes)) << desktop.log().join("\n").toStdString();

  vexa::testing::waitFor(openFolder(desktop.work()));
  EXPECT_TRUE(desktop.log().join("\n").endsWith("|" + desktop.work()));

  // A file is shown selected; a deleted file's folder opens; a folder opens as it is.
  vexa::testing::waitFor(revealWorkingPath(notes));
  EXPECT_TRUE(bus.called("ShowItems " + QUrl::fromLocalFile(notes).toString(QUrl::FullyEncoded)));
  const int before = desktop.log().size();
  vexa::testing::waitFor(revealWorkingPath(desktop.work("gone/deeper.txt")));
  ASSERT_EQ(desktop.log().size(), before + 1);
  EXPECT_TRUE(desktop.log().constLast().endsWith("|" + desktop.work()));

  // What could run is shown in its folder, never started.
  const QString script = desktop.work("build.sh");
  const QString entry = desktop.work("tool.desktop");
  writeText(script, "#!/bin/sh\ntouch \"$STUB_LOG.ran\"\n", true);
  writeText(entry, "[Desktop Entry]\nType=Application\nExec=touch /tmp/never\n");
  for (const QString& runnable : {script, entry}) {
    SCOPED_TRACE(runnable.toStdString());
    const int opened = desktop.log().size();
    vexa::testing::waitFor(openWorkingFile(runnable));
    EXPECT_TRUE(bus.called("ShowItems " + QUrl::fromLocalFile(runnable).toString(QUrl::FullyEncoded)));
    EXPECT_EQ(desktop.log().size(), opened);
  }
  EXPECT_FALSE(QFile::exists(desktop.work() + "/../stub.log.ran"));
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(openWorkingFile(desktop.work("missing.txt"))); }),
            "Working file is unavailable");
  useSessionBus();
}

TEST(DesktopActions, WithoutAFileManagerTheItemsFolderOpens) {
  StubDesktop desktop;
  useDesktopBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/vexa-no-bus"), "vexa-no-bus"));
  const QString notes = desktop.work("notes.txt");
  writeText(notes, "hello\n");
  vexa::testing::waitFor(revealWorkingPath(notes));
  ASSERT_FALSE(desktop.log().isEmpty());
  EXPECT_TRUE(desktop.log().constLast().endsWith("|" + desktop.work()));
  useSessionBus();
  QDBusConnection::disconnectFromBus("vexa-no-bus");
}

TEST(DesktopActions, RefusalsAndPageChecks) {
  StubDesktop desktop;
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(openWorkingFile(desktop.work("missing.txt"))); }),
            "Working file is unavailable");
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(openFolder(desktop.work("missing"))); }), "Folder is unavailable");
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(revealRepositoryFolder(desktop.work("missing"))); }),
            "Repository folder is unavailable");
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(openWebPage("http://example.com")); }), "Only https pages open");
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(openLocalPage("http://127.0.0.1:3000/")); }),
            "Only pages on localhost open");

  struct Case {
    const char* address;
    bool http;
    bool web;
    bool local;
  };
  const Case cases[] = {
      {"https://example.com/a?b=1", false, true, false},
      {"http://example.com/", false, false, false},
      {"http://example.com/", true, true, false},
      {"https://user:secret@example.com/", false, false, false},
      {"https:///nohost", false, false, false},
      {"javascript:alert(1)", true, false, false},
      {"http://localhost:5173/app", false, false, true},
      {"https://localhost:8443/", false, true, true},
      {"http://localhost/", false, false, false},
      {"http://me@localhost:5173/", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(isOpenableWebPage(c.address, c.http), c.web);
    EXPECT_EQ(isOpenableLocalPage(c.address), c.local);
  }
  vexa::testing::waitFor(openLocalPage("http://localhost:5173/app?x=1"));
  EXPECT_TRUE(desktop.log().constLast().endsWith("|http://localhost:5173/app?x=1"));
}

TEST(OpenInApps, ScansThePathAndOpensWithEachProgramsOwnArguments) {
  StubDesktop desktop;
  OpenInApps apps("linux", {{"PATH", desktop.bin("").chopped(1) + "::/nonexistent"}});
  const QList<OpenInApp> found = vexa::testing::waitFor(apps.scan());
  QStringList ids;
  for (const OpenInApp& app : found) ids.append(app.id);
  // The first terminal name found wins its row; terminals, the file manager, then editors.
  EXPECT_EQ(ids, (QStringList{"terminal", "files", "vscode", "zed"}));
  EXPECT_EQ(found[0].executable, desktop.bin("kitty"));
  EXPECT_EQ(found[1].name, "File Manager");
  EXPECT_EQ(apps.installed(), found);

  const QString notes = desktop.work("notes.txt");
  writeText(notes, "x\n");
  vexa::testing::waitFor(apps.open(found[2], notes, 12, 3));
  EXPECT_TRUE(desktop.logHas("code|" + QDir::currentPath() + "|--goto|" + notes + ":12:3"));
  vexa::testing::waitFor(apps.open(found[0], desktop.work()));
  EXPECT_TRUE(desktop.logHas("kitty|" + desktop.work() + "|--directory|" + desktop.work()));
  vexa::testing::waitFor(apps.open(found[1], desktop.work()));
  EXPECT_TRUE(desktop.logHas("stub-editor|" + QDir::currentPath() + "|" + desktop.work()));

  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(apps.open(found[2], desktop.work("deleted.txt"))); }),
            "Folder is unavailable");
  OpenInApp gone = found[3];
  gone.executable = desktop.bin("no-such-zed");
  EXPECT_EQ(failureOf([&] { vexa::testing::waitFor(apps.open(gone, desktop.work())); }), "Could not open Zed");
}

TEST(OpenInApps, CommandsFollowEachEditorsLineRule) {
  OpenInApps apps("windows", {});
  const auto app = [](const char* id, OpenInKind kind) { return OpenInApp{id, id, kind, QString("C:/p/") + id}; };
  struct Case {
    OpenInApp app;
    std::optional<int> line, column;
    QStringList arguments;
  };
  const QString file = "C:\\work\\app\\docs\\notes.txt";
  const Case cases[] = {
      {app("cursor", OpenInKind::editor), 12, 3, {"--goto", file + ":12:3"}},
      {app("cursor", OpenInKind::editor), 12, {}, {"--goto", file + ":12"}},
      {app("cursor", OpenInKind::editor), 0, 3, {file}},
      {app("android-studio", OpenInKind::editor), 12, {}, {"--line", "12", file}},
      {app("sublime", OpenInKind::editor), 12, {}, {file}},
      {app("zed", OpenInKind::editor), 12, 0, {file + ":12"}},
      {app("terminal", OpenInKind::terminal), {}, {}, {"-d", file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app.id.toStdString());
    EXPECT_EQ(apps.command(c.app, "C:/work/app/docs/notes.txt", c.line, c.column).arguments, c.arguments);
  }
  EXPECT_EQ(apps.command(OpenInApp{"files", "File Explorer", OpenInKind::files, {}}, "C:/w").program, "explorer.exe");
}

TEST(OpenInApps, CallsDuringAScanShareIt) {
  int asked = 0;
  OneShot<> gate;
  OpenInApps apps("linux", {{"PATH", "/a"}}, [&](QString) -> QCoro::Task<bool> {
    ++asked;
    co_await gate;
    co_return false;
  });
  auto first = apps.scan();
  auto second = apps.scan();
  gate.complete();
  EXPECT_EQ(vexa::testing::waitFor(std::move(first)).size(), 1);
  EXPECT_EQ(vexa::testing::waitFor(std::move(second)).size(), 1);
  const int perScan = asked;
  vexa::testing::waitFor(apps.scan());
  EXPECT_EQ(asked, 2 * perScan);
}

}  // namespace
}  // namespace vexa
