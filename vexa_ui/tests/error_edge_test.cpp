#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "testing/test_support.h"
#include "vexa_ui/src/widgets/custom_tooltip.h"
#include "vexa_ui/src/widgets/error_edge.h"
#include "vexa_ui/src/widgets/notice_text.h"
#include "vexa_ui/tests/widget_events.h"

using namespace vexa;

TEST(ErrorEdge, ShowsTheFirstLineWithoutThePrefixAndCopiesTheWhole) {
  ErrorEdge edge;
  edge.resize(600, 30);
  edge.show();
  edge.setError(std::make_exception_ptr(std::runtime_error("  Exception: The push failed.\nremote: denied  ")));
  EXPECT_EQ(edge.message(), "The push failed.\nremote: denied");
  EXPECT_EQ(edge.shownLine(), "The push failed.");
  auto* tip = CustomTooltip::of(edge.findChild<NoticeText*>());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->content().message, "The push failed.\nremote: denied");

  // No dismiss action given yet: nothing to dismiss with.
  EXPECT_FALSE(edge.dismissButton()->isEnabled());
  int dismissed = 0;
  edge.setOnDismiss({});
  EXPECT_FALSE(edge.dismissButton()->isEnabled());
  edge.copyButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "The push failed.\nremote: denied");

  edge.setOnDismiss([&] { ++dismissed; });
  EXPECT_TRUE(edge.dismissButton()->isEnabled());
  edge.dismissButton()->click();
  EXPECT_EQ(dismissed, 1);
}

TEST(ErrorEdge, LongLinesEndInAnEllipsis) {
  ErrorEdge edge;
  edge.resize(160, 30);
  edge.show();
  edge.setMessage(QString(200, QLatin1Char('x')));
  EXPECT_TRUE(edge.shownLine().endsWith(QChar(0x2026)));
  EXPECT_EQ(edge.message().size(), 200);
}

TEST(NoticeText, SelectableButSkippedByTab) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new QLineEdit(&window);
  auto* notice = new NoticeText("Read this", &window);
  auto* second = new QLineEdit(&window);
  layout->addWidget(first);
  layout->addWidget(notice);
  layout->addWidget(second);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return window.isActiveWindow(); }));
  first->setFocus();
  vexa::testing::keyClick(first, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), second);
  EXPECT_TRUE(notice->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(notice->contextMenuPolicy(), Qt::DefaultContextMenu);
  notice->setSelection(0, 4);
  EXPECT_EQ(notice->selectedText(), "Read");
}
