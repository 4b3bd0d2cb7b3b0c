#include "vexa_ui/src/controls/app_glyphs.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

#include "vexa_ui/src/theme/file_type_style.h"

namespace vexa {

void paintGlyph(QPainter& painter, const QRectF& rect, QChar glyph, const QColor& color, double size) {
  if (glyph.isNull()) return;
  painter.save();
  QFont font(iconFontFamily());
  font.setPixelSize(int(std::lround(size)));
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(rect, Qt::AlignCenter, QString(glyph));
  painter.restore();
}

QLabel* plainLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont font = label->font();
  font.setPixelSize(int(std::lround(size)));
  if (size != std::round(size)) font.setPointSizeF(size * 0.75);
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  setLabelColor(label, color);
  return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
  if (!color.isValid()) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
}

GlyphIcon::GlyphIcon(QChar glyph, double size, QColor color, QWidget* parent)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void GlyphIcon::setGlyph(QChar glyph) {
  glyph_ = glyph;
  update();
}

void GlyphIcon::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize GlyphIcon::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

void GlyphIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintGlyph(painter, rect(), glyph_, color_, size_);
}

}  // namespace vexa
