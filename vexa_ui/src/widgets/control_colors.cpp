#include "vexa_ui/src/widgets/control_colors.h"

#include <algorithm>

#include <QWidget>

#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {

ControlColors controlColors(const QWidget* widget) {
  const ThemeRef theme = themeOf(widget);
  const AppThemeTokens tokens(*theme);
  const ColorScheme& scheme = theme->scheme;
  ControlColors colors;
  colors.primary = scheme.primary.toQColor();
  colors.onSurface = scheme.onSurface.toQColor();
  colors.onSurfaceVariant = scheme.onSurfaceVariant.toQColor();
  colors.secondaryText = tokens.secondaryTextColor().toQColor();
  colors.subtleBorder = tokens.subtleBorderColor().toQColor();
  const BoxDecoration popup = tokens.popupDecoration();
  colors.popup = popup.color.toQColor();
  colors.popupBorder = popup.border.color.toQColor();
  colors.popupRadius = popup.radius;
  colors.error = (theme->status ? theme->status->error : scheme.error).toQColor();
  colors.dark = theme->dark;
  return colors;
}

QColor withAlpha(const QColor& color, double alpha) {
  QColor c = color;
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
  return c;
}

}  // namespace vexa
