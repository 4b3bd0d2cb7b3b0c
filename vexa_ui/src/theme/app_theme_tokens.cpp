#include "vexa_ui/src/theme/app_theme_tokens.h"

namespace vexa {
namespace {

constexpr Color rgb(std::uint32_t value) { return Color::fromArgb(0xFF000000u | value); }

}  // namespace

AppThemeTokens::AppThemeTokens(const ThemeData& theme)
    : scheme_(theme.scheme),
      surfaces_(theme.surfaces ? *theme.surfaces : AppThemePalette::surfaces(theme.scheme)),
      hasSurfaces_(theme.surfaces != nullptr) {}

Color AppThemeTokens::focusedRowColor() const { return blend(surfaces_.checkedOverlay, selectedRowColor()); }

Color AppThemeTokens::fieldBorderColor() const {
  return surfaces_.contrast == AppThemeContrast::standard ? scheme_.outlineVariant : scheme_.outline;
}

Color AppThemeTokens::subtleBorderColor() const {
  return AppThemePalette::subtleBorder(scheme_, hasSurfaces_ ? &surfaces_ : nullptr);
}

Color AppThemeTokens::focusHaloColor() const { return scheme_.primary.withAlpha(scheme_.dark ? 0.35 : 0.25); }

BorderSide AppThemeTokens::popupBorderSide() const { return {subtleBorderColor(), 1}; }

BoxShadow AppThemeTokens::popupShadow() const {
  return {scheme_.shadow.withAlpha(scheme_.dark ? 0.40 : 0.08), QPointF(0, 4), 8, 0};
}

BoxDecoration AppThemeTokens::popupDecoration() const { return {popupColor(), 10, popupBorderSide(), popupShadow()}; }

BoxDecoration AppThemeTokens::cardDecoration() const { return {cardColor(), 16, popupBorderSide(), std::nullopt}; }

StatusColors StatusColors::ofTheme(const ThemeData& theme) {
  return theme.status ? *theme.status : defaults(theme.dark);
}
StatusColors StatusColors::of(const QWidget* widget) { return ofTheme(*themeOf(widget)); }

SyntaxColors SyntaxColors::ofTheme(const ThemeData& theme) {
  return theme.syntax ? *theme.syntax : defaults(theme.dark);
}
SyntaxColors SyntaxColors::of(const QWidget* widget) { return ofTheme(*themeOf(widget)); }

std::array<Color, 16> ansiPalette(const ThemeData& theme) {
  const StatusColors status = StatusColors::ofTheme(theme);
  const bool d = theme.dark;
  auto pick = [d](std::uint32_t light, std::uint32_t dark) { return rgb(d ? dark : light); };
  return {pick(0x20242C, 0x1E2024), status.error,          status.success,          status.warning,
          pick(0x3D5FD9, 0x8BA6FF), pick(0xA446AD, 0xD391D9), pick(0x1F7FA3, 0x6EC6E4), pick(0x626B79, 0xC9CCD3),
          theme.scheme.outline,     status.error,          status.success,          status.warning,
          pick(0x244BB9, 0xA9B5FF), pick(0x8A3392, 0xE2B0E6), pick(0x17698A, 0x9BDCF0), theme.scheme.onSurface};
}

std::array<Color, 16> ansiPalette(const QWidget* widget) { return ansiPalette(*themeOf(widget)); }

}  // namespace vexa
