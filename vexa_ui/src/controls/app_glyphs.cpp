#include "vexa_ui/src/controls/app_glyphs.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/widgets/control_colors.h"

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

namespace {

// Applies a label's role colour whenever the label is shown or moves to another window.
class LabelRole : public QObject {
 public:
  LabelRole(QLabel* label, TextRole role) : QObject(label), label_(label), role_(role) {
    setObjectName(QStringLiteral("label-role"));
    label->installEventFilter(this);
    apply();
  }
  void setRole(TextRole role) {
    role_ = role;
    apply();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) apply();
    return false;
  }

 private:
  void apply() {
    const ControlColors colors = controlColors(label_);
    QColor color = colors.onSurface;
    switch (role_) {
      case TextRole::onSurface: break;
      case TextRole::secondary: color = colors.secondaryText; break;
      case TextRole::primary: color = colors.primary; break;
      case TextRole::error: color = colors.error; break;
      case TextRole::disabled: color = withAlpha(colors.onSurface, 0.38); break;
    }
    setLabelColor(label_, color);
  }
  QLabel* label_;
  TextRole role_;
};

}  // namespace

void setLabelRole(QLabel* label, TextRole role) {
  if (auto* existing = label->findChild<LabelRole*>(QStringLiteral("label-role"), Qt::FindDirectChildrenOnly)) {
    existing->setRole(role);
  } else {
    new LabelRole(label, role);
  }
}

QLabel* plainLabel(const QString& text, double size, int weight, TextRole role, QWidget* parent) {
  QLabel* label = plainLabel(text, size, weight, QColor(Qt::transparent), parent);
  setLabelRole(label, role);
  return label;
}

QLabel* plainLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent) {
  if (!color.isValid()) return plainLabel(text, size, weight, TextRole::onSurface, parent);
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
  // A style sheet of its own: the window's style sheet keeps palettes from reaching labels.
  label->setProperty("textColor", color);
  label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                           .arg(color.red())
                           .arg(color.green())
                           .arg(color.blue())
                           .arg(color.alpha()));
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
