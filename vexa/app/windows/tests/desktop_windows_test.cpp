#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/desktop_windows.h"
#include "vexa/app/windows/native_windows.h"
#include "vexa/app/windows/repository_app.h"
#include "vexa/app/windows/tests/coordinator_fixture.h"
#include "vexa_ui/src/theme/app_theme.h"

namespace vexa {
namespace {

using testing::CoordinatorFixture;

class DesktopWindowsTest : public ::testing::Test, public CoordinatorFixture {
 protected:
  void SetUp() override {
    repoA = repository(QStringLiteral("a"));
    repoB = repository(QStringLiteral("b"));
    workspace.addProject(QStringLiteral("pa"), repoA, QStringLiteral("w1"));
    workspace.addProject(QStringLiteral("pb"), repoB, QStringLiteral("w1"));
    realWindows = true;
    start();
    desktop = std::make_unique<DesktopWindows>(*coordinator, AppServices::defaults());
  }

  RepositoryApp* app(WindowSession* window) { return desktop->contentOf(window)->app(); }
  const RepositoryActions& actions(WindowSession* window) { return app(window)->actions(); }
  bool titled(WindowSession* window, const QString& title) {
    return vexa::testing::waitUntil([&] { return window->native().window()->windowTitle() == title; });
  }

  QString repoA;
  QString repoB;
  std::unique_ptr<DesktopWindows> desktop;
};

TEST_F(DesktopWindowsTest, TitlesNameTheWorkspaceAndFollowNavigation) {
  WindowSession* window = openWindow(page(repoA));
  EXPECT_EQ(window->native().window()->size(), QSize(1200, 800));
  EXPECT_TRUE(titled(window, QStringLiteral("Workspace w1 · ") + page(repoA).label()));
  coordinator->navigate(window, page(repoB));
  EXPECT_TRUE(titled(window, QStringLiteral("Workspace w1 · ") + page(repoB).label()));
  EXPECT_EQ(app(window)->shownName(), QStringLiteral("b"));

  // A page with a draft stays on its removed workspace.
  const QString repoC = repository(QStringLiteral("c"));
  workspace.addProject(QStringLiteral("pc"), repoC, QStringLiteral("w2"));
  WindowSession* orphan = openWindow(page(repoC, "w2"));
  orphan->bloc().setCommitDraft(QStringLiteral("keep me"));
  workspace.ids.removeAll(QStringLiteral("w2"));
  workspace.notifyListeners();
  EXPECT_TRUE(titled(orphan, QStringLiteral("Removed workspace · ") + page(repoC, "w2").label()));
}

TEST_F(DesktopWindowsTest, TheScopesOpenerOpensAMarkdownViewerTitledWithTheFileName) {
  WindowSession* window = openWindow(home());
  const auto opener = AppServicesScope::markdownWindowsOf(app(window));
  ASSERT_TRUE(opener);
  EXPECT_EQ(AppServicesScope::read(app(window)), AppServices::defaults());
  MarkdownWindowRequest request;
  request.path = QStringLiteral("C:\\docs\\notes.md");
  vexa::testing::waitFor(opener->open(request));
  ASSERT_EQ(coordinator->windows().size(), 2);
  WindowSession* viewer = coordinator->windows().last();
  EXPECT_EQ(viewer->context(), home());
  EXPECT_TRUE(titled(viewer, QStringLiteral("notes.md · vexa")));
  EXPECT_EQ(app(viewer)->markdown()->path, QStringLiteral("C:\\docs\\notes.md"));
}

TEST_F(DesktopWindowsTest, OnlyItsOwnWindowsActivationMakesASessionActive) {
  WindowSession* first = openWindow(home(QStringLiteral("w2")));
  WindowSession* second = openWindow(home());
  auto activeIn = [&](WindowSession* window, const QString& workspaceId) {
    return vexa::testing::waitUntil([&] {
      return QApplication::activeWindow() == window->native().window() && workspace.current == workspaceId;
    });
  };
  first->native().activate();
  ASSERT_TRUE(activeIn(first, QStringLiteral("w2")));
  const QDateTime stamped(QDate(2020, 1, 1), QTime(12, 0));
  first->updatedAt = stamped;
  second->native().activate();
  ASSERT_TRUE(activeIn(second, QStringLiteral("w1")));
  EXPECT_EQ(first->updatedAt, stamped);
}

TEST_F(DesktopWindowsTest, BackAndForwardAreAbsentAtTheEndsOfTheTrail) {
  WindowSession* window = openWindow(home());
  EXPECT_FALSE(actions(window).back);
  EXPECT_FALSE(actions(window).forward);
  coordinator->navigate(window, page(repoA));
  EXPECT_TRUE(actions(window).back);
  EXPECT_FALSE(actions(window).forward);
  actions(window).back();
  EXPECT_EQ(window->context(), home());
  EXPECT_FALSE(actions(window).back);
  ASSERT_TRUE(actions(window).forward);
  actions(window).forward();
  EXPECT_EQ(window->context(), page(repoA));
}

TEST_F(DesktopWindowsTest, WindowActionsReachTheCoordinatorForTheirWindow) {
  WindowSession* window = openWindow(home());
  vexa::testing::waitFor(actions(window).openRepositoryHere(repoA));
  EXPECT_EQ(window->context(), page(repoA));
  vexa::testing::waitFor(actions(window).openRepositoryInNewWindow(repoA));
  ASSERT_EQ(coordinator->windows().size(), 2);
  EXPECT_EQ(coordinator->windows().last()->context(), page(repoA));
  actions(window).home();
  EXPECT_EQ(window->context(), home());
  EXPECT_EQ(actions(window).workspaceName(QStringLiteral("w2")), QStringLiteral("Workspace w2"));

  // No window shows the other workspace yet: its home opens in a new one.
  vexa::testing::waitFor(actions(window).switchWorkspace(QStringLiteral("w2")));
  ASSERT_EQ(coordinator->windows().size(), 3);
  EXPECT_EQ(coordinator->windows().last()->context(), home(QStringLiteral("w2")));
  EXPECT_EQ(workspace.current, QStringLiteral("w2"));

  actions(window).closeWindow();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return !coordinator->windows().contains(window); }));
}

TEST_F(DesktopWindowsTest, CopyDraftsPutsEveryDraftOfTheWindowOnTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("left over"));
  WindowSession* window = openWindow(home());
  actions(window).copyDrafts();
  EXPECT_EQ(clipboard->text(), QString());

  window->bloc().setCommitDraft(QStringLiteral("from home"));
  coordinator->navigate(window, page(repoA));
  coordinator->navigate(window, page(repoB));
  window->bloc().setCommitDraft(QStringLiteral("fix b\n\nbody"));
  actions(window).copyDrafts();
  EXPECT_EQ(clipboard->text(),
            QStringLiteral("w1 · \nfrom home\n\nw1 · ") + repoB + QStringLiteral("\nfix b\n\nbody"));
}

TEST_F(DesktopWindowsTest, TheContentShowsTheNoticeFollowsTheThemeAndGoesWithItsWindow) {
  WindowSession* window = openWindow(page(repoA));
  QWidget* native = window->native().window();
  EXPECT_EQ(themeOf(native), buildAppTheme(true, AppThemeContrast::standard, std::nullopt));
  EXPECT_TRUE(app(window)->shownNotice().isEmpty());

  workspace.startNotice = QStringLiteral("Could not restore the last window: gone");
  workspace.themePreference = ThemePreference::light;
  workspace.notifyListeners();
  EXPECT_EQ(app(window)->shownNotice(), QStringLiteral("Could not restore the last window: gone"));
  EXPECT_EQ(themeOf(native), buildAppTheme(false, AppThemeContrast::standard, std::nullopt));

  QPointer<WindowContent> content = desktop->contentOf(window);
  closeAndWait(window);
  EXPECT_TRUE(content.isNull());
  EXPECT_EQ(desktop->contentOf(window), nullptr);
}

}  // namespace
}  // namespace vexa
