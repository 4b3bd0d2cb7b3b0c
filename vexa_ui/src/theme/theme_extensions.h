#pragma once

#include <array>
#include <optional>

#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/theme/color.h"

class QWidget;

namespace vexa {

struct ThemeData;

// The panel surface colours of a theme.
struct AppThemeSurfaces {
  Color headerBar;
  Color card;
  Color emphasizedCard;
  Color inset;
  Color rowHover;
  Color selectedRow;
  Color checkedOverlay;  // translucent primary laid over the selected row to mark a focused row
  std::optional<Color> text;
  std::optional<Color> border;  // the light theme's subtle border
  AppThemeContrast contrast = AppThemeContrast::standard;

  bool operator==(const AppThemeSurfaces&) const = default;

  AppThemeSurfaces copyWith(AppThemeContrast newContrast, std::optional<Color> newText) const;
  AppThemeSurfaces lerp(const AppThemeSurfaces* other, double t) const;
};

struct StatusColors {
  Color success;
  Color warning;
  Color error;
  Color info;
  Color addedLine;
  Color removedLine;
  Color addedWord;
  Color removedWord;
  std::array<Color, 5> accents;

  bool operator==(const StatusColors&) const = default;

  static StatusColors defaults(bool dark);
  // The theme's set, else the default set for its brightness.
  static StatusColors ofTheme(const ThemeData& theme);
  static StatusColors of(const QWidget* widget);
  StatusColors lerp(const StatusColors* other, double t) const;
};

struct SyntaxColors {
  Color keyword;
  Color string;
  Color number;
  Color comment;
  Color type;
  Color meta;
  Color property;

  bool operator==(const SyntaxColors&) const = default;

  static SyntaxColors defaults(bool dark);
  static SyntaxColors ofTheme(const ThemeData& theme);
  static SyntaxColors of(const QWidget* widget);
  SyntaxColors lerp(const SyntaxColors* other, double t) const;
};

// Channel by channel, alpha included.
Color lerpColor(const Color& a, const Color& b, double t);

}  // namespace vexa
