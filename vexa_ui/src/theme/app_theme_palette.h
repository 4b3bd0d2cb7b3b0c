#pragma once

#include <array>
#include <optional>

#include "vexa/core/theme/custom_palette.h"
#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/theme/color.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

// The colour roles of a theme for one brightness.
struct ColorScheme {
  bool dark = false;
  Color primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
  Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Color surface, surfaceDim, surfaceBright;
  Color surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
  Color onSurface, surfaceVariant, onSurfaceVariant;
  Color inverseSurface, inverseOnSurface;
  Color outline, outlineVariant, shadow, scrim, surfaceTint;
  Color error, onError, errorContainer, onErrorContainer;

  bool operator==(const ColorScheme&) const = default;
};

size_t qHash(const ColorScheme& scheme, size_t seed = 0);

// The nine colours of one palette for one brightness.
struct AppThemeSeed {
  Color surface, ink, accent, added, removed, error, success, warning, info;

  const Color& operator[](PaletteColorRole role) const;
  bool operator==(const AppThemeSeed&) const = default;

  static AppThemeSeed fromArgb(const PaletteArgb& colors);
  static AppThemeSeed fromCustom(const CustomPaletteColors& colors);
  CustomPaletteColors toCustom() const;
};

size_t qHash(const AppThemeSeed& seed, size_t hashSeed = 0);

// Interaction states a scroll thumb is drawn for.
struct ScrollThumbStates {
  bool dragged = false;
  bool hovered = false;
};

// The swatch of a palette: accent, frame and surface.
struct PalettePreview {
  Color accent;
  Color frame;
  Color surface;
  bool operator==(const PalettePreview&) const = default;
};

// Turns appearance choices into colours: every palette is reduced to nine seed colours and the
// rest is derived from them, with text, accents and outlines moved until they are readable.
class AppThemePalette {
 public:
  static ColorScheme scheme(bool dark, AppThemePreset preset, AppThemeContrast contrast = AppThemeContrast::standard,
                            const std::optional<AppThemeSeed>& customSeed = std::nullopt);
  static AppThemeSurfaces surfaces(const ColorScheme& scheme, AppThemeContrast contrast = AppThemeContrast::standard,
                                   const std::optional<AppThemeSeed>& customSeed = std::nullopt,
                                   AppThemePreset preset = AppThemePreset::vexa);
  static StatusColors status(const ColorScheme& scheme, AppThemeContrast contrast,
                             const std::optional<AppThemeSeed>& customSeed, AppThemePreset preset);
  static SyntaxColors syntax(const ColorScheme& scheme, AppThemeContrast contrast, const StatusColors& status,
                             const AppThemeSurfaces& surfaces);

  static Color hover(const ColorScheme& scheme);
  static Color pressed(const ColorScheme& scheme);
  static Color focus(const ColorScheme& scheme);
  static Color control(const ColorScheme& scheme);
  static Color chrome(const ColorScheme& scheme);
  static Color frame(const ColorScheme& scheme);
  static Color scrollThumb(const ColorScheme& scheme, ScrollThumbStates states);
  // The theme's subtle border; surfaces is the theme's extension, when it has one.
  static Color subtleBorder(const ColorScheme& scheme, const AppThemeSurfaces* surfaces);

  static double contrast(const Color& a, const Color& b) { return contrastRatio(a, b); }
  static AppThemeSeed startingSeed(AppThemePreset preset, bool dark);
  static PalettePreview preview(AppThemePreset preset, bool dark, const std::optional<AppThemeSeed>& customSeed);

  // The seed a custom palette is painted with: its surface and ink moved until text is readable
  // on every layer.
  static AppThemeSeed readableSeed(bool dark, const AppThemeSeed& seed);
  // The fifteen backgrounds the interface paints for a seed.
  static std::vector<Color> layers(const AppThemeSeed& seed, bool dark);
};

}  // namespace vexa
