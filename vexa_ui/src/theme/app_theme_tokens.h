#pragma once

#include <QPointF>
#include <array>
#include <optional>

#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {

struct BoxShadow {
  Color color;
  QPointF offset;
  double blurRadius = 0;
  double spreadRadius = 0;
  bool operator==(const BoxShadow&) const = default;
};

struct BoxDecoration {
  Color color;
  double radius = 0;
  BorderSide border;  // drawn inside the shape's edge on all four sides
  std::optional<BoxShadow> shadow;
  bool operator==(const BoxDecoration&) const = default;
};

// The named colours screens read from their window's theme.
class AppThemeTokens {
 public:
  explicit AppThemeTokens(const ThemeData& theme);

  Color headerBarColor() const { return surfaces_.headerBar; }
  Color cardColor() const { return surfaces_.card; }
  Color emphasizedCardColor() const { return surfaces_.emphasizedCard; }
  Color insetColor() const { return surfaces_.inset; }
  Color rowHoverColor() const { return surfaces_.rowHover; }
  Color selectedRowColor() const { return surfaces_.selectedRow; }
  Color focusedRowColor() const;
  AppThemeContrast contrast() const { return surfaces_.contrast; }
  Color fieldBorderColor() const;
  Color secondaryTextColor() const { return scheme_.onSurfaceVariant; }
  Color popupColor() const { return AppThemePalette::control(scheme_); }
  Color controlColor() const { return AppThemePalette::control(scheme_); }
  Color chromeColor() const { return AppThemePalette::chrome(scheme_); }
  Color frameColor() const { return AppThemePalette::frame(scheme_); }
  Color panelColor() const { return scheme_.surface; }
  Color subtleBorderColor() const;
  Color focusHaloColor() const;
  BorderSide popupBorderSide() const;
  BoxShadow popupShadow() const;
  BoxDecoration popupDecoration() const;
  BoxDecoration cardDecoration() const;

 private:
  ColorScheme scheme_;
  AppThemeSurfaces surfaces_;
  bool hasSurfaces_;
};

// The 16-colour terminal palette of the agents' terminal view and the CI log view.
std::array<Color, 16> ansiPalette(const ThemeData& theme);
std::array<Color, 16> ansiPalette(const QWidget* widget);

}  // namespace vexa
