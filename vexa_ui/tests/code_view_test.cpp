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
