#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {

// The theme of a window for these inputs, cached: equal inputs give the identical instance. A
// custom seed replaces the preset (the product's own preset is used with it).
ThemeRef buildAppTheme(bool dark, AppThemeContrast contrast, const std::optional<AppThemeSeed>& seed,
                       AppThemePreset preset = AppThemePreset::vexa);

// The theme of the component kit that menus, selects, checkboxes and switches are built on.
struct ComponentKitTheme {
  struct Colors {
    Color background, card, foreground, secondaryForeground, primary, primaryForeground, secondary, muted,
        mutedForeground, destructive, destructiveForeground, error, errorForeground, border;
    bool operator==(const Colors&) const = default;
  };
  struct TypeStep {
    double size;
    double height;
    bool operator==(const TypeStep&) const = default;
  };

  QString label;  // "vexa light" or "vexa dark"
  bool touch = false;
  bool dark = false;
  Colors colors;
  QString fontFamily;
  QStringList fontFallbacks;
  Color textColor;
  // xs3, xs2, xs, sm, base, lg, xl, xl2, xl3: the five smallest are the application's own.
  std::vector<TypeStep> typeScale;
  std::vector<double> radii;  // 4, 6, 8, 8, 14, 18, 22, 26, 100
};

using ComponentKitThemeRef = std::shared_ptr<const ComponentKitTheme>;

ComponentKitThemeRef componentKitTheme(const ThemeData& theme);
// The kit theme for the controls inside a widget: that of its window's theme.
ComponentKitThemeRef componentKitThemeOf(const QWidget* widget);

}  // namespace vexa
