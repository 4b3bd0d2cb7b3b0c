#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "vexa_chat/src/activity/stored_enum.h"

namespace vexa {

// The user's brightness choice.
enum class ThemePreference { system, light, dark };
QString toStored(ThemePreference value);
QString label(ThemePreference value);
template <>
struct StoredMembers<ThemePreference> {
  static constexpr std::array all = {ThemePreference::system, ThemePreference::light, ThemePreference::dark};
};

// The contrast a theme is built for, with the level handed to the dynamic-colour generator.
enum class AppThemeContrast { standard, medium, high };
double contrastLevel(AppThemeContrast value);
QString toStored(AppThemeContrast value);
template <>
struct StoredMembers<AppThemeContrast> {
  static constexpr std::array all = {AppThemeContrast::standard, AppThemeContrast::medium, AppThemeContrast::high};
};

// The user's contrast choice; `system` follows the desktop's increase-contrast setting.
enum class ContrastPreference { system, standard, medium, high };
QString toStored(ContrastPreference value);
QString label(ContrastPreference value);
AppThemeContrast selectedContrast(ContrastPreference value, bool systemHighContrast);
template <>
struct StoredMembers<ContrastPreference> {
  static constexpr std::array all = {ContrastPreference::system, ContrastPreference::standard,
                                     ContrastPreference::medium, ContrastPreference::high};
};

// The nine colours of a palette, in this order; the stored name is the key in palette files.
enum class PaletteColorRole { surface, ink, accent, added, removed, error, success, warning, info };
QString toStored(PaletteColorRole value);
QString label(PaletteColorRole value);
template <>
struct StoredMembers<PaletteColorRole> {
  static constexpr std::array all = {PaletteColorRole::surface, PaletteColorRole::ink,     PaletteColorRole::accent,
                                     PaletteColorRole::added,   PaletteColorRole::removed, PaletteColorRole::error,
                                     PaletteColorRole::success, PaletteColorRole::warning, PaletteColorRole::info};
};
constexpr int kPaletteRoleCount = 9;

// Nine opaque ARGB values in role order.
using PaletteArgb = std::array<std::uint32_t, kPaletteRoleCount>;

// The built-in palettes; the first is the product's own design and has no seeds.
enum class AppThemePreset {
  vexa, classic, codex, absolutely, ayu, catppuccin, dracula, everforest, gitHub, gruvbox, linear, lobster,
  material, matrix, monokai, nightOwl, nord, notion, og, one, oscurange, proof, raycast, rosePine, sentry,
  solarized, temple, tokyoNight, vercel, vsCodePlus, xcode
};
constexpr int kPresetCount = 31;
QString presetId(AppThemePreset preset);
QString label(AppThemePreset preset);
// The preset whose id is the text; the product's own preset when none is.
AppThemePreset presetFromId(const QString& id);
// The preset's seed colours for one brightness, when it has them.
std::optional<PaletteArgb> presetSeedArgb(AppThemePreset preset, bool dark);
// Whether the preset can paint this brightness (always for the product's own).
bool presetSupports(AppThemePreset preset, bool dark);
// The accent of the seed for this brightness, else of the other seed, else none.
std::optional<std::uint32_t> presetAccentArgb(AppThemePreset preset, bool dark);
template <>
struct StoredMembers<AppThemePreset> {
  static const std::array<AppThemePreset, kPresetCount> all;
};
QString toStored(AppThemePreset preset);

}  // namespace vexa
