#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QWheelEvent>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/controls/pull_to_refresh.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/widgets/error_edge.h"

using namespace vexa;
using namespace std::chrono_literals;

namespace {

struct Fixture {
  FakeClock clock;
  QListWidget* list = new QListWidget;
  int refreshes = 0;
  OneShot<> gate;
  bool fail = false;
  std::unique_ptr<AppPullToRefresh> view;
  Fixture() {
    for (int i = 0; i < 100; ++i) list->addItem(QString("row %1").arg(i));
    view = std::make_unique<AppPullToRefresh>(
        list,
        [this]() -> QCoro::Task<void> {
          ++refreshes;
          co_await gate;
          if (fail) throw StateError("The list could not be read.");
        },
        true, false, clock);
    setWidgetTheme(view.get(), buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
    view->resize(300, 400);
    view->show();
  }
  // Pixels the user pulls down (positive) or pushes back (negative).
  bool wheel(double pull, Qt::ScrollPhase phase = Qt::NoScrollPhase, double sideways = 0,
             Qt::KeyboardModifiers mods = {}) {
    const bool pixels = phase != Qt::NoScrollPhase;
    const QPoint pixel = pixels ? QPoint(int(sideways), int(pull)) : QPoint();
    const QPoint angle = pixels ? QPoint() : QPoint(int(sideways * 2), int(pull * 2));
    QWheelEvent event(QPointF(10, 10), list->viewport()->mapToGlobal(QPointF(10, 10)), pixel, angle, Qt::NoButton,
                      mods, phase, false);
    return QApplication::sendEvent(list->viewport(), &event) && event.isAccepted();
  }
};

}  // namespace

TEST(PullToRefresh, WheelTurnsAddUpStartOnceAndRestResets) {
  Fixture f;
  f.wheel(60);
  EXPECT_EQ(f.view->data().distance, 60);
  EXPECT_EQ(f.view->hint(), "Pull to refresh");
  f.clock.advance(249ms);
  f.wheel(36);
  EXPECT_EQ(f.refreshes, 1);
  EXPECT_TRUE(f.view->data().refreshing);
  EXPECT_EQ(f.view->hint(), "");
  EXPECT_TRUE(f.view->edge()->isActive());
  f.wheel(200);
  EXPECT_EQ(f.refreshes, 1);
  f.gate.complete();
  QApplication::processEvents();
  EXPECT_FALSE(f.view->data().refreshing);
  f.clock.advance(250ms);
  EXPECT_FALSE(f.view->data().latched);

  // Short of the distance, the pull goes 250 ms after the last turn.
  f.wheel(40);
  f.clock.advance(250ms);
  EXPECT_EQ(f.view->data().distance, 0);
  EXPECT_EQ(f.view->hint(), "");

  // Sideways movement or a sideways modifier does nothing.
  f.wheel(40, Qt::NoScrollPhase, 80);
  f.wheel(40, Qt::NoScrollPhase, 0, Qt::ShiftModifier);
  EXPECT_EQ(f.view->data().distance, 0);
}

TEST(PullToRefresh, TouchpadGestureRefreshesOnReleaseFrom96) {
  Fixture f;
  for (double total : {95.0, 96.0}) {
    SCOPED_TRACE(total);
    const int before = f.refreshes;
    f.wheel(0, Qt::ScrollBegin);
    f.wheel(total, Qt::ScrollUpdate);
    EXPECT_EQ(f.view->data().distance, total);
    EXPECT_EQ(f.view->hint(), total >= 96 ? "Release to refresh" : "Pull to refresh");
    f.wheel(0, Qt::ScrollEnd);
    EXPECT_EQ(f.refreshes, before + (total >= 96 ? 1 : 0));
    EXPECT_EQ(f.view->data().distance, 0);
  }
  f.gate.complete();
  QApplication::processEvents();
  // Further than 144 stays at 144; pushing back shrinks at once.
  f.wheel(0, Qt::ScrollBegin);
  f.wheel(100, Qt::ScrollUpdate);
  f.wheel(100, Qt::ScrollUpdate);
  EXPECT_EQ(f.view->data().distance, 144);
  f.wheel(-30, Qt::ScrollUpdate);
  EXPECT_EQ(f.view->data().distance, 114);
  f.wheel(0, Qt::ScrollEnd);
}

TEST(PullToRefresh, BusyBlocksPullsAndFailuresShowOnTheEdge) {
  Fixture f;
  f.view->setBusy(true);
  f.wheel(120);
  EXPECT_EQ(f.view->data().distance, 0);
  EXPECT_TRUE(f.view->edge()->isActive());
  EXPECT_EQ(f.view->hint(), "");
  f.view->setBusy(false);
  f.clock.advance(250ms);

  f.fail = true;
  f.wheel(120);
  EXPECT_EQ(f.refreshes, 1);
  f.gate.complete();
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_FALSE(f.view->data().refreshing);
  ASSERT_TRUE(f.view->errorEdge());
  // Pulling again works once the next gesture starts.
  f.clock.advance(250ms);
  f.fail = false;
  f.gate = OneShot<>();
  f.gate.complete();
  f.wheel(120);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(f.refreshes, 2);
  EXPECT_FALSE(f.view->errorEdge());

  f.view->setReversed(true);
  f.clock.advance(250ms);
  f.wheel(50);
  EXPECT_EQ(f.view->hint(), "");
}
