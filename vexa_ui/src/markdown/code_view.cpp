#include "vexa_ui/src/markdown/code_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "vexa_ui/src/diff/diff_code.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

namespace {

constexpr int kGutterGap = 12;

// One raw font per font for every view: a raw font keeps its own glyph cache, so a view of its own
// would draw every glyph anew. Kept for the whole run: released at exit, after the application and
// its font database, a font engine would outlive what it stands on.
QRawFont rawFontOf(const QFont& font) {
  static auto* fonts = new QHash<QString, QRawFont>;
  const QString key = font.key();
  auto it = fonts->find(key);
  if (it == fonts->end()) it = fonts->insert(key, QRawFont::fromFont(font));
  return *it;
}

QFont codeFont() {
  QFont font(QStringLiteral("VexaMono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  return font;
}

}  // namespace

CodeView::CodeView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("markdown-code-view"));
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // The paint covers the whole viewport itself: no background fill before it.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFont(codeFont());
  measure();
}

void CodeView::setRows(CodeRows rows) {
  rows_ = std::move(rows);
  anchor_ = cursor_ = {};
  target_.reset();
  longest_ = 0;
  for (const CodeRow& row : rows_.rows()) longest_ = std::max(longest_, int(row.text.size()));
  measure();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void CodeView::measure() {
  const QFontMetricsF metrics(font());
  rowHeight_ = int(std::ceil(font().pixelSize() * 1.5));
  charWidth_ = metrics.horizontalAdvance(QLatin1Char('0'));
  QFont italic = font();
  italic.setItalic(true);
  raw_ = rawFontOf(font());
  rawItalic_ = rawFontOf(italic);
  const int lines = int(rows_.firstRows().size());
  const int digits = int(QString::number(std::max(lines, 1)).size());
  gutter_ = int(std::ceil(metrics.horizontalAdvance(QString(digits, QLatin1Char('0')))));
  updateScrollBars();
}

void CodeView::updateScrollBars() {
  const int visible = std::max(1, viewport()->height() / std::max(rowHeight_, 1));
  verticalScrollBar()->setRange(0, std::max(0, int(rows_.rows().size()) - visible));
  verticalScrollBar()->setPageStep(visible);
  const int width = gutter_ + kGutterGap + int(std::ceil(longest_ * charWidth_)) + kGutterGap;
  horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void CodeView::showLine(int line) {
  target_ = line;
  const int row = rows_.rowOf(line);
  const int visible = std::max(1, viewport()->height() / std::max(rowHeight_, 1));
  verticalScrollBar()->setValue(std::max(0, row - int(visible * 0.3)));
  viewport()->update();
}

namespace {

// Glyphs of one colour and slant, gathered across the visible rows and drawn in one run.
struct GlyphBucket {
  QColor color;
  bool slanted = false;
  QList<quint32> glyphs;
  QList<QPointF> positions;
};

// Whether every character of the text is one glyph of the monospaced font at its column: plain
// Latin-1 and tabs, which is nearly all code.
bool plainText(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0xff || (c.unicode() < 0x20 && c != u'\t')) return false;
  }
  return true;
}

}  // namespace

void CodeView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& pal = palette();
  painter.fillRect(viewport()->rect(), pal.base());
  painter.setFont(font());
  const SyntaxColors syntax = SyntaxColors::of(this);
  QFont italic = font();
  italic.setItalic(true);
  const int first = verticalScrollBar()->value();
  const int count = viewport()->height() / rowHeight_ + 2;
  const int shift = horizontalScrollBar()->value();
  const int textLeft = gutter_ + kGutterGap - shift;
  const int gutterRight = gutter_ + kGutterGap / 2;
  const auto [from, to] = std::minmax(anchor_, cursor_);
  const QFontMetrics metrics(font());
  const int baseline = (rowHeight_ + metrics.ascent() - metrics.descent()) / 2;
  const int last = std::min(first + count, int(rows_.rows().size()));
  const bool glyphsReady = raw_.isValid() && rawItalic_.isValid();
  // Text never reaches into the gutter, which is outside the selection too.
  const QRect textArea(gutterRight, 0, std::max(0, viewport()->width() - gutterRight), viewport()->height());
  std::vector<GlyphBucket> buckets;
  auto bucket = [&buckets](const QColor& color, bool slanted) -> GlyphBucket& {
    for (GlyphBucket& b : buckets) {
      if (b.color == color && b.slanted == slanted) return b;
    }
    buckets.push_back({color, slanted, {}, {}});
    return buckets.back();
  };
  QString shown;
  for (int r = first; r < last; ++r) {
    const CodeRow& row = rows_.rows()[size_t(r)];
    const int top = (r - first) * rowHeight_;
    if (target_ && row.line == *target_) painter.fillRect(0, top, viewport()->width(), rowHeight_, pal.alternateBase());
    // The selection: whole rows between its ends, parts on the end rows.
    if (from < to && r >= from.row && r <= to.row) {
      const int a = r == from.row ? from.column : 0;
      const int b = r == to.row ? to.column : int(row.text.size()) + (r < to.row ? 1 : 0);
      painter.setClipRect(textArea);
      painter.fillRect(QRectF(textLeft + a * charWidth_, top, (b - a) * charWidth_, rowHeight_), pal.highlight());
      painter.setClipping(false);
    }
    // Plain rows skip shaping: their glyphs go to the colour's bucket at their columns. Any other
    // row is shaped, with font fallback, as it stands.
    bool plain = glyphsReady && plainText(row.text);
    QList<quint32> glyphs;
    QList<quint32> italicGlyphs;
    if (plain) {
      shown = row.text;
      shown.replace(u'\t', u' ');
      glyphs = raw_.glyphIndexesForString(shown);
      italicGlyphs = rawItalic_.glyphIndexesForString(shown);
      plain = glyphs.size() == shown.size() && italicGlyphs.size() == shown.size();
    }
    auto draw = [&](int a, int b, const QColor& color, bool slanted) {
      if (a >= b) return;
      if (plain) {
        GlyphBucket& into = bucket(color, slanted);
        const QList<quint32>& source = slanted ? italicGlyphs : glyphs;
        for (int i = a; i < b; ++i) {
          if (row.text[i] == u' ' || row.text[i] == u'\t') continue;
          into.glyphs.append(source[i]);
          into.positions.append(QPointF(textLeft + i * charWidth_, top + baseline));
        }
        return;
      }
      painter.setClipRect(textArea);
      painter.setPen(color);
      painter.setFont(slanted ? italic : font());
      painter.drawText(QPointF(textLeft + a * charWidth_, top + baseline), row.text.mid(a, b - a));
      painter.setClipping(false);
    };
    int at = 0;
    for (const CodeMark& m : row.marks) {
      const int s = std::clamp(m.start, at, int(row.text.size()));
      const int e = std::clamp(m.end, s, int(row.text.size()));
      draw(at, s, pal.text().color(), false);
      const std::optional<QColor> color = DiffCode::colorOf(m.token, syntax);
      draw(s, e, color.value_or(pal.text().color()), m.token == CodeToken::comment);
      at = e;
    }
    draw(at, int(row.text.size()), pal.text().color(), false);
  }
  painter.setClipRect(textArea);
  for (const GlyphBucket& b : buckets) {
    QGlyphRun run;
    run.setRawFont(b.slanted ? rawItalic_ : raw_);
    run.setGlyphIndexes(b.glyphs);
    run.setPositions(b.positions);
    painter.setPen(b.color);
    painter.drawGlyphRun(QPointF(), run);
  }
  painter.setClipping(false);
  // The gutter: line numbers right-aligned on the first row of each line, in one run.
  GlyphBucket numbers;
  for (int r = first; r < last; ++r) {
    const CodeRow& row = rows_.rows()[size_t(r)];
    const int top = (r - first) * rowHeight_;
    if (target_ && row.line == *target_) painter.fillRect(0, top, gutterRight, rowHeight_, pal.alternateBase());
    if (!row.first) continue;
    const QString number = QString::number(row.line);
    const QList<quint32> digits = glyphsReady ? raw_.glyphIndexesForString(number) : QList<quint32>();
    if (digits.size() != number.size()) {
      painter.setPen(pal.placeholderText().color());
      painter.setFont(font());
      painter.drawText(QRect(0, top, gutter_, rowHeight_), Qt::AlignRight | Qt::AlignVCenter, number);
      continue;
    }
    const double left = gutter_ - number.size() * charWidth_;
    for (qsizetype i = 0; i < digits.size(); ++i) {
      numbers.glyphs.append(digits[i]);
      numbers.positions.append(QPointF(left + double(i) * charWidth_, top + baseline));
    }
  }
  if (!numbers.glyphs.isEmpty()) {
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(numbers.glyphs);
    run.setPositions(numbers.positions);
    painter.setPen(pal.placeholderText().color());
    painter.drawGlyphRun(QPointF(), run);
  }
}

void CodeView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void CodeView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) measure();
}

CodeView::Place CodeView::placeAt(QPoint point) const {
  if (rows_.rows().empty()) return {};
  const int row = std::clamp(verticalScrollBar()->value() + point.y() / rowHeight_, 0, int(rows_.rows().size()) - 1);
  const double x = point.x() + horizontalScrollBar()->value() - gutter_ - kGutterGap;
  const int column = std::clamp(int(std::lround(x / charWidth_)), 0, int(rows_.rows()[size_t(row)].text.size()));
  return {row, column};
}

void CodeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  cursor_ = placeAt(event->position().toPoint());
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = cursor_;
  viewport()->update();
}

void CodeView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  cursor_ = placeAt(event->position().toPoint());
  viewport()->update();
}

void CodeView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void CodeView::selectAll() {
  if (rows_.rows().empty()) return;
  anchor_ = {};
  cursor_ = {int(rows_.rows().size()) - 1, int(rows_.rows().back().text.size())};
  viewport()->update();
}

QString CodeView::selectedText() const {
  const auto [from, to] = std::minmax(anchor_, cursor_);
  if (!(from < to)) return {};
  QString out;
  for (int r = from.row; r <= to.row; ++r) {
    const CodeRow& row = rows_.rows()[size_t(r)];
    // A continuation row goes on its line: no break where the view cut it.
    if (r > from.row && row.first) out += QLatin1Char('\n');
    const int a = r == from.row ? from.column : 0;
    const int b = r == to.row ? to.column : int(row.text.size());
    out += row.text.mid(a, b - a);
  }
  return out;
}

void CodeView::copy() const {
  const QString text = selectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

}  // namespace vexa
