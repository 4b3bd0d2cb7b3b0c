#include "vexa_ui/src/widgets/control_colors.h"

#include <algorithm>

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace vexa {

ControlColors controlColors(const QWidget* widget) {
  const QPalette palette = widget ? widget->palette() : QApplication::palette();
  ControlColors colors;
  colors.primary = palette.color(QPalette::Highlight);
  colors.onSurface = palette.color(QPalette::WindowText);
  colors.onSurfaceVariant = palette.color(QPalette::PlaceholderText);
  colors.secondaryText = palette.color(QPalette::PlaceholderText);
  colors.subtleBorder = palette.color(QPalette::Mid);
  colors.popup = palette.color(QPalette::Base);
  colors.popupBorder = palette.color(QPalette::Mid);
  colors.error = palette.color(QPalette::Link);
  colors.dark = palette.color(QPalette::Window).lightnessF() < 0.5;
  return colors;
}

QColor withAlpha(const QColor& color, double alpha) {
  QColor c = color;
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
  return c;
}

}  // namespace vexa
