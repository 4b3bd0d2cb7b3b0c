#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/desktop_windows.h"
#include "vexa/app/windows/native_windows.h"
#include "vexa/app/windows/repository_app.h"
#include "vexa/app/windows/tests/coordinator_fixture.h"
#include "vexa_ui/src/theme/app_theme.h"

namespace vexa {
namespace {

using testing::CoordinatorFixture;

class WindowLookTest : public ::testing::Test, public CoordinatorFixture {
 protected:
  void SetUp() override {
    repo = repository(QStringLiteral("a"));
    workspace.addProject(QStringLiteral("pa"), repo, QStringLiteral("w1"));
    realWindows = true;
    start();
    desktop = std::make_unique<DesktopWindows>(*coordinator, AppServices::defaults());
  }

  RepositoryApp* app(WindowSession* window) { return desktop->contentOf(window)->app(); }

  QString repo;
  std::unique_ptr<DesktopWindows> desktop;
};

// The home window names its workspace as the user named it, not by its id.
TEST_F(WindowLookTest, TheHomeWindowNamesItsWorkspace) {
  WindowSession* home = openWindow(this->home());
  EXPECT_EQ(app(home)->shownName(), QStringLiteral("Workspace w1"));
}

// What the window system is handed follows the theme the preferences hold, not the toolkit's light
// grey that the style sheet's polish would otherwise give every widget it styles.
TEST_F(WindowLookTest, TheWindowIsDrawnInThePreferredTheme) {
  for (const ThemePreference preference : {ThemePreference::dark, ThemePreference::light}) {
    SCOPED_TRACE(int(preference));
    workspace.themePreference = preference;
    workspace.notifyListeners();
    WindowSession* window = openWindow(page(repo));
    const bool dark = preference == ThemePreference::dark;
    const QColor expected =
        buildAppTheme(dark, AppThemeContrast::standard, std::nullopt)->palette.color(QPalette::Window);
    // What the window system was handed, not a fresh rendering of the widgets.
    QWidget* native = window->native().window();
    QImage drawn;
    EXPECT_TRUE(vexa::testing::waitUntil([&] {
      drawn = native->screen()->grabWindow(native->winId()).toImage();
      return !drawn.isNull() && drawn.valid(2, 2) && QColor(drawn.pixel(2, 2)) == expected;
    })) << (drawn.valid(2, 2) ? QColor(drawn.pixel(2, 2)).name().toStdString() : std::string("nothing drawn"));
    closeAndWait(window);
  }
}

}  // namespace
}  // namespace vexa
