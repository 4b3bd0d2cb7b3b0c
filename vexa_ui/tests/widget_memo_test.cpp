#include <gtest/gtest.h>

#include <QWidget>

#include "vexa_ui/src/state/widget_memo.h"

namespace vexa {
namespace {

TEST(WidgetMemo, BuildsOnlyForANewKeyOrWhenNothingIsCached) {
  QWidget list;
  WidgetMemo<QString> memo;
  int builds = 0;
  auto build = [&] {
    ++builds;
    return new QWidget(&list);
  };
  auto buildNothing = [&]() -> QWidget* {
    ++builds;
    return nullptr;
  };

  QWidget* first = memo.call(QStringLiteral("a"), build);
  EXPECT_EQ(memo.call(QStringLiteral("a"), build), first);
  EXPECT_EQ(builds, 1);

  QWidget* second = memo.call(QStringLiteral("b"), build);
  EXPECT_NE(second, first);
  EXPECT_EQ(builds, 2);

  // A build that gave nothing is not remembered, even under the same key.
  EXPECT_EQ(memo.call(QStringLiteral("c"), buildNothing), nullptr);
  QWidget* third = memo.call(QStringLiteral("c"), build);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(builds, 4);

  // Nor is a view its owner has deleted since.
  delete third;
  QWidget* fourth = memo.call(QStringLiteral("c"), build);
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(builds, 5);
  EXPECT_EQ(memo.call(QStringLiteral("c"), build), fourth);
}

}  // namespace
}  // namespace vexa
