#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <optional>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/app_logo.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/src/widgets/theme_menu_button.h"
#include "vexa_ui/tests/widget_events.h"

using namespace vexa;

namespace {

// ---- logo ----------------------------------------------------------------------------------

class AppLogoTest : public ::testing::Test {
 protected:
  void SetUp() override { AppLogo::clearCache(); }
  void TearDown() override { AppLogo::clearCache(); }

  // The logo drawn into an image at the ratio; answers its centre pixel.
  static QColor centreAt(int size, double ratio) {
    AppLogo logo(size);
    QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    logo.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(image.width() / 2, image.height() / 4);
  }
};

TEST_F(AppLogoTest, DensityFollowsSizeAndRatio) {
  struct Case {
    double ratio;
    int size;
    int density;
  };
  for (const Case& c : {Case{1.5, 22, 2}, Case{2, 32, 3}, Case{1, 10, 1}, Case{1, 22, 1}, Case{3, 66, 3},
                        Case{0.5, 22, 1}}) {
    EXPECT_EQ(AppLogo::densityFor(c.ratio, c.size), c.density) << c.ratio << " " << c.size;
  }
}

TEST_F(AppLogoTest, TheBuiltInAssetsDecodeOnceAtTheirSizes) {
  vexa::testing::waitFor(AppLogo::load());
  for (int density = 1; density <= 3; ++density) {
    ASSERT_TRUE(AppLogo::cached(density).has_value());
    EXPECT_EQ(AppLogo::cached(density)->size(), QSize(22 * density, 22 * density));
  }

  int reads = 0;
  vexa::testing::waitFor(AppLogo::load([&reads](const QString&) {
    ++reads;
    return QByteArray();
  }));
  EXPECT_EQ(reads, 0);
}

TEST_F(AppLogoTest, AnUndecodableAssetLeavesTheEarlierDensitiesDrawn) {
  QStringList asked;
  auto reader = [&asked](const QString& name) {
    asked << name;
    if (name.endsWith("44.png")) return QByteArray("not a picture");
    QFile file(":/" + name);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  };
  EXPECT_THROW(vexa::testing::waitFor(AppLogo::load(reader)), FormatError);
  EXPECT_EQ(asked, QStringList({"assets/icons/logo-22.png", "assets/icons/logo-44.png"}));
  EXPECT_TRUE(AppLogo::cached(1).has_value());
  EXPECT_FALSE(AppLogo::cached(2).has_value());
  EXPECT_FALSE(AppLogo::cached(3).has_value());

  EXPECT_GT(centreAt(22, 1).alpha(), 200) << "density 1 is drawn";
  EXPECT_EQ(centreAt(22, 2).alpha(), 0) << "nothing where density 2 is asked for";
}

// ---- theme menu ----------------------------------------------------------------------------

struct MenuWindow {
  MenuWindow() {
    auto* layout = new QVBoxLayout(&window);
    button = new ThemeMenuButton(
        ThemePreference::system,
        [this](ThemePreference preference) {
          chosen.push_back(preference);
          // What the workspace model does: store it and switch the window's theme.
          button->setCurrent(preference);
          setWidgetTheme(&window, buildAppTheme(preference == ThemePreference::dark, AppThemeContrast::standard,
                                                std::nullopt));
        },
        [this] { ++appearance; }, &window);
    layout->addWidget(button);
    setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
    window.show();
  }

  // Opens the menu and clicks the row with the key.
  void choose(const QString& key) {
    button->menuButton()->toggle();
    ASSERT_TRUE(button->menuButton()->isOpen());
    QWidget* row = nullptr;
    for (QWidget* candidate : button->menuButton()->popup()->rowWidgets()) {
      if (candidate->objectName() == key) row = candidate;
    }
    ASSERT_NE(row, nullptr) << key.toStdString();
    vexa::testing::mouseClick(row);
  }

  QWidget window;
  ThemeMenuButton* button;
  std::vector<ThemePreference> chosen;
  int appearance = 0;
};

TEST(ThemeMenuButtonTest, EntriesMarkTheCurrentPreference) {
  auto groups = appMenuGroups<ThemeMenuButton::Choice>(ThemeMenuButton::entries(ThemePreference::light), {});
  ASSERT_EQ(groups.size(), 2u);
  QStringList labels, keys;
  QList<bool> marks;
  for (const auto& group : groups) {
    for (const auto& row : group.rows) {
      labels << row.label;
      keys << row.key;
      marks << row.checked.value_or(false);
    }
  }
  EXPECT_EQ(labels, QStringList({"System", "Light", "Dark", "Palette and contrast…"}));
  EXPECT_EQ(keys, QStringList({"theme-system", "theme-light", "theme-dark", "theme-appearance"}));
  EXPECT_EQ(marks, QList<bool>({false, true, false, false}));
}

TEST(ThemeMenuButtonTest, ChoosingSwitchesTheThemeAndTheAppearanceEntryOpensSettings) {
  MenuWindow w;
  EXPECT_EQ(w.button->menuButton()->objectName(), "theme-menu");
  auto* trigger = qobject_cast<QAbstractButton*>(w.button->menuButton()->trigger());
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(CustomTooltip::of(trigger)->content().message, "Theme: System");
  EXPECT_FALSE(themeOf(&w.window)->dark);

  w.choose("theme-dark");
  EXPECT_EQ(w.chosen, std::vector<ThemePreference>({ThemePreference::dark}));
  EXPECT_TRUE(themeOf(&w.window)->dark);
  EXPECT_FALSE(w.button->menuButton()->isOpen());
  EXPECT_EQ(trigger->text(), ThemeMenuButton::icon(ThemePreference::dark));
  EXPECT_EQ(CustomTooltip::of(trigger)->content().message, "Theme: Dark");

  // The current preference chosen again is still passed on.
  w.choose("theme-dark");
  EXPECT_EQ(w.chosen.size(), 2u);

  w.choose("theme-light");
  EXPECT_FALSE(themeOf(&w.window)->dark);

  w.choose("theme-appearance");
  EXPECT_EQ(w.appearance, 1);
  EXPECT_EQ(w.chosen.size(), 3u);
}

}  // namespace
