#include "vexa_ui/src/diff/diff_paragraph.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

#include "vexa_ui/src/diff/diff_code.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {

namespace {
QFont defaultStyle() {
  QFont font(QStringLiteral("VexaMono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  return font;
}
}  // namespace

DiffParagraph::DiffParagraph(QString text, QString path, QWidget* parent)
    : DiffParagraph(std::move(text), std::move(path), defaultStyle(), parent) {}

DiffParagraph::DiffParagraph(QString text, QString path, const QFont& style, QWidget* parent)
    : QTextEdit(parent), text_(std::move(text)), path_(std::move(path)) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  document()->setDocumentMargin(0);
  document()->setDefaultFont(style);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
  rebuild();
}

void DiffParagraph::rebuild() {
  const ThemeRef theme = themeOf(this);
  const StatusColors status = theme->status ? *theme->status : StatusColors::defaults(theme->dark);
  const SyntaxColors syntax = theme->syntax ? *theme->syntax : SyntaxColors::defaults(theme->dark);
  const QColor onSurface = theme->scheme.onSurface.toQColor();
  const QColor hunkColor = theme->scheme.onSurfaceVariant.toQColor();

  const DiffMarks marks = DiffCode::of(text_, path_);
  const QStringList lines = text_.split(QLatin1Char('\n'));
  bool skipHeaders = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("@@")); });

  document()->clear();
  QTextCursor cursor(document());
  QTextCharFormat base;
  base.setForeground(onSurface);
  tints_.clear();
  int a = 0;
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (i > 0) {
      cursor.insertText(QStringLiteral("\n"), base);
      ++a;
    }
    if (line.startsWith(QStringLiteral("@@"))) skipHeaders = false;
    const std::optional<QColor> tint = DiffCode::lineTint(line, status, skipHeaders);
    int length = 0;
    if (line.startsWith(QStringLiteral("@@"))) {
      QTextCharFormat format = base;
      format.setForeground(hunkColor);
      cursor.insertText(line, format);
      length = int(line.size());
    } else {
      auto pick = [&](const TextMarks& all) -> LineMarks {
        return all && i < int(all->size()) ? (*all)[size_t(i)] : LineMarks{};
      };
      // Sign and word colours follow the line's tint: file headers before a hunk stay plain.
      DiffCode::LineColors colors;
      if (tint) colors = DiffCode::lineColors(line, status);
      for (const DiffRun& run : DiffCode::line(line, pick(marks.syntax), syntax, colors, 4, pick(marks.words))) {
        QTextCharFormat format = base;
        if (run.color) format.setForeground(*run.color);
        if (run.background) format.setBackground(*run.background);
        if (run.italic) format.setFontItalic(true);
        cursor.insertText(run.text, format);
        length += int(run.text.size());
      }
    }
    const int b = a + length;
    if (tint) {
      if (!tints_.empty() && tints_.back().color == *tint && tints_.back().end == a - 1) {
        tints_.back().end = b;
      } else {
        tints_.push_back({a, b, *tint});
      }
    }
    a = b;
  }
  moveCursor(QTextCursor::Start);
  fitHeight();
  viewport()->update();
}

void DiffParagraph::fitHeight() {
  document()->setTextWidth(viewport()->width());
  const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
  if (minimumHeight() != height) setMinimumHeight(height);
  updateGeometry();
}

std::vector<DiffParagraph::Band> DiffParagraph::bands() const {
  std::vector<Band> out;
  QTextDocument* doc = document();
  auto* layout = doc->documentLayout();
  for (const DiffTint& tint : tints_) {
    const QTextBlock first = doc->findBlock(tint.start);
    const QTextBlock last = doc->findBlock(std::max(tint.start, tint.end - 1));
    if (!first.isValid() || !last.isValid()) continue;
    const QRectF top = layout->blockBoundingRect(first);
    const QRectF bottom = layout->blockBoundingRect(last);
    out.push_back({top.top(), bottom.bottom(), tint.color});
  }
  return out;
}

void DiffParagraph::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(viewport());
    const int scroll = verticalScrollBar()->value();
    for (const Band& band : bands()) {
      painter.fillRect(QRectF(0, band.top - scroll, viewport()->width(), band.bottom - band.top), band.color);
    }
  }
  QTextEdit::paintEvent(event);
}

void DiffParagraph::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  fitHeight();
}

void DiffParagraph::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) rebuild();
}

QSize DiffParagraph::sizeHint() const {
  return {int(document()->idealWidth()) + 1, int(std::ceil(document()->size().height()))};
}

QSize DiffParagraph::minimumSizeHint() const { return {0, sizeHint().height()}; }

}  // namespace vexa
