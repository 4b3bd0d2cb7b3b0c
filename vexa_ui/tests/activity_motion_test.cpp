#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <cmath>
#include <numbers>

#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include "vexa_ui/src/widgets/agent_motion.h"
#include "vexa_ui/src/widgets/comet_painter.h"
#include "vexa_ui/src/widgets/motion_preference.h"
#include "vexa_ui/src/widgets/pending_pulse.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {

const CometColors kColors{QColor(255, 0, 0), QColor(0, 0, 255), 1.0};

QImage paintBar(QSize size, const CometFrame& frame) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintComet(painter, QSizeF(size), kColors, frame);
  return image;
}

QImage paintSpinner(QSize size, const CometFrame& frame, double stroke) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintRing(painter, QSizeF(size), kColors, frame, stroke);
  return image;
}

struct ReducedMotion {
  ReducedMotion() { MotionPreference::instance().setAnimationsDisabled(true); }
  ~ReducedMotion() { MotionPreference::instance().setAnimationsDisabled(false); }
};

}  // namespace

TEST(CometPainter, KnownValuesAndTheStillPose) {
  const QSize size(200, 4);
  // Full: body and head reach the right end, whose pixel is the head colour without glow.
  const QImage full = paintBar(size, {1.0, {}});
  const QColor end = full.pixelColor(197, 2);
  EXPECT_GT(end.blue(), 2 * end.red()) << "the head colour leads";
  EXPECT_GT(end.alpha(), 240);
  // Zero: the bare track, body at 0.14.
  const QImage empty = paintBar(size, {0.0, {}});
  EXPECT_NEAR(empty.pixelColor(100, 2).alphaF(), 0.14, 0.01);
  EXPECT_EQ(empty.pixelColor(100, 2).red(), 255);
  // Values out of range draw like the nearest end.
  EXPECT_EQ(paintBar(size, {-0.5, {}}), empty);
  EXPECT_EQ(paintBar(size, {1.5, {}}), full);
  // Unknown without a clock: the track again at half opacity, over the whole width.
  const QImage still = paintBar(size, {std::nullopt, std::nullopt});
  for (int x : {10, 100, 190}) EXPECT_NEAR(still.pixelColor(x, 2).alphaF(), 0.14 + 0.5 * 0.86, 0.02) << x;
  // The last 18 % of a period shows the bare track.
  EXPECT_EQ(paintBar(size, {std::nullopt, 0.9}), empty);
  EXPECT_NE(paintBar(size, {std::nullopt, 0.4}), empty);
}

TEST(CometPainter, RingGeometryAndStillPose) {
  EXPECT_DOUBLE_EQ(ringRadius(QSizeF(12, 12), 2), 5);
  QImage squeezed = paintSpinner(QSize(2, 2), {0.5, {}}, 2);
  QImage blank(QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  EXPECT_EQ(squeezed, blank);

  // The still pose: a 162° arc from the top to its head at 72°.
  const QImage still = paintSpinner(QSize(60, 60), {std::nullopt, std::nullopt}, 4);
  const double r = ringRadius(QSizeF(60, 60), 4);
  auto onRing = [&](double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return still.pixelColor(int(30 + r * std::cos(a)), int(30 + r * std::sin(a)));
  };
  EXPECT_GT(onRing(72).blue(), 150) << "the head";
  EXPECT_LT(onRing(180).alphaF(), 0.3) << "left of the circle only the track";
  EXPECT_GT(onRing(40).alphaF(), 0.6) << "inside the arc";
}

TEST(CometIndicator, OwnClockGlideAndAccessibleValue) {
  FakeClock clock;
  AppProgressBar bar;
  bar.setClock(clock);
  AppSpinner spinner;
  spinner.setClock(clock);
  EXPECT_TRUE(bar.clockRunning());
  clock.advance(375ms);
  EXPECT_NEAR(*bar.phase(), 0.25, 1e-9);
  EXPECT_NEAR(*spinner.phase(), 375.0 / 1100.0, 1e-9);
  clock.advance(1500ms);
  EXPECT_NEAR(*bar.phase(), 0.25, 1e-9) << "repeats every 1.5 s";

  bar.setValue(0.2);
  EXPECT_FALSE(bar.clockRunning());
  EXPECT_DOUBLE_EQ(bar.shownValue(), 0.2) << "the first value shows at once";
  bar.setValue(0.6);
  clock.advance(130ms);
  EXPECT_NEAR(bar.shownValue(), 0.2 + 0.4 * 0.875, 1e-6) << "ease-out cubic half way";
  clock.advance(130ms);
  EXPECT_DOUBLE_EQ(bar.shownValue(), 0.6);
  EXPECT_EQ(bar.accessibleDescription(), "60%");

  bar.setValue(std::nullopt);
  EXPECT_TRUE(bar.clockRunning());
  EXPECT_TRUE(bar.frame().phase.has_value());
  EXPECT_EQ(bar.accessibleDescription(), "");
  EXPECT_EQ(CometIndicator::valueText(0.456), "46%");
  EXPECT_EQ(CometIndicator::valueText(std::nullopt), "");
}

TEST(CometIndicator, ReducedMotionStandsStillAndJumps) {
  FakeClock clock;
  AppProgressBar bar;
  bar.setClock(clock);
  ReducedMotion reduced;
  EXPECT_FALSE(bar.clockRunning());
  EXPECT_FALSE(bar.frame().phase.has_value());
  bar.setValue(0.2);
  bar.setValue(0.6);
  EXPECT_DOUBLE_EQ(bar.shownValue(), 0.6);
}

namespace {

class FakeMotion : public AgentMotion {
 public:
  std::function<void()> acquire() override {
    ++users;
    auto released = std::make_shared<bool>(false);
    return [this, released] {
      if (std::exchange(*released, true)) return;
      --users;
    };
  }
  double animation() const override { return phase; }
  void setPhase(double p) {
    phase = p;
    Q_EMIT animationChanged(p);
  }
  int users = 0;
  double phase = 0;
};

}  // namespace

TEST(PendingPulse, PulsesToTheWindowsMotionAndHoldsItsLeaseOnlyWhileActive) {
  FakeMotion motion;
  QWidget window;
  new AgentMotionScope(&window, &motion);
  auto* pulse = new PendingPulse(new QLabel("waiting"), true, &window);
  window.show();
  EXPECT_EQ(motion.users, 1);
  EXPECT_NEAR(pulse->opacity(), 1.0, 1e-9);
  motion.setPhase(0.5);
  EXPECT_NEAR(pulse->opacity(), 0.3, 1e-9);

  {
    ReducedMotion reduced;
    EXPECT_EQ(motion.users, 0);
    EXPECT_NEAR(pulse->opacity(), 0.45, 1e-9);
  }
  EXPECT_EQ(motion.users, 1);
  pulse->setActive(false);
  EXPECT_EQ(motion.users, 0);
  EXPECT_NEAR(pulse->opacity(), 1.0, 1e-9);
  pulse->setActive(true);
  EXPECT_EQ(motion.users, 1);
  delete pulse;
  EXPECT_EQ(motion.users, 0);

  QWidget outside;
  PendingPulse lonely(new QLabel("waiting"), true, &outside);
  outside.show();
  EXPECT_NEAR(lonely.opacity(), 0.45, 1e-9);
}
