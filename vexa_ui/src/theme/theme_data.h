#pragma once

#include <QPalette>
#include <QString>
#include <memory>
#include <optional>

#include "vexa_ui/src/theme/app_theme_palette.h"
#include "vexa_ui/src/theme/theme_styles.h"

class QWidget;

namespace vexa {

// One window's theme: the colour scheme, the application's three extensions, fonts, text
// styles and the look of the standard controls, plus the Qt palette and style sheet that apply
// it to Qt's own widgets. Immutable and shared; built themes are cached, so equal inputs give
// the identical instance.
struct ThemeData {
  bool dark = false;
  ColorScheme scheme;
  // Extensions; a plain theme (not built by buildAppTheme) may lack them.
  std::shared_ptr<const AppThemeSurfaces> surfaces;
  std::optional<StatusColors> status;
  std::optional<SyntaxColors> syntax;

  QString fontFamily;                // "GoogleSans"
  QStringList fontFallbacks;         // {"VexaMono"}
  Color scaffoldBackground;
  Color canvas;
  Color dividerColor;
  Color hoverColor;
  Color highlightColor;
  Color focusColor;
  Color hintColor;
  IconStyle icons;
  TextStyles text;
  ControlStyles controls;

  QPalette palette;
  QString styleSheet;

  // A theme with only a colour scheme, as a view under no built theme sees it.
  static std::shared_ptr<const ThemeData> plain(const ColorScheme& scheme);
};

using ThemeRef = std::shared_ptr<const ThemeData>;

// Hands a theme to a window and everything inside it.
void setWidgetTheme(QWidget* window, ThemeRef theme);
// The theme of the nearest widget up the parent chain that carries one; the product's own light
// theme when none does.
ThemeRef themeOf(const QWidget* widget);

}  // namespace vexa
