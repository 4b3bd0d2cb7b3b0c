#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointingDevice>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>

#include "testing/test_support.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/tests/widget_events.h"
#include "vexa_ui/src/widgets/app_key_caps.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {

void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) { vexa::testing::keyPress(w, key, mods); }
void release(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) { vexa::testing::keyRelease(w, key, mods); }

void enter(QWidget* target, const QPointingDevice* device = QPointingDevice::primaryPointingDevice()) {
  QEnterEvent event(QPointF(2, 2), QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), device);
  QApplication::sendEvent(target, &event);
}

void leave(QWidget* target) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(target, &event);
}

}  // namespace

TEST(AppKeyCaps, LightsHeldKeysWhileAnyViewExists) {
  QWidget host;
  auto* first = new AppKeyCaps({"⇧", "a"}, true, &host);
  auto* second = new AppKeyCaps({"A"}, true, &host);
  AppKeyCaps disabled({"a"}, false);
  EXPECT_EQ(AppKeyCaps::viewCount(), 3);
  EXPECT_GT(first->sizeHint().width(), 18 * 2);

  press(&host, Qt::Key_A);
  EXPECT_TRUE(first->isHeld(1));
  EXPECT_FALSE(first->isHeld(0));
  EXPECT_TRUE(second->isHeld(0));
  EXPECT_FALSE(disabled.isHeld(0));

  press(&host, Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(first->isHeld(0));
  release(&host, Qt::Key_Shift);
  EXPECT_FALSE(first->isHeld(0));

  delete first;
  EXPECT_TRUE(second->isHeld(0)) << "the other view stays lit";
  delete second;
  EXPECT_EQ(AppKeyCaps::heldKeyCount(), 1);
  release(&host, Qt::Key_A);
  press(&host, Qt::Key_B);
  EXPECT_EQ(AppKeyCaps::heldKeyCount(), 1);
}

TEST(AppKeyCaps, DisposingTheLastViewClearsTheHeldKeys) {
  QWidget host;
  {
    AppKeyCaps caps({"x"});
    press(&host, Qt::Key_X);
    EXPECT_TRUE(caps.isHeld(0));
  }
  EXPECT_EQ(AppKeyCaps::viewCount(), 0);
  EXPECT_EQ(AppKeyCaps::heldKeyCount(), 0);
  AppKeyCaps again({"x"});
  EXPECT_FALSE(again.isHeld(0)) << "a key pressed while no view watched is not remembered";
  release(&host, Qt::Key_X);
}

class TooltipTest : public ::testing::Test {
 protected:
  void SetUp() override { CustomTooltip::setClock(&clock); }
  void TearDown() override {
    CustomTooltip::dismissAll();
    CustomTooltip::setClock(nullptr);
  }

  // A window with a row of buttons, optionally inside a scope.
  std::unique_ptr<QWidget> makeWindow(bool scoped, bool side = false) {
    auto window = std::make_unique<QWidget>();
    window->resize(400, 300);
    auto* layout = new QVBoxLayout(window.get());
    row = new QWidget(window.get());
    auto* rowLayout = new QHBoxLayout(row);
    a = new QPushButton("A", row);
    b = new QPushButton("B", row);
    rowLayout->addWidget(a);
    rowLayout->addWidget(b);
    layout->addWidget(row);
    layout->addStretch();
    if (scoped) new CustomTooltipScope(row, side);
    CustomTooltip::attach(a, "Tip A", {"⌃", "A"});
    CustomTooltip::attach(b, "Tip B");
    window->show();
    return window;
  }

  FakeClock clock;
  QWidget* row = nullptr;
  QPushButton* a = nullptr;
  QPushButton* b = nullptr;
};

TEST_F(TooltipTest, OutsideAScopeShowsAfter800MsAndNotAfterLeaving) {
  auto window = makeWindow(false);
  enter(a);
  clock.advance(799ms);
  EXPECT_FALSE(CustomTooltip::of(a)->isShown());
  clock.advance(1ms);
  ASSERT_TRUE(CustomTooltip::of(a)->isShown());
  EXPECT_EQ(CustomTooltip::shownTooltip(), CustomTooltip::of(a));
  EXPECT_EQ(a->toolTip(), "Tip A");
  QWidget* bubble = CustomTooltip::of(a)->bubble();
  EXPECT_EQ(bubble->parentWidget(), window.get());
  EXPECT_EQ(bubble->y(), a->mapTo(window.get(), QPoint(0, 0)).y() + a->height() + 6) << "below the target";
  EXPECT_NE(bubble->findChild<AppKeyCaps*>(), nullptr);

  leave(a);
  EXPECT_FALSE(CustomTooltip::of(a)->isShown());
  enter(b);
  clock.advance(799ms);
  leave(b);
  clock.advance(10ms);
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);
}

TEST_F(TooltipTest, ScopedRowSwitchesQuickly) {
  auto window = makeWindow(true);
  enter(a);
  clock.advance(249ms);
  EXPECT_FALSE(CustomTooltip::of(a)->isShown());
  clock.advance(1ms);
  EXPECT_TRUE(CustomTooltip::of(a)->isShown());
  leave(a);
  clock.advance(400ms);
  enter(b);
  EXPECT_TRUE(CustomTooltip::of(b)->isShown()) << "within 500 ms of the last bubble hiding";
  leave(b);
  clock.advance(501ms);
  enter(a);
  EXPECT_FALSE(CustomTooltip::of(a)->isShown());
  clock.advance(250ms);
  EXPECT_TRUE(CustomTooltip::of(a)->isShown());
}

TEST_F(TooltipTest, OneBubbleInTheWholeProcess) {
  auto first = makeWindow(false);
  QPushButton* firstA = a;
  auto second = makeWindow(false);
  enter(firstA);
  clock.advance(800ms);
  EXPECT_TRUE(CustomTooltip::of(firstA)->isShown());
  enter(b);
  clock.advance(800ms);
  EXPECT_TRUE(CustomTooltip::of(b)->isShown());
  EXPECT_FALSE(CustomTooltip::of(firstA)->isShown());
  EXPECT_EQ(CustomTooltip::of(firstA)->bubble(), nullptr);
}

TEST_F(TooltipTest, TouchNeverStartsAHoverAndPressHidesUntilReentered) {
  auto window = makeWindow(false);
  QPointingDevice touch("touch", 99, QInputDevice::DeviceType::TouchScreen, QPointingDevice::PointerType::Finger,
                        QInputDevice::Capability::Position, 1, 0);
  enter(a, &touch);
  clock.advance(2s);
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);

  enter(a);
  clock.advance(800ms);
  ASSERT_TRUE(CustomTooltip::of(a)->isShown());
  vexa::testing::mouseClick(a);
  EXPECT_FALSE(CustomTooltip::of(a)->isShown());
  clock.advance(2s);
  EXPECT_FALSE(CustomTooltip::of(a)->isShown()) << "stays hidden while the pointer rests on it";
}

TEST_F(TooltipTest, KeyboardFocusShowsAtOnceEscapeAndClicksHide) {
  auto window = makeWindow(false);
  auto* edit = new QLineEdit(window.get());
  edit->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return window->isActiveWindow(); }));
  edit->setFocus(Qt::OtherFocusReason);

  // Focus moved by a click shows nothing.
  vexa::testing::mouseClick(a);
  a->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);

  edit->setFocus(Qt::OtherFocusReason);
  QWidget* before = QApplication::focusWidget();
  vexa::testing::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_NE(QApplication::focusWidget(), before);
  CustomTooltip* focused = CustomTooltip::of(QApplication::focusWidget());
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(focused->isShown()) << "without any wait";

  vexa::testing::mouseClick(window.get(), QPoint(5, 290));
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);

  // Escape hides the hovered bubble and still reaches the focused control.
  edit->setFocus(Qt::OtherFocusReason);
  edit->setText("typed");
  enter(b);
  clock.advance(800ms);
  ASSERT_TRUE(CustomTooltip::of(b)->isShown());
  bool reached = false;
  QObject::connect(edit, &QLineEdit::textChanged, [&] { reached = true; });
  edit->setClearButtonEnabled(false);
  vexa::testing::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);
  vexa::testing::keyClick(edit, Qt::Key_X, {}, "x");
  EXPECT_TRUE(reached);
}

TEST_F(TooltipTest, ScrollingHidesAndHoldsOffBubbles) {
  QWidget window;
  window.resize(300, 200);
  auto* area = new QScrollArea(&window);
  area->resize(300, 200);
  auto* inner = new QWidget;
  inner->resize(280, 1000);
  auto* button = new QPushButton("In list", inner);
  button->move(10, 10);
  area->setWidget(inner);
  CustomTooltip::attach(button, "Listed");
  window.show();

  enter(button);
  clock.advance(800ms);
  ASSERT_TRUE(CustomTooltip::of(button)->isShown());
  area->verticalScrollBar()->setValue(5);
  EXPECT_TRUE(ScrollTracker::instance().isScrolling());
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);

  leave(button);
  enter(button);
  clock.advance(299ms);
  EXPECT_TRUE(ScrollTracker::instance().isScrolling());
  EXPECT_EQ(CustomTooltip::shownTooltip(), nullptr);
  clock.advance(1ms);
  EXPECT_FALSE(ScrollTracker::instance().isScrolling());
  leave(button);
  enter(button);
  clock.advance(800ms);
  EXPECT_TRUE(CustomTooltip::of(button)->isShown());
}

TEST(TooltipPlacement, FollowsTheSideAndEdgeRules) {
  const QSizeF overlay(400, 300);
  const QSizeF bubble(100, 30);
  struct Case {
    const char* name;
    TooltipPlacement placement;
    QPointF expected;
  };
  const Case cases[] = {
      {"below", {QRectF(50, 50, 40, 20), {}, false, true, overlay}, {50, 76}},
      {"near the bottom goes above", {QRectF(50, 260, 40, 20), {}, false, true, overlay}, {50, 224}},
      {"prefer above", {QRectF(50, 100, 40, 20), {}, false, false, overlay}, {50, 64}},
      {"neither fits: below, clamped", {QRectF(50, 20, 40, 270), {}, false, true, QSizeF(400, 300)}, {50, 262}},
      {"right-to-left lines up right edges", {QRectF(200, 50, 40, 20), {}, true, true, overlay}, {140, 76}},
      {"clamped to the left edge", {QRectF(2, 50, 40, 20), {}, false, true, overlay}, {8, 76}},
      {"beside a side box", {QRectF(5, 100, 40, 20), QRectF(0, 0, 52, 300), false, true, overlay}, {60, 95}},
      {"side box keeps off the top", {QRectF(5, 0, 40, 10), QRectF(0, 0, 52, 300), false, true, overlay}, {60, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tooltipPosition(c.placement, bubble), c.expected) << c.name;
  }
  EXPECT_EQ(tooltipMaxSize({QRectF(), {}, false, true, QSizeF(1000, 300)}).width(), 300);
  EXPECT_EQ(tooltipMaxSize({QRectF(), {}, false, true, QSizeF(200, 300)}).width(), 184);
  EXPECT_EQ(tooltipMaxSize({QRectF(), QRectF(0, 0, 52, 300), false, true, QSizeF(200, 300)}).width(), 132);
  EXPECT_EQ(tooltipMaxSize({QRectF(), {}, false, true, QSizeF(10, 10)}), QSizeF(0, 0));
}

TEST_F(TooltipTest, EmptyMessageGivesNoTooltipAndNoText) {
  QPushButton button("x");
  EXPECT_EQ(CustomTooltip::attach(&button, QString()), nullptr);
  auto* tooltip = new CustomTooltip(&button, TooltipContent{});
  button.show();
  enter(&button);
  clock.advance(1s);
  EXPECT_FALSE(tooltip->isShown());
  EXPECT_TRUE(button.toolTip().isEmpty());
}

// A wrapping text takes the room the limit allows before it wraps; a short one stays narrow.
TEST_F(TooltipTest, TextWrapsOnlyPastThreeHundredPixels) {
  auto window = std::make_unique<QWidget>();
  window->resize(900, 400);
  auto* layout = new QVBoxLayout(window.get());
  auto* longTip = new QPushButton("long", window.get());
  auto* shortTip = new QPushButton("short", window.get());
  layout->addWidget(longTip);
  layout->addWidget(shortTip);
  layout->addStretch();
  const QString text = QStringLiteral("Fetch every remote, then show what changed on each branch");
  CustomTooltip::attach(longTip, text);
  CustomTooltip::attach(shortTip, "Tip");
  window->show();

  enter(longTip);
  clock.advance(1s);
  ASSERT_TRUE(CustomTooltip::of(longTip)->isShown());
  QWidget* bubble = CustomTooltip::of(longTip)->bubble();
  // As wide as its wrapped lines, which fill the 300 pixels but for the last word that did not fit.
  EXPECT_GT(bubble->width(), 250);
  EXPECT_LE(bubble->width(), 300);
  auto* label = bubble->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // Two lines at that width, where the narrow hint made four.
  EXPECT_LE(label->height(), 2 * label->fontMetrics().lineSpacing() + 2);
  leave(longTip);

  enter(shortTip);
  clock.advance(1s);
  ASSERT_TRUE(CustomTooltip::of(shortTip)->isShown());
  auto* shortLabel = CustomTooltip::of(shortTip)->bubble()->findChild<QLabel*>();
  EXPECT_LT(CustomTooltip::of(shortTip)->bubble()->width(), 80);
  EXPECT_LE(shortLabel->height(), shortLabel->fontMetrics().lineSpacing() + 2);
}
