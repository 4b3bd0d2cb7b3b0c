#include <gtest/gtest.h>

#include <QWidget>

// The offscreen platform is up: widget tests can make and show real widgets.
TEST(UiHarness, ShowsWidgetsOffscreen) {
  QWidget widget;
  widget.resize(120, 80);
  widget.show();
  EXPECT_TRUE(widget.isVisible());
  EXPECT_EQ(widget.size(), QSize(120, 80));
}
