#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "vexa_ui/src/controls/pitch_page.h"
#include "vexa_ui/src/controls/sync_badge_action.h"
#include "vexa_ui/src/theme/app_theme.h"

using namespace vexa;

TEST(PitchPage, LayoutFollowsTheWidth) {
  struct Case {
    double width;
    bool side;
    double text;
    bool large;
  };
  const std::vector<Case> cases = {
      {971, false, 520, true}, {972, true, 360, false}, {1092, true, 480, true}, {2000, true, 520, true},
      {400, false, 304, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const PitchLayout layout = PitchLayout::of(c.width, 800);
    EXPECT_EQ(layout.sideBySide, c.side);
    EXPECT_EQ(layout.textWidth, c.text);
    EXPECT_EQ(layout.largeHeadline, c.large);
  }
  EXPECT_EQ(PitchLayout::of(1400, std::nullopt).topInset, 48);
  EXPECT_EQ(PitchLayout::of(1400, 1000.0).topInset, 170);
}

TEST(PitchPage, DevicesShowThreeAndMoreFromFive) {
  QWidget window;
  setWidgetTheme(&window, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
  auto devices = [&](int n) {
    QList<PitchDevice*> list;
    for (int i = 0; i < n; ++i) list << new PitchDevice(QString("Phone %1").arg(i), PitchDeviceState::connected, "paired");
    return list;
  };
  PitchDevices four("Paired phones", devices(4), {}, &window);
  EXPECT_EQ(four.findChildren<PitchDevice*>().size(), 4);
  EXPECT_FALSE(four.findChild<QPushButton*>("pitch-devices-more"));
  int more = 0;
  PitchDevices five("Paired phones", devices(5), [&] { ++more; }, &window);
  QApplication::processEvents();
  EXPECT_EQ(five.findChildren<PitchDevice*>().size(), 3);
  auto* button = five.findChild<QPushButton*>("pitch-devices-more");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), "2 more…");
  button->click();
  EXPECT_EQ(more, 1);
  EXPECT_EQ(five.findChild<QLabel*>("pitch-heading-count")->text(), "5");
  EXPECT_EQ(five.findChild<QLabel*>("pitch-heading")->text(), "PAIRED PHONES");
}

TEST(SyncBadges, BadgesAndDisabledActions) {
  EXPECT_EQ(SyncBadgeAction::badgeText(std::nullopt), "");
  EXPECT_EQ(SyncBadgeAction::badgeText(0), "");
  EXPECT_EQ(SyncBadgeAction::badgeText(99), "99");
  EXPECT_EQ(SyncBadgeAction::badgeText(150), "99+");
  int pulls = 0;
  SyncBadgeAction pull("Pull", QChar(0xe2c4), 3, [&] { ++pulls; }, "Pull 3 commits", true);
  EXPECT_EQ(pull.objectName(), "sync-pull");
  pull.click();
  EXPECT_EQ(pulls, 1);
  SyncBadgeAction push("Push", QChar(0xe2c6), 2, nullptr, "Nothing to push", false);
  EXPECT_FALSE(push.isEnabled());
  EXPECT_EQ(push.accessibleName(), "Push");
  SyncActions labelled({new SyncBadgeAction("Fetch", QChar(0xe627), {}, [] {}, "Fetch", true),
                        new SyncBadgeAction("Pull", QChar(0xe2c4), {}, [] {}, "Pull", true),
                        new SyncBadgeAction("Push", QChar(0xe2c6), {}, [] {}, "Push", true)},
                       true);
  EXPECT_EQ(labelled.dividerCount(), 2);
  SyncActions bare({new SyncBadgeAction("Fetch", QChar(0xe627), {}, [] {}, "Fetch", false)}, false);
  EXPECT_EQ(bare.dividerCount(), 0);
}
