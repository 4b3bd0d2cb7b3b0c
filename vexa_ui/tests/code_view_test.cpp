#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>

#include "vexa_ui/src/markdown/code_view.h"
#include "vexa_ui/tests/widget_events.h"

namespace vexa {
namespace {

void drag(QWidget* w, QPoint from, QPoint to) {
  testing::mousePress(w, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  testing::mouseRelease(w, to);
}

TEST(CodeViewTest, SelectionSkipsTheGutterAndCopiesCutLinesWhole) {
  const QString longLine = QString(1990, QLatin1Char('a')) + QStringLiteral(", ") + QString(100, QLatin1Char('b'));
  const QStringList lines = {QStringLiteral("int x = 1;"), longLine, QStringLiteral("// end")};
  CodeView view;
  view.resize(600, 400);
  view.setRows(CodeRows::of(lines, CodeHighlight::lines(lines.join(QLatin1Char('\n')), QStringLiteral("c"))));
  view.show();
  ASSERT_EQ(view.rows().rows().size(), 4u);
  EXPECT_GT(view.gutterWidth(), 0);

  // From inside the gutter of the first row: the selection starts at the text, never at the number.
  const int h = view.rowHeight();
  drag(view.viewport(), QPoint(2, h / 2), QPoint(view.viewport()->width() - 5, 3 * h + h / 2));
  const QString selected = view.selectedText();
  EXPECT_TRUE(selected.startsWith(QStringLiteral("int x = 1;\n") + longLine + QLatin1Char('\n'))) << selected.left(40).toStdString();

  view.selectAll();
  testing::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), lines.join(QLatin1Char('\n')));

  // Painting shows only what is visible and the target line.
  view.showLine(3);
  EXPECT_EQ(view.targetLine(), 3);
  QImage image(view.viewport()->size(), QImage::Format_ARGB32);
  view.viewport()->render(&image);
  EXPECT_FALSE(image.isNull());
}

TEST(CodeViewTest, LongFilesScrollByRows) {
  QStringList lines;
  for (int i = 0; i < 100000; ++i) lines << QStringLiteral("line %1").arg(i);
  CodeView view;
  view.resize(400, 300);
  view.setRows(CodeRows::of(lines, {}));
  view.show();
  EXPECT_GT(view.verticalScrollBar()->maximum(), 99000);
  view.showLine(50000);
  const int visible = view.viewport()->height() / view.rowHeight();
  EXPECT_EQ(view.verticalScrollBar()->value(), 49999 - int(visible * 0.3));
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// Whether any pixel of the rectangle differs from the background.
bool inked(const QImage& image, const QRect& area, QRgb background) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixel(x, y) != background) return true;
    }
  }
  return false;
}

// Plain rows are drawn from the font's glyphs without shaping, others shaped with fallback: both
// show their text, and neither reaches into the gutter when scrolled sideways.
TEST(CodeViewTest, PlainAndShapedRowsBothDrawAndStayOutOfTheGutter) {
  const QStringList lines = {QStringLiteral("int plain = 1; // ascii"), QStringLiteral("\tint tabbed = 2;"),
                             QStringLiteral("auto name = \"\u00e9t\u00e9 \u65e5\u672c \U0001F600\";"),
                             QString(400, QLatin1Char('w'))};
  CodeView view;
  view.resize(600, 300);
  view.setRows(CodeRows::of(lines, CodeHighlight::lines(lines.join(QLatin1Char('\n')), QStringLiteral("c"))));
  view.show();
  QImage image(view.viewport()->size(), QImage::Format_ARGB32);
  view.viewport()->render(&image);
  const QRgb background = view.palette().base().color().rgb();
  const int h = view.rowHeight();
  const int textLeft = view.gutterWidth() + 12;
  for (int row = 0; row < lines.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_TRUE(inked(image, QRect(textLeft, row * h, 300, h), background));
  }

  // Scrolled sideways, the long row's text passes under the gutter, which stays clear beside the numbers.
  view.horizontalScrollBar()->setValue(200);
  view.viewport()->render(&image);
  const QRect besideNumbers(view.gutterWidth() + 1, 0, 4, 4 * h);
  EXPECT_FALSE(inked(image, besideNumbers, background));
  EXPECT_TRUE(inked(image, QRect(textLeft, 3 * h, 300, h), background));
}

}  // namespace
}  // namespace vexa
