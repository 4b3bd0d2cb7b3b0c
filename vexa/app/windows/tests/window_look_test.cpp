#include <gtest/gtest.h>

#include <QImage>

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

// What is drawn follows the theme the preferences hold, not the toolkit's default light palette,
// and the home window names its workspace by its name.
TEST_F(WindowLookTest, TheWindowIsDrawnInThePreferredThemeAndHomeNamesItsWorkspace) {
  for (const ThemePreference preference : {ThemePreference::dark, ThemePreference::light}) {
    SCOPED_TRACE(int(preference));
    workspace.themePreference = preference;
    workspace.notifyListeners();
    WindowSession* window = openWindow(page(repo));
    const bool dark = preference == ThemePreference::dark;
    const QColor expected =
        buildAppTheme(dark, AppThemeContrast::standard, std::nullopt)->palette.color(QPalette::Window);
    const QImage drawn = window->native().window()->grab().toImage();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(QColor(drawn.pixel(2, 2)), expected) << QColor(drawn.pixel(2, 2)).name().toStdString();
    closeAndWait(window);
  }
  WindowSession* home = openWindow(this->home());
  EXPECT_EQ(app(home)->shownName(), QStringLiteral("Workspace w1"));
}

}  // namespace
}  // namespace vexa
