#include <gtest/gtest.h>

#include "vexa/app/windows/repository_app.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {
namespace {

TEST(RepositoryAppTest, ShowsTheRepositoryNameAndTheNotice) {
  RepositoryApp app(WindowContext{.workspaceId = "default", .path = QStringLiteral("/somewhere/my-repo")}, true,
                    QStringLiteral("Could not read preferences."));
  EXPECT_EQ(app.shownName(), "my-repo");
  EXPECT_EQ(themeOf(&app), buildAppTheme(true, AppThemeContrast::standard, std::nullopt));
  EXPECT_EQ(app.shownNotice(), "Could not read preferences.");

  app.setNotice(std::nullopt);
  EXPECT_TRUE(app.shownNotice().isEmpty());
}

TEST(RepositoryAppTest, AHomeWindowShowsItsWorkspace) {
  RepositoryApp app(WindowContext{.workspaceId = "default"}, false, std::nullopt);
  EXPECT_EQ(app.shownName(), "default");
  EXPECT_TRUE(app.shownNotice().isEmpty());
}

}  // namespace
}  // namespace vexa
