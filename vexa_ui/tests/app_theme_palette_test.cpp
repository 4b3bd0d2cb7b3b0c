#include <gtest/gtest.h>

#include "vexa_ui/src/theme/app_theme_palette.h"

namespace vexa {

void PrintTo(const Color& c, std::ostream* out) {
  *out << "#" << std::hex << c.toArgb() << " (" << c.a << ", " << c.r << ", " << c.g << ", " << c.b << ")";
}

namespace {

constexpr Color rgb(std::uint32_t value) { return Color::fromArgb(0xFF000000u | value); }

bool blackOrWhite(const Color& c) { return c.opaque() == kBlack || c.opaque() == kWhite; }

// The readability rule: the ratio is met on every background, or the colour is the last
// candidate of the search, which is always black or white.
void expectReadable(const Color& c, const std::vector<Color>& backgrounds, double ratio, const std::string& what) {
  for (const Color& bg : backgrounds) {
    if (contrastRatio(c, bg) < ratio - 1e-9) {
      EXPECT_TRUE(blackOrWhite(c)) << what << ": " << std::hex << c.toArgb() << " on " << bg.toArgb() << " is "
                                   << contrastRatio(c, bg) << ", wanted " << ratio;
      return;
    }
  }
}

AppThemeSeed greySeed() {
  return AppThemeSeed::fromArgb({0xFF808080, 0xFF202020, 0xFF3366CC, 0xFF22AA44, 0xFFCC3344, 0xFFCC3344, 0xFF22AA44,
                                 0xFFCC8800, 0xFF3388CC});
}

TEST(ColorMath, ContrastAndReadableFallbacks) {
  EXPECT_DOUBLE_EQ(contrastRatio(rgb(0x2563EB), rgb(0x2563EB)), 1.0);
  EXPECT_DOUBLE_EQ(contrastRatio(kBlack, kWhite), 21.0);
  EXPECT_DOUBLE_EQ(lstar(kWhite), 100.0);
  // A ratio no colour can reach ends at the 64th candidate.
  EXPECT_EQ(readableColor(rgb(0x808080), {rgb(0x808080)}, false, 22), kBlack);
  EXPECT_EQ(readableColor(rgb(0x808080), {rgb(0x808080)}, true, 22, true), kWhite);
  // Already readable: unchanged, or snapped to bytes when asked.
  const Color odd{1, 0.1234, 0.2, 0.3};
  EXPECT_EQ(readableColor(odd, {kWhite}, false, 4.5), odd);
  EXPECT_EQ(readableColor(odd, {kWhite}, false, 4.5, false, true), snap(odd));
  // Keeping hue moves lightness only.
  const Color moved = readableColor(rgb(0x7AA2FF), {kWhite}, false, 4.5, true);
  EXPECT_GE(contrastRatio(moved, kWhite), 4.5);
  EXPECT_NEAR(OkLch::fromColor(moved).h, OkLch::fromColor(rgb(0x7AA2FF)).h, 0.02);
  const OkLch blue = OkLch::fromColor(rgb(0x2563EB));
  EXPECT_EQ(blue.withLightness(blue.l, 1).toArgb(), 0xFF2563EBu);
  EXPECT_EQ(blend(rgb(0x000000).withAlpha(0.5), kWhite).toArgb(), 0xFF808080u);
}

TEST(AppThemePalette, ProductSchemeUsesTheReferenceColours) {
  const ColorScheme light = AppThemePalette::scheme(false, AppThemePreset::vexa);
  EXPECT_EQ(light.surface, kWhite);
  // The brand blue is darkened just enough to read on the chrome.
  EXPECT_LT(luminance(light.primary), luminance(rgb(0x2563EB)));
  EXPECT_GE(contrastRatio(light.primary, rgb(0xE4E7EC)), 4.5);
  EXPECT_EQ(light.primary, snap(light.primary));
  EXPECT_EQ(light.surfaceContainerLow, rgb(0xE4E7EC));
  EXPECT_EQ(light.surfaceTint, kTransparent);
  const ColorScheme dark = AppThemePalette::scheme(true, AppThemePreset::vexa);
  EXPECT_EQ(dark.surface, rgb(0x0F1116));
  EXPECT_EQ(AppThemePalette::control(dark), rgb(0x1C1F25));
  EXPECT_EQ(AppThemePalette::scheme(true, AppThemePreset::vexa), dark);
}

TEST(AppThemePalette, PresetWithOnlyADarkSeedLendsItsAccentInLight) {
  const ColorScheme own = AppThemePalette::scheme(false, AppThemePreset::vexa);
  const ColorScheme dracula = AppThemePalette::scheme(false, AppThemePreset::dracula);
  EXPECT_EQ(dracula.surface, own.surface);
  EXPECT_EQ(dracula.onSurface, own.onSurface);
  EXPECT_NE(dracula.primary, own.primary);
  EXPECT_EQ(dracula.primaryContainer, blend(rgb(0xFF79C6).withAlpha(0.14), kWhite));

  const ColorScheme ownHigh = AppThemePalette::scheme(false, AppThemePreset::vexa, AppThemeContrast::high);
  const ColorScheme draculaHigh = AppThemePalette::scheme(false, AppThemePreset::dracula, AppThemeContrast::high);
  EXPECT_EQ(draculaHigh.onSurface, ownHigh.onSurface);
  EXPECT_EQ(draculaHigh.outline, ownHigh.outline);
  EXPECT_EQ(draculaHigh.surfaceContainerHigh, ownHigh.surfaceContainerHigh);
  EXPECT_NE(draculaHigh.primary, ownHigh.primary);
}

TEST(AppThemePalette, MidGreyCustomSurfaceIsLightenedUntilTextReadsEverywhere) {
  const AppThemeSeed seed = greySeed();
  const AppThemeSeed readable = AppThemePalette::readableSeed(false, seed);
  EXPECT_GT(luminance(readable.surface), luminance(seed.surface));
  for (const Color& layer : AppThemePalette::layers(readable, false)) EXPECT_GE(contrastRatio(kBlack, layer), 7.0);
  EXPECT_EQ(AppThemePalette::layers(readable, false).size(), 15u);
  EXPECT_GE(contrastRatio(readable.ink, readable.surface), 3.0);
  EXPECT_EQ(AppThemePalette::readableSeed(false, seed), readable);
  // Custom seeds are used as made readable; presets as they are.
  EXPECT_EQ(AppThemePalette::scheme(false, AppThemePreset::vexa, AppThemeContrast::standard, seed).surface,
            readable.surface);
}

TEST(AppThemePalette, WhiteSurfaceKeepsCardsWhite) {
  const ColorScheme codex = AppThemePalette::scheme(false, AppThemePreset::codex);
  const AppThemeSurfaces set = AppThemePalette::surfaces(codex, AppThemeContrast::standard, std::nullopt, AppThemePreset::codex);
  EXPECT_EQ(set.card, kWhite);
  const double step = lstarStep(rgb(0xF8FAFC), kWhite);
  EXPECT_GE(lstarStep(set.emphasizedCard, kWhite), step);
  EXPECT_LT(lstarStep(set.emphasizedCard, kWhite), step + 0.6);
  EXPECT_EQ(set.text, codex.onSurfaceVariant);
  EXPECT_TRUE(set.border.has_value());
}

TEST(AppThemePalette, StartingSeedAndPreview) {
  EXPECT_EQ(AppThemePalette::startingSeed(AppThemePreset::nord, true),
            AppThemeSeed::fromArgb(*presetSeedArgb(AppThemePreset::nord, true)));
  const AppThemeSeed own = AppThemePalette::startingSeed(AppThemePreset::vexa, false);
  EXPECT_EQ(own.surface, kWhite);
  EXPECT_EQ(own.added, rgb(0x1A7F37));
  EXPECT_EQ(AppThemeSeed::fromCustom(own.toCustom()), own);
  const PalettePreview preview = AppThemePalette::preview(AppThemePreset::vexa, true, std::nullopt);
  EXPECT_EQ(preview, (PalettePreview{rgb(0x60A5FA), rgb(0x080A0E), rgb(0x0F1116)}));
  EXPECT_EQ(AppThemePalette::preview(AppThemePreset::ayu, false, std::nullopt).accent, rgb(0xE6B450));
}

// Every preset, brightness and contrast, and custom palettes: each colour the palette makes
// readable meets its ratio against its backgrounds or is the search's last candidate.
TEST(AppThemePalette, EveryPaletteMeetsItsReadabilityRule) {
  struct Palette {
    AppThemePreset preset;
    std::optional<AppThemeSeed> custom;
  };
  std::vector<Palette> palettes;
  for (AppThemePreset preset : StoredMembers<AppThemePreset>::all) palettes.push_back({preset, std::nullopt});
  palettes.push_back({AppThemePreset::vexa, greySeed()});
  AppThemeSeed darkGrey = greySeed();
  darkGrey.ink = rgb(0x505050);
  palettes.push_back({AppThemePreset::vexa, darkGrey});
  for (const auto& palette : palettes) {
    for (bool dark : {false, true}) {
      for (AppThemeContrast contrast : StoredMembers<AppThemeContrast>::all) {
        const std::string name = presetId(palette.preset).toStdString() + (palette.custom ? "+custom" : "") +
                                 (dark ? " dark " : " light ") + toStored(contrast).toStdString();
        const ColorScheme s = AppThemePalette::scheme(dark, palette.preset, contrast, palette.custom);
        const AppThemeSurfaces set = AppThemePalette::surfaces(s, contrast, palette.custom, palette.preset);
        const StatusColors status = AppThemePalette::status(s, contrast, palette.custom, palette.preset);
        const SyntaxColors syntax = AppThemePalette::syntax(s, contrast, status, set);
        const double ratio = contrast == AppThemeContrast::standard ? 4.5 : 7.0;
        const std::vector<Color> containers = {s.surface, s.surfaceContainerLow, s.surfaceContainer,
                                               s.surfaceContainerHigh, s.surfaceContainerHighest};
        expectReadable(s.onSurface, containers, 7, name + " on surface");
        expectReadable(s.primary, {s.surface, AppThemePalette::chrome(s)}, 4.5, name + " primary");
        expectReadable(s.outline, {s.surface, AppThemePalette::chrome(s)}, 3, name + " outline");
        std::vector<Color> roleBackgrounds = containers;
        roleBackgrounds.push_back(set.selectedRow);
        expectReadable(s.error, roleBackgrounds, ratio, name + " error");
        expectReadable(status.success, roleBackgrounds, ratio, name + " success");
        expectReadable(status.warning, roleBackgrounds, ratio, name + " warning");
        expectReadable(status.info, roleBackgrounds, ratio, name + " info");
        for (const Color& accent : status.accents) {
          expectReadable(accent, {s.surface, set.inset, set.rowHover, set.selectedRow}, 3, name + " accent");
        }
        const std::vector<Color> code = {s.surface,         set.inset,         status.addedLine,
                                         status.removedLine, status.addedWord, status.removedWord};
        for (const Color& c : {syntax.keyword, syntax.string, syntax.number, syntax.type, syntax.meta, syntax.property}) {
          expectReadable(c, code, ratio, name + " syntax");
        }
        expectReadable(syntax.comment, code, 4.5, name + " comment");
      }
    }
  }
}

}  // namespace
}  // namespace vexa
