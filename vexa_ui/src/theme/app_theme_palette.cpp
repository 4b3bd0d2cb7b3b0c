#include "vexa_ui/src/theme/app_theme_palette.h"

#include <QHashFunctions>
#include <deque>
#include <utility>

#include "vexa_ui/src/theme/material_color.h"

namespace vexa {
namespace {

constexpr Color rgb(std::uint32_t value) { return Color::fromArgb(0xFF000000u | value); }

constexpr Color kLightAnchor = rgb(0xFFFFFF);
constexpr Color kDarkAnchor = rgb(0x0F1116);

Color brandBlue(bool dark) { return dark ? rgb(0x60A5FA) : rgb(0x2563EB); }

// The fixed role colours of a palette without a seed.
struct FixedRoles {
  Color added, removed, warning, info;
};
FixedRoles fixedRoles(bool dark) {
  if (dark) return {rgb(0x3FB950), rgb(0xFF6F74), rgb(0xEFBB55), rgb(0x7EB2E6)};
  return {rgb(0x1A7F37), rgb(0xEF4444), rgb(0xFB923C), rgb(0x25699B)};
}

Color partnerOf(bool dark) { return dark ? kWhite : kBlack; }

ColorScheme fromMaterial(const material::MaterialScheme& m, bool dark) {
  auto c = [](std::uint32_t argb) { return Color::fromArgb(argb); };
  ColorScheme s;
  s.dark = dark;
  s.primary = c(m.primary);
  s.onPrimary = c(m.onPrimary);
  s.primaryContainer = c(m.primaryContainer);
  s.onPrimaryContainer = c(m.onPrimaryContainer);
  s.inversePrimary = c(m.inversePrimary);
  s.secondary = c(m.secondary);
  s.onSecondary = c(m.onSecondary);
  s.secondaryContainer = c(m.secondaryContainer);
  s.onSecondaryContainer = c(m.onSecondaryContainer);
  s.surface = c(m.surface);
  s.surfaceDim = c(m.surfaceDim);
  s.surfaceBright = c(m.surfaceBright);
  s.surfaceContainerLowest = c(m.surfaceContainerLowest);
  s.surfaceContainerLow = c(m.surfaceContainerLow);
  s.surfaceContainer = c(m.surfaceContainer);
  s.surfaceContainerHigh = c(m.surfaceContainerHigh);
  s.surfaceContainerHighest = c(m.surfaceContainerHighest);
  s.onSurface = c(m.onSurface);
  s.surfaceVariant = c(m.surfaceVariant);
  s.onSurfaceVariant = c(m.onSurfaceVariant);
  s.inverseSurface = c(m.inverseSurface);
  s.inverseOnSurface = c(m.inverseOnSurface);
  s.outline = c(m.outline);
  s.outlineVariant = c(m.outlineVariant);
  s.shadow = c(m.shadow);
  s.scrim = c(m.scrim);
  s.surfaceTint = c(m.surfaceTint);
  s.error = c(m.error);
  s.onError = c(m.onError);
  s.errorContainer = c(m.errorContainer);
  s.onErrorContainer = c(m.onErrorContainer);
  return s;
}

ColorScheme generated(const Color& seed, material::SchemeVariant variant, bool dark, AppThemeContrast contrast) {
  return fromMaterial(material::generateScheme(seed.opaque().toArgb(), variant, dark, contrastLevel(contrast)), dark);
}

ColorScheme tonalSpot(const Color& seed, bool dark) {
  return generated(seed, material::SchemeVariant::tonalSpot, dark, AppThemeContrast::standard);
}

double ratioFor(AppThemeContrast contrast) { return contrast == AppThemeContrast::standard ? 4.5 : 7.0; }

// ---- the lightness ladder ----

Color ladderStep(const AppThemeSeed& seed, bool dark, bool darker, double step) {
  if (step <= 0) return seed.surface;
  const Color end = darker ? (dark ? kBlack : seed.ink) : (dark ? seed.ink : kWhite);
  const double start = lstar(seed.surface);
  Color candidate = seed.surface;
  for (int i = 1; i <= 200; ++i) {
    candidate = mix(seed.surface, end, i / 200.0);
    if (std::abs(lstar(candidate) - start) >= step) break;
  }
  return snap(candidate);
}

double darkStep(const Color& reference) {
  auto stepOf = [](std::uint32_t value) { return lstarStep(rgb(value), kDarkAnchor); };
  switch (reference.toArgb()) {
    case 0xFF15181E: return stepOf(0x1C1F25);
    case 0xFF1C1F25: return stepOf(0x23262D);
    case 0xFF23262D: return 2 * stepOf(0x23262D) - stepOf(0x1C1F25);
    default: return lstarStep(reference, kDarkAnchor);
  }
}

Color ladder(std::uint32_t referenceRgb, const AppThemeSeed& seed, bool dark) {
  const Color reference = rgb(referenceRgb);
  const Color anchor = dark ? kDarkAnchor : kLightAnchor;
  if (reference == anchor) return seed.surface;
  const double step = dark ? darkStep(reference) : lstarStep(reference, kWhite);
  return ladderStep(seed, dark, luminance(reference) < luminance(anchor), step);
}

std::pair<Color, Color> lightCards(const AppThemeSeed& seed) {
  auto whiteStep = [](std::uint32_t value) { return lstarStep(rgb(value), kWhite); };
  const double x = std::min(1.0, lstarStep(seed.surface, kWhite) / whiteStep(0xF5F6F8));
  const double cardStep = x * whiteStep(0xEEF0F3);
  const double s0 = whiteStep(0xF8FAFC);
  const double s1 = whiteStep(0xE7E9EC);
  return {ladderStep(seed, false, true, cardStep), ladderStep(seed, false, true, s0 + x * (s1 - s0))};
}

std::array<std::uint32_t, 4> containerReferences(bool dark) {
  if (dark) return {0x0F1116, 0x080A0E, 0x1C1F25, 0x23262D};
  return {0xE4E7EC, 0xF8F9FB, 0xF8FAFC, 0xF1F5F9};
}

AppThemeSurfaces presetSurfaces(const AppThemeSeed& seed, bool dark) {
  AppThemeSurfaces set;
  const Color overlay = seed.accent.withAlpha(dark ? 0.10 : 0.08);
  const Color partner = partnerOf(dark);
  set.headerBar = ladder(dark ? 0x1C1F25 : 0xEEF0F3, seed, dark);
  if (dark) {
    set.card = ladder(0x15181E, seed, dark);
    set.emphasizedCard = ladder(0x23262D, seed, dark);
  } else {
    std::tie(set.card, set.emphasizedCard) = lightCards(seed);
  }
  set.inset = ladder(dark ? 0x16191F : 0xF5F6F8, seed, dark);
  set.rowHover = ladder(dark ? 0x23262D : 0xE7E9EC, seed, dark);
  set.selectedRow = blend(readableOverlay(overlay, {seed.surface}, partner), seed.surface);
  set.checkedOverlay = readableOverlay(overlay, {seed.surface, set.inset, set.rowHover, set.selectedRow}, partner);
  if (!dark) set.border = ladder(0xE4E7EC, seed, dark);
  return set;
}

std::vector<Color> levels(const AppThemeSurfaces& set, const Color& base) {
  return {set.headerBar,
          set.card,
          set.emphasizedCard,
          set.inset,
          set.rowHover,
          set.selectedRow,
          blend(set.checkedOverlay, base),
          blend(set.checkedOverlay, set.inset),
          blend(set.checkedOverlay, set.rowHover),
          blend(set.checkedOverlay, set.selectedRow)};
}

// Readable custom seeds, oldest insertion first.
std::deque<std::pair<std::pair<bool, AppThemeSeed>, AppThemeSeed>>& readableSeedCache() {
  static std::deque<std::pair<std::pair<bool, AppThemeSeed>, AppThemeSeed>> cache;
  return cache;
}

std::optional<AppThemeSeed> seedFor(bool dark, AppThemePreset preset, const std::optional<AppThemeSeed>& customSeed) {
  if (customSeed) return AppThemePalette::readableSeed(dark, *customSeed);
  if (auto argb = presetSeedArgb(preset, dark)) return AppThemeSeed::fromArgb(*argb);
  return std::nullopt;
}

std::vector<Color> controlChromeFrame(const ColorScheme& s) {
  return {s.surface, AppThemePalette::control(s), AppThemePalette::chrome(s), AppThemePalette::frame(s)};
}

ColorScheme standardScheme(bool dark, AppThemePreset preset) {
  ColorScheme s = tonalSpot(brandBlue(dark), dark);
  const ColorScheme mono = generated(brandBlue(dark), material::SchemeVariant::monochrome, dark, AppThemeContrast::standard);
  auto pick = [dark](std::uint32_t light, std::uint32_t darkValue) { return rgb(dark ? darkValue : light); };
  s.primary = pick(0x2563EB, 0x60A5FA);
  s.onPrimary = pick(0xFFFFFF, 0x080A0E);
  s.primaryContainer = pick(0xEFF6FF, 0x1C2A40);
  s.onPrimaryContainer = pick(0x2563EB, 0x60A5FA);
  s.secondary = pick(0x636363, 0xAFB3BB);
  s.onSecondary = pick(0xFFFFFF, 0x080A0E);
  s.secondaryContainer = pick(0xF8FAFC, 0x23262D);
  s.onSecondaryContainer = pick(0x171717, 0xF9FAFC);
  s.onSurface = pick(0x171717, 0xF9FAFC);
  s.onSurfaceVariant = pick(0x636363, 0xAFB3BB);
  s.outline = pick(0x767E8B, 0x6E737E);
  s.outlineVariant = pick(0xD8DDE2, 0x43474F);
  s.surface = pick(0xFFFFFF, 0x0F1116);
  s.surfaceDim = pick(0xF1F5F9, 0x080A0E);
  s.surfaceBright = pick(0xFFFFFF, 0x43474F);
  s.surfaceContainerLowest = pick(0xFFFFFF, 0x0F1116);
  s.surfaceContainerLow = pick(0xE4E7EC, 0x0F1116);
  s.surfaceContainer = pick(0xF8F9FB, 0x080A0E);
  s.surfaceContainerHigh = pick(0xF8FAFC, 0x1C1F25);
  s.surfaceContainerHighest = pick(0xF1F5F9, 0x23262D);
  s.surfaceTint = kTransparent;
  s.inverseSurface = mono.inverseSurface;
  s.inverseOnSurface = mono.inverseOnSurface;

  const auto accent = presetAccentArgb(preset, dark);
  if (!accent) {
    s.primary = readableColor(s.primary, controlChromeFrame(s), dark, 4.5, true, true);
    return s;
  }
  const Color a0 = Color::fromArgb(*accent);
  s.primary = readableColor(a0, controlChromeFrame(s), dark, 4.5, true);
  s.primaryContainer = blend(a0.withAlpha(0.14), s.surface);
  s.onPrimary = onColor(s.primary);
  s.onPrimaryContainer = readableColor(s.primary, {s.primaryContainer}, dark, 4.5, true);
  s.inversePrimary = tonalSpot(a0, dark).inversePrimary;
  return s;
}

ColorScheme presetScheme(bool dark, const AppThemeSeed& seed) {
  const Color s = seed.surface;
  const auto refs = containerReferences(dark);
  const Color low = ladder(refs[0], seed, dark);
  const Color container = ladder(refs[1], seed, dark);
  const Color high = ladder(refs[2], seed, dark);
  const Color highest = ladder(refs[3], seed, dark);
  const Color chrome = dark ? container : low;
  const Color frame = dark ? s : container;

  std::vector<Color> backgrounds = {s, low, container, high, highest};
  for (const Color& level : levels(presetSurfaces(seed, dark), s)) backgrounds.push_back(level);
  const Color onSurface = readableColor(seed.ink, backgrounds, dark, 7, true, true);

  std::vector<Color> primaryBackgrounds = {s, chrome, frame};
  if (dark) primaryBackgrounds.push_back(high);
  const Color primary = readableColor(seed.accent, primaryBackgrounds, dark, 4.5, true);

  std::vector<Color> tinted;
  for (const Color& bg : backgrounds) {
    tinted.push_back(bg);
    tinted.push_back(blend(onSurface.withAlpha(dark ? 0.12 : 0.08), bg));
    tinted.push_back(blend(primary.withAlpha(0.16), bg));
  }
  const Color onSurfaceVariant = readableColor(blend(onSurface.withAlpha(0.78), s), tinted, dark, 4.5, true, true);
  const Color outline =
      readableColor(blend(onSurface.withAlpha(0.5), s), {s, chrome, dark ? high : s, high}, dark, 3, true, true);

  ColorScheme out = tonalSpot(seed.accent, dark);
  out.primary = primary;
  out.onPrimary = onColor(primary);
  out.primaryContainer = blend(seed.accent.withAlpha(0.14), s);
  out.onPrimaryContainer = onSurface;
  out.secondary = onSurfaceVariant;
  out.onSecondary = onColor(onSurfaceVariant);
  out.secondaryContainer = highest;
  out.onSecondaryContainer = onSurface;
  out.surface = s;
  out.surfaceDim = ladder(dark ? 0x080A0E : 0xF1F5F9, seed, dark);
  out.surfaceBright = ladder(dark ? 0x43474F : 0xFFFFFF, seed, dark);
  out.surfaceContainerLowest = s;
  out.surfaceContainerLow = low;
  out.surfaceContainer = container;
  out.surfaceContainerHigh = high;
  out.surfaceContainerHighest = highest;
  out.onSurface = onSurface;
  out.onSurfaceVariant = onSurfaceVariant;
  out.outline = outline;
  out.outlineVariant = ladder(dark ? 0x43474F : 0xD8DDE2, seed, dark);
  out.surfaceTint = kTransparent;
  return out;
}

// A scheme generated from a role colour, with that colour made readable as its primary.
ColorScheme semanticRole(Color c, const ColorScheme& scheme, AppThemeContrast contrast,
                         const std::vector<Color>& extraBackgrounds) {
  ColorScheme gen = generated(c, material::SchemeVariant::fidelity, scheme.dark, contrast);
  const Color container = blend(c.withAlpha(0.12), scheme.surface);
  if (contrast != AppThemeContrast::standard) c = gen.primary;
  std::vector<Color> backgrounds = {scheme.surface,
                                    scheme.surfaceContainerLow,
                                    scheme.surfaceContainer,
                                    scheme.surfaceContainerHigh,
                                    scheme.surfaceContainerHighest,
                                    container};
  backgrounds.insert(backgrounds.end(), extraBackgrounds.begin(), extraBackgrounds.end());
  const Color r = readableColor(c, backgrounds, scheme.dark, ratioFor(contrast), true);
  gen.primary = r;
  gen.onPrimary = onColor(r);
  gen.primaryContainer = container;
  gen.onPrimaryContainer = r;
  return gen;
}

ColorScheme withContrast(const ColorScheme& scheme, AppThemeContrast contrast, AppThemePreset preset,
                         const std::optional<AppThemeSeed>& customSeed) {
  if (contrast == AppThemeContrast::standard) return scheme;
  const bool dark = scheme.dark;
  const ColorScheme f = generated(scheme.primary, material::SchemeVariant::fidelity, dark, contrast);
  const ColorScheme m = generated(scheme.primary, material::SchemeVariant::monochrome, dark, contrast);
  const Color control = AppThemePalette::control(scheme);
  std::vector<Color> backgrounds = {scheme.surface, control, AppThemePalette::chrome(scheme),
                                    AppThemePalette::frame(scheme), control, scheme.surfaceContainerHighest};
  const AppThemeSurfaces set = AppThemePalette::surfaces(scheme, contrast, customSeed, preset);
  for (const Color& level : levels(set, scheme.surface)) backgrounds.push_back(level);

  ColorScheme out = f;
  out.onSurface = readableColor(m.onSurface, backgrounds, dark, 7);
  out.primary = readableColor(f.primary, backgrounds, dark, 4.5);
  std::vector<Color> tinted;
  for (const Color& bg : backgrounds) {
    tinted.push_back(bg);
    tinted.push_back(blend(scheme.onSurface.withAlpha(dark ? 0.12 : 0.08), bg));
    tinted.push_back(blend(out.primary.withAlpha(0.16), bg));
  }
  out.onSurfaceVariant = readableColor(m.onSurfaceVariant, tinted, dark, 4.5);
  out.outline = readableColor(m.outline, {scheme.surface, control, AppThemePalette::chrome(scheme)}, dark, 4.5);
  out.outlineVariant = m.outlineVariant;
  out.inverseSurface = scheme.inverseSurface;
  out.inverseOnSurface = m.inverseOnSurface;
  out.onPrimary = onColor(out.primary);
  out.surface = scheme.surface;
  out.surfaceDim = scheme.surfaceDim;
  out.surfaceBright = scheme.surfaceBright;
  out.surfaceContainerLowest = scheme.surfaceContainerLowest;
  out.surfaceContainerLow = scheme.surfaceContainerLow;
  out.surfaceContainer = scheme.surfaceContainer;
  out.surfaceContainerHigh = scheme.surfaceContainerHigh;
  out.surfaceContainerHighest = scheme.surfaceContainerHighest;
  out.surfaceVariant = scheme.surfaceVariant;
  out.surfaceTint = kTransparent;
  return out;
}

}  // namespace

size_t qHash(const ColorScheme& s, size_t seed) {
  seed = qHashMulti(seed, s.dark, s.primary, s.onPrimary, s.primaryContainer, s.onPrimaryContainer, s.inversePrimary,
                    s.secondary, s.onSecondary, s.secondaryContainer, s.onSecondaryContainer, s.surface);
  seed = qHashMulti(seed, s.surfaceDim, s.surfaceBright, s.surfaceContainerLowest, s.surfaceContainerLow,
                    s.surfaceContainer, s.surfaceContainerHigh, s.surfaceContainerHighest, s.onSurface,
                    s.surfaceVariant, s.onSurfaceVariant);
  return qHashMulti(seed, s.inverseSurface, s.inverseOnSurface, s.outline, s.outlineVariant, s.shadow, s.scrim,
                    s.surfaceTint, s.error, s.onError, s.errorContainer, s.onErrorContainer);
}

const Color& AppThemeSeed::operator[](PaletteColorRole role) const {
  switch (role) {
    case PaletteColorRole::surface: return surface;
    case PaletteColorRole::ink: return ink;
    case PaletteColorRole::accent: return accent;
    case PaletteColorRole::added: return added;
    case PaletteColorRole::removed: return removed;
    case PaletteColorRole::error: return error;
    case PaletteColorRole::success: return success;
    case PaletteColorRole::warning: return warning;
    case PaletteColorRole::info: return info;
  }
  return surface;
}

AppThemeSeed AppThemeSeed::fromArgb(const PaletteArgb& c) {
  auto at = [&](int i) { return Color::fromArgb(c[i]); };
  return {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8)};
}

AppThemeSeed AppThemeSeed::fromCustom(const CustomPaletteColors& colors) { return fromArgb(colors.values()); }

CustomPaletteColors AppThemeSeed::toCustom() const {
  PaletteArgb values{};
  for (PaletteColorRole role : StoredMembers<PaletteColorRole>::all) values[int(role)] = (*this)[role].opaque().toArgb();
  return CustomPaletteColors(values);
}

size_t qHash(const AppThemeSeed& s, size_t seed) {
  return qHashMulti(seed, s.surface, s.ink, s.accent, s.added, s.removed, s.error, s.success, s.warning, s.info);
}

std::vector<Color> AppThemePalette::layers(const AppThemeSeed& seed, bool dark) {
  std::vector<Color> out = {seed.surface};
  for (std::uint32_t ref : containerReferences(dark)) out.push_back(ladder(ref, seed, dark));
  for (const Color& level : levels(presetSurfaces(seed, dark), seed.surface)) out.push_back(level);
  return out;
}

AppThemeSeed AppThemePalette::readableSeed(bool dark, const AppThemeSeed& seed) {
  auto& cache = readableSeedCache();
  const std::pair<bool, AppThemeSeed> key{dark, seed};
  for (const auto& [k, value] : cache) {
    if (k == key) return value;
  }
  const Color partner = partnerOf(dark);
  const OkLch surface = OkLch::fromColor(seed.surface);
  const double target = dark ? 0.0 : 1.0;
  AppThemeSeed candidate = seed;
  for (int i = 0; i <= 64; ++i) {
    const Color s = snap(i == 0 ? seed.surface.opaque() : surface.withLightness(surface.l + (target - surface.l) * i / 64.0, 1));
    candidate = seed;
    candidate.surface = s;
    candidate.ink = readableColor(seed.ink.opaque(), {s}, dark, 3, true, true);
    const auto all = layers(candidate, dark);
    if (std::all_of(all.begin(), all.end(), [&](const Color& layer) { return contrastRatio(partner, layer) >= 7; })) break;
  }
  if (cache.size() > 31) cache.pop_front();
  cache.emplace_back(key, candidate);
  return candidate;
}

ColorScheme AppThemePalette::scheme(bool dark, AppThemePreset preset, AppThemeContrast contrast,
                                    const std::optional<AppThemeSeed>& customSeed) {
  const auto seed = seedFor(dark, preset, customSeed);
  ColorScheme base = withContrast(seed ? presetScheme(dark, *seed) : standardScheme(dark, preset), contrast, preset,
                                  customSeed);
  if (!customSeed && preset != AppThemePreset::vexa && !seed && contrast != AppThemeContrast::standard) {
    ColorScheme own = withContrast(standardScheme(dark, AppThemePreset::vexa), contrast, AppThemePreset::vexa, std::nullopt);
    own.primary = base.primary;
    own.onPrimary = base.onPrimary;
    own.primaryContainer = base.primaryContainer;
    own.onPrimaryContainer = base.onPrimaryContainer;
    own.inversePrimary = base.inversePrimary;
    base = own;
  }
  const FixedRoles fixed = fixedRoles(dark);
  const Color e0 = seed ? seed->error : fixed.removed;
  const Color removed = seed ? seed->removed : fixed.removed;
  const AppThemeSurfaces set = surfaces(base, contrast, customSeed, preset);
  const ColorScheme errorRole = semanticRole(e0, base, contrast, {diffLine(removed, base.surface), set.selectedRow});
  base.error = errorRole.primary;
  base.onError = errorRole.onPrimary;
  base.errorContainer = errorRole.primaryContainer;
  base.onErrorContainer = errorRole.onPrimaryContainer;
  return base;
}

AppThemeSurfaces AppThemePalette::surfaces(const ColorScheme& scheme, AppThemeContrast contrast,
                                           const std::optional<AppThemeSeed>& customSeed, AppThemePreset preset) {
  const bool dark = scheme.dark;
  if (const auto seed = seedFor(dark, preset, customSeed)) {
    return presetSurfaces(*seed, dark).copyWith(contrast, scheme.onSurfaceVariant);
  }
  AppThemeSurfaces set;
  auto pick = [dark](std::uint32_t light, std::uint32_t darkValue) { return rgb(dark ? darkValue : light); };
  set.headerBar = pick(0xEEF0F3, 0x1C1F25);
  set.card = pick(0xFFFFFF, 0x15181E);
  set.emphasizedCard = pick(0xF8FAFC, 0x23262D);
  set.inset = pick(0xF5F6F8, 0x16191F);
  set.rowHover = pick(0xE7E9EC, 0x23262D);
  set.checkedOverlay = scheme.primary.withAlpha(dark ? 0.10 : 0.08);
  set.selectedRow = blend(set.checkedOverlay, scheme.surface);
  set.contrast = contrast;
  return set;
}

StatusColors AppThemePalette::status(const ColorScheme& scheme, AppThemeContrast contrast,
                                     const std::optional<AppThemeSeed>& customSeed, AppThemePreset preset) {
  const bool dark = scheme.dark;
  const auto seed = seedFor(dark, preset, customSeed);
  const FixedRoles fixed = fixedRoles(dark);
  const Color added = seed ? seed->added : fixed.added;
  const Color removed = seed ? seed->removed : fixed.removed;
  const Color success = seed ? seed->success : fixed.added;
  const Color warning = seed ? seed->warning : fixed.warning;
  const Color info = seed ? seed->info : fixed.info;
  const double ratio = ratioFor(contrast);
  const AppThemeSurfaces set = surfaces(scheme, contrast, customSeed, preset);

  StatusColors out;
  out.addedLine = diffLine(added, scheme.surface);
  out.removedLine = diffLine(removed, scheme.surface);
  auto word = [&](const Color& c, const Color& line) {
    for (int step = 0; step < 8; ++step) {
      const Color candidate = snap(blend(c.withAlpha(0.32 - 0.02 * step), scheme.surface));
      if (contrastRatio(candidate, scheme.onSurface) >= ratio) return candidate;
    }
    return line;
  };
  out.addedWord = word(added, out.addedLine);
  out.removedWord = word(removed, out.removedLine);
  out.success = semanticRole(success, scheme, contrast, {set.selectedRow, out.addedLine}).primary;
  out.warning = semanticRole(warning, scheme, contrast, {set.selectedRow}).primary;
  out.info = semanticRole(info, scheme, contrast, {set.selectedRow}).primary;
  out.error = scheme.error;
  const std::array<std::uint32_t, 5> accents =
      dark ? std::array<std::uint32_t, 5>{0x8BA6FF, 0x58CDB0, 0xE2A45E, 0xD391D9, 0x6EC6E4}
           : std::array<std::uint32_t, 5>{0x3D5FD9, 0x0F8A6C, 0xB26200, 0xA446AD, 0x1F7FA3};
  for (size_t i = 0; i < accents.size(); ++i) {
    out.accents[i] =
        readableColor(rgb(accents[i]), {scheme.surface, set.inset, set.rowHover, set.selectedRow}, dark, 3, true);
  }
  return out;
}

SyntaxColors AppThemePalette::syntax(const ColorScheme& scheme, AppThemeContrast contrast, const StatusColors& status,
                                     const AppThemeSurfaces& surfaces) {
  const bool dark = scheme.dark;
  const std::vector<Color> backgrounds = {scheme.surface,    surfaces.inset,    status.addedLine,
                                          status.removedLine, status.addedWord, status.removedWord};
  auto readable = [&](const Color& c, double ratio) { return readableColor(c, backgrounds, dark, ratio, true, true); };
  const double ratio = ratioFor(contrast);
  const SyntaxColors base = SyntaxColors::defaults(dark);
  return {readable(base.keyword, ratio), readable(base.string, ratio), readable(base.number, ratio),
          readable(base.comment, 4.5),   readable(base.type, ratio),   readable(base.meta, ratio),
          readable(base.property, ratio)};
}

Color AppThemePalette::hover(const ColorScheme& s) { return s.onSurface.withAlpha(s.dark ? 0.07 : 0.045); }
Color AppThemePalette::pressed(const ColorScheme& s) { return s.onSurface.withAlpha(s.dark ? 0.12 : 0.08); }
Color AppThemePalette::focus(const ColorScheme& s) { return s.primary.withAlpha(0.16); }
Color AppThemePalette::control(const ColorScheme& s) {
  return s.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest;
}
Color AppThemePalette::chrome(const ColorScheme& s) { return s.dark ? s.surfaceContainer : s.surfaceContainerLow; }
Color AppThemePalette::frame(const ColorScheme& s) { return s.dark ? s.surfaceContainerLowest : s.surfaceContainer; }

Color AppThemePalette::scrollThumb(const ColorScheme& s, ScrollThumbStates states) {
  return s.onSurfaceVariant.withAlpha(states.dragged ? 0.7 : (states.hovered ? 0.55 : 0.4));
}

Color AppThemePalette::subtleBorder(const ColorScheme& s, const AppThemeSurfaces* surfaces) {
  if (!surfaces || surfaces->contrast == AppThemeContrast::standard) {
    if (s.dark) return s.outlineVariant.withAlpha(0.55);
    return surfaces && surfaces->border ? *surfaces->border : rgb(0xE4E7EC);
  }
  return s.outlineVariant;
}

AppThemeSeed AppThemePalette::startingSeed(AppThemePreset preset, bool dark) {
  if (auto argb = presetSeedArgb(preset, dark)) return AppThemeSeed::fromArgb(*argb);
  const ColorScheme s = scheme(dark, preset);
  const FixedRoles fixed = fixedRoles(dark);
  return {s.surface, s.onSurface, s.primary, fixed.added, fixed.removed, fixed.removed, fixed.added, fixed.warning,
          fixed.info};
}

PalettePreview AppThemePalette::preview(AppThemePreset preset, bool dark, const std::optional<AppThemeSeed>& customSeed) {
  if (const auto seed = seedFor(dark, preset, customSeed)) {
    return {seed->accent, ladder(dark ? 0x080A0E : 0xE4E7EC, *seed, dark), seed->surface};
  }
  const auto accent = presetAccentArgb(preset, dark);
  return {accent ? Color::fromArgb(*accent) : brandBlue(dark), rgb(dark ? 0x080A0E : 0xE4E7EC),
          dark ? kDarkAnchor : kLightAnchor};
}

}  // namespace vexa
