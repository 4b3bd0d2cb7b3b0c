#include "vexa/app/di/app_lifecycle_listener.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "testing/test_support.h"
#include "vexa/app/workspace/bool_notifier.h"

namespace vexa {
namespace {

// Qt on X11 never reports the application hidden, so the flag follows the windows: hidden once
// every window is minimised or unmapped, shown again with any one of them.
TEST(AppLifecycleListenerTest, HiddenWhenEveryWindowIsMinimisedOrUnmapped) {
  BoolNotifier hidden;
  AppLifecycleListener listener(hidden);
  EXPECT_FALSE(hidden.value());  // no window yet
  QWidget first;
  QWidget second;
  first.show();
  second.show();
  struct Step {
    const char* name;
    std::function<void()> act;
    bool hidden;
  };
  const Step steps[] = {
      {"both shown", [] {}, false},
      {"one minimised", [&] { first.showMinimized(); }, false},
      {"both minimised", [&] { second.showMinimized(); }, true},
      {"one restored", [&] { first.showNormal(); }, false},
      {"one unmapped, one minimised", [&] { first.hide(); }, true},
      {"shown again", [&] { second.showNormal(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_TRUE(vexa::testing::waitUntil([&] { return hidden.value() == step.hidden; }));
  }
}

}  // namespace
}  // namespace vexa
