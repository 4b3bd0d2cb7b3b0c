#pragma once

#include <QChar>
#include <QColor>
#include <QWidget>

class QLabel;
class QPainter;
class QRectF;

namespace vexa {

// Glyphs of the "Material Icons" font the shared controls draw their icons with.
namespace glyph {
inline constexpr char16_t none = 0;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t copy = 0xe14d;
inline constexpr char16_t success = 0xe86c;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t remove = 0xe15b;
inline constexpr char16_t done = 0xe876;
inline constexpr char16_t radioChecked = 0xe837;
inline constexpr char16_t radioUnchecked = 0xe836;
inline constexpr char16_t arrowForward = 0xe5c8;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t window = 0xe069;
inline constexpr char16_t openWindow = 0xe89e;
inline constexpr char16_t deleteOutline = 0xe92e;
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t upload = 0xe2c6;
inline constexpr char16_t download = 0xe2c4;
}  // namespace glyph

// Draws one glyph centred in the rectangle at the given pixel size.
void paintGlyph(QPainter& painter, const QRectF& rect, QChar glyph, const QColor& color, double size = 16);

// The theme colour a label's text takes, read from its window's theme whenever it is shown (a label
// made before it was placed in a window learns the theme only then).
enum class TextRole { onSurface, secondary, primary, error, disabled };

// A label that shows its text as plain text (never rich text or links), at a pixel size and weight.
QLabel* plainLabel(const QString& text, double size, int weight, TextRole role, QWidget* parent);
// The same with a fixed colour; an invalid colour follows the on-surface role.
QLabel* plainLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent);
void setLabelRole(QLabel* label, TextRole role);
void setLabelColor(QLabel* label, const QColor& color);

// A glyph as a small widget of its own.
class GlyphIcon : public QWidget {
  Q_OBJECT

 public:
  GlyphIcon(QChar glyph, double size, QColor color, QWidget* parent = nullptr);
  void setGlyph(QChar glyph);
  void setColor(const QColor& color);
  QChar glyph() const { return glyph_; }
  QColor color() const { return color_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QChar glyph_;
  double size_;
  QColor color_;
};

}  // namespace vexa
