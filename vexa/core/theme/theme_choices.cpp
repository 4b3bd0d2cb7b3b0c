#include "vexa/core/theme/theme_choices.h"

namespace vexa {

QString toStored(ThemePreference value) {
  switch (value) {
    case ThemePreference::system: return QStringLiteral("system");
    case ThemePreference::light: return QStringLiteral("light");
    case ThemePreference::dark: return QStringLiteral("dark");
  }
  return {};
}

QString label(ThemePreference value) {
  switch (value) {
    case ThemePreference::system: return QStringLiteral("System");
    case ThemePreference::light: return QStringLiteral("Light");
    case ThemePreference::dark: return QStringLiteral("Dark");
  }
  return {};
}

double contrastLevel(AppThemeContrast value) {
  switch (value) {
    case AppThemeContrast::standard: return 0.0;
    case AppThemeContrast::medium: return 0.5;
    case AppThemeContrast::high: return 1.0;
  }
  return 0.0;
}

QString toStored(AppThemeContrast value) {
  switch (value) {
    case AppThemeContrast::standard: return QStringLiteral("standard");
    case AppThemeContrast::medium: return QStringLiteral("medium");
    case AppThemeContrast::high: return QStringLiteral("high");
  }
  return {};
}

QString toStored(ContrastPreference value) {
  switch (value) {
    case ContrastPreference::system: return QStringLiteral("system");
    case ContrastPreference::standard: return QStringLiteral("standard");
    case ContrastPreference::medium: return QStringLiteral("medium");
    case ContrastPreference::high: return QStringLiteral("high");
  }
  return {};
}

QString label(ContrastPreference value) {
  switch (value) {
    case ContrastPreference::system: return QStringLiteral("System");
    case ContrastPreference::standard: return QStringLiteral("Standard");
    case ContrastPreference::medium: return QStringLiteral("Medium");
    case ContrastPreference::high: return QStringLiteral("High");
  }
  return {};
}

AppThemeContrast selectedContrast(ContrastPreference value, bool systemHighContrast) {
  switch (value) {
    case ContrastPreference::system:
      return systemHighContrast ? AppThemeContrast::high : AppThemeContrast::standard;
    case ContrastPreference::standard: return AppThemeContrast::standard;
    case ContrastPreference::medium: return AppThemeContrast::medium;
    case ContrastPreference::high: return AppThemeContrast::high;
  }
  return AppThemeContrast::standard;
}

QString toStored(PaletteColorRole value) {
  static const char* const names[] = {"surface", "ink",     "accent",  "added", "removed",
                                      "error",   "success", "warning", "info"};
  return QString::fromLatin1(names[int(value)]);
}

QString label(PaletteColorRole value) {
  static const char* const labels[] = {"Background", "Text",    "Accent",  "Added lines", "Removed lines",
                                       "Error",      "Success", "Warning", "Info"};
  return QString::fromLatin1(labels[int(value)]);
}

namespace {

struct PresetRow {
  const char* id;
  const char* label;
  std::optional<PaletteArgb> light;
  std::optional<PaletteArgb> dark;
};

const PresetRow& row(AppThemePreset preset) {
  // Seeds in role order: surface, ink, accent, added, removed, error, success, warning, info.
  static const PresetRow rows[kPresetCount] = {
      {"vexa", "vexa", std::nullopt, std::nullopt},  // vexa
      {"vexa-classic", "vexa Classic", PaletteArgb{0xFFFFFFFF, 0xFF20242C, 0xFF315ED5, 0xFF17653D, 0xFFA52038, 0xFFA52038, 0xFF17653D, 0xFF8C5700, 0xFF1F7FA3}, PaletteArgb{0xFF17181B, 0xFFE8EAF0, 0xFF8B9CFF, 0xFF80D4A7, 0xFFFFA0AB, 0xFFFFA0AB, 0xFF80D4A7, 0xFFFFD08A, 0xFF6EC6E4}},  // classic
      {"codex", "Codex", PaletteArgb{0xFFFFFFFF, 0xFF0D0D0D, 0xFF0169CC, 0xFF00A240, 0xFFE02E2A, 0xFFD53538, 0xFF008809, 0xFFCC8F01, 0xFF0169CC}, PaletteArgb{0xFF111111, 0xFFFCFCFC, 0xFF0169CC, 0xFF00A240, 0xFFE02E2A, 0xFFF67576, 0xFF85DF7B, 0xFFCC8F01, 0xFF0169CC}},  // codex
      {"absolutely", "Absolutely", PaletteArgb{0xFFF9F9F7, 0xFF2D2D2B, 0xFFCC7D5E, 0xFF00C853, 0xFFFF5F38, 0xFFFF5F38, 0xFF00C853, 0xFFCCAB5E, 0xFFCC7D5E}, PaletteArgb{0xFF2D2D2B, 0xFFF9F9F7, 0xFFCC7D5E, 0xFF00C853, 0xFFFF5F38, 0xFFFF5F38, 0xFF00C853, 0xFFCCAB5E, 0xFFCC7D5E}},  // absolutely
      {"ayu", "Ayu", std::nullopt, PaletteArgb{0xFF10141C, 0xFFBFBDB6, 0xFFE6B450, 0xFF70BF56, 0xFFF26D78, 0xFFD95757, 0xFF70BF56, 0xFFE6B450, 0xFF4FBFFF}},  // ayu
      {"catppuccin", "Catppuccin", PaletteArgb{0xFFEFF1F5, 0xFF4C4F69, 0xFF8839EF, 0xFF40A02B, 0xFFD20F39, 0xFFD20F39, 0xFF40A02B, 0xFFFE640B, 0xFF1E66F5}, PaletteArgb{0xFF1E1E2E, 0xFFCDD6F4, 0xFFCBA6F7, 0xFFA6E3A1, 0xFFF38BA8, 0xFFF38BA8, 0xFFA6E3A1, 0xFFFAB387, 0xFF89B4FA}},  // catppuccin
      {"dracula", "Dracula", std::nullopt, PaletteArgb{0xFF282A36, 0xFFF8F8F2, 0xFFFF79C6, 0xFF50FA7B, 0xFFFF5555, 0xFFFF5555, 0xFF50FA7B, 0xFF8BE9FD, 0xFFBD93F9}},  // dracula
      {"everforest", "Everforest", PaletteArgb{0xFFFDF6E3, 0xFF5C6A72, 0xFF93B259, 0xFF8DA101, 0xFFF85552, 0xFFF1706F, 0xFF8DA101, 0xFFE4B649, 0xFF6CB3C6}, PaletteArgb{0xFF2D353B, 0xFFD3C6AA, 0xFFA7C080, 0xFFA7C080, 0xFFE67E80, 0xFFDA6362, 0xFFA7C080, 0xFFBF983D, 0xFF5A93A2}},  // everforest
      {"github", "GitHub", PaletteArgb{0xFFFFFFFF, 0xFF1F2328, 0xFF0969DA, 0xFF1A7F37, 0xFFCF222E, 0xFFCF222E, 0xFF116329, 0xFF4D2D00, 0xFF0969DA}, PaletteArgb{0xFF0D1117, 0xFFE6EDF3, 0xFF1F6FEB, 0xFF3FB950, 0xFFF85149, 0xFFFF7B72, 0xFF3FB950, 0xFFD29922, 0xFF58A6FF}},  // gitHub
      {"gruvbox", "Gruvbox", PaletteArgb{0xFFFBF1C7, 0xFF3C3836, 0xFF458588, 0xFF3C3836, 0xFFCC241D, 0xFFCC241D, 0xFF98971A, 0xFFD79921, 0xFF458588}, PaletteArgb{0xFF282828, 0xFFEBDBB2, 0xFF458588, 0xFFEBDBB2, 0xFFCC241D, 0xFFCC241D, 0xFF98971A, 0xFFD79921, 0xFF458588}},  // gruvbox
      {"linear", "Linear", PaletteArgb{0xFFFCFCFD, 0xFF1B1B1B, 0xFF5E6AD2, 0xFF52A450, 0xFFC94446, 0xFFC94446, 0xFF52A450, 0xFFD2AF5E, 0xFF5E6AD2}, PaletteArgb{0xFF0F0F11, 0xFFE3E4E6, 0xFF606ACC, 0xFF69C967, 0xFFFF7E78, 0xFFFF7E78, 0xFF69C967, 0xFFCCAC60, 0xFF606ACC}},  // linear
      {"lobster", "Lobster", std::nullopt, PaletteArgb{0xFF111827, 0xFFE4E4E7, 0xFFFF5C5C, 0xFF22C55E, 0xFFFF5C5C, 0xFFFF5C5C, 0xFF22C55E, 0xFFFFCE5C, 0xFFFF5C5C}},  // lobster
      {"material", "Material", std::nullopt, PaletteArgb{0xFF212121, 0xFFEEFFFF, 0xFF80CBC4, 0xFFC3E88D, 0xFFF07178, 0xFFF07178, 0xFFC3E88D, 0xFFFFCB6B, 0xFF82AAFF}},  // material
      {"matrix", "Matrix", std::nullopt, PaletteArgb{0xFF040805, 0xFFB8FFCA, 0xFF1EFF5A, 0xFF1EFF5A, 0xFFFA423E, 0xFFFA423E, 0xFF1EFF5A, 0xFFFFBC1E, 0xFF1EFF5A}},  // matrix
      {"monokai", "Monokai", std::nullopt, PaletteArgb{0xFF272822, 0xFFF8F8F2, 0xFF99947C, 0xFF86B42B, 0xFFC4265E, 0xFFC4265E, 0xFF86B42B, 0xFFB3B42B, 0xFF6A7EC8}},  // monokai
      {"night-owl", "Night Owl", std::nullopt, PaletteArgb{0xFF011627, 0xFFD6DEEB, 0xFF44596B, 0xFFC5E478, 0xFFEF5350, 0xFFEF5350, 0xFF22DA6E, 0xFFB39554, 0xFF82AAFF}},  // nightOwl
      {"nord", "Nord", std::nullopt, PaletteArgb{0xFF2E3440, 0xFFD8DEE9, 0xFF88C0D0, 0xFFA3BE8C, 0xFFBF616A, 0xFFBF616A, 0xFFA3BE8C, 0xFFEBCB8B, 0xFF81A1C1}},  // nord
      {"notion", "Notion", PaletteArgb{0xFFFFFFFF, 0xFF37352F, 0xFF3183D8, 0xFF008000, 0xFFA31515, 0xFFA31515, 0xFF008000, 0xFFD8A631, 0xFF3183D8}, PaletteArgb{0xFF191919, 0xFFD9D9D8, 0xFF3183D8, 0xFF4EC9B0, 0xFFFA423E, 0xFFFA423E, 0xFF4EC9B0, 0xFFD8A631, 0xFF3183D8}},  // notion
      {"og", "OG", std::nullopt, PaletteArgb{0xFF343541, 0xFFD1D5DB, 0xFF10A37F, 0xFF65C99A, 0xFFF28B82, 0xFFF28B82, 0xFF65C99A, 0xFFA37710, 0xFF10A37F}},  // og
      {"one", "One", PaletteArgb{0xFFFAFAFA, 0xFF383A42, 0xFF526FFF, 0xFF3BBA54, 0xFFE45649, 0xFFE45649, 0xFF3BBA54, 0xFFFFCB52, 0xFF526FFF}, PaletteArgb{0xFF282C34, 0xFFABB2BF, 0xFF4D78CC, 0xFF8CC265, 0xFFE05561, 0xFFC24038, 0xFF8CC265, 0xFFD19A66, 0xFF4AA5F0}},  // one
      {"oscurange", "Oscurange", std::nullopt, PaletteArgb{0xFF0B0B0F, 0xFFE6E6E6, 0xFFF9B98C, 0xFF40C977, 0xFFFA423E, 0xFFFA423E, 0xFF40C977, 0xFFF9D88C, 0xFFF9B98C}},  // oscurange
      {"proof", "Proof", PaletteArgb{0xFFF5F3ED, 0xFF2F312D, 0xFF3D755D, 0xFF3D755D, 0xFFBA2623, 0xFFBA2623, 0xFF3D755D, 0xFF856B2D, 0xFF3D755D}, std::nullopt},  // proof
      {"raycast", "Raycast", PaletteArgb{0xFFFFFFFF, 0xFF030303, 0xFFFF6363, 0xFF006B4F, 0xFFB12424, 0xFFB12424, 0xFF006B4F, 0xFFC75D07, 0xFF138AF2}, PaletteArgb{0xFF101010, 0xFFFEFEFE, 0xFFFF6363, 0xFF59D499, 0xFFFF6363, 0xFFFF6363, 0xFF59D499, 0xFFFF9217, 0xFF56C2FF}},  // raycast
      {"rose-pine", "Rose Pine", PaletteArgb{0xFFFAF4ED, 0xFF575279, 0xFFD7827E, 0xFF56949F, 0xFF797593, 0xFFB4637A, 0xFF286983, 0xFFEA9D34, 0xFF56949F}, PaletteArgb{0xFF232136, 0xFFE0DEF4, 0xFFEA9A97, 0xFF9CCFD8, 0xFF908CAA, 0xFFEB6F92, 0xFF3E8FB0, 0xFFF6C177, 0xFF9CCFD8}},  // rosePine
      {"sentry", "Sentry", std::nullopt, PaletteArgb{0xFF2D2935, 0xFFE6DFF9, 0xFF7055F6, 0xFF8EE6D7, 0xFFFA423E, 0xFFFA423E, 0xFF8EE6D7, 0xFFF6C655, 0xFF7055F6}},  // sentry
      {"solarized", "Solarized", PaletteArgb{0xFFFDF6E3, 0xFF657B83, 0xFFB58900, 0xFF859900, 0xFFDC322F, 0xFFDC322F, 0xFF859900, 0xFFB58900, 0xFF268BD2}, PaletteArgb{0xFF002B36, 0xFF839496, 0xFFD30102, 0xFF859900, 0xFFDC322F, 0xFFDC322F, 0xFF859900, 0xFFB58900, 0xFF268BD2}},  // solarized
      {"temple", "Temple", std::nullopt, PaletteArgb{0xFF02120C, 0xFFC7E6DA, 0xFFE4F222, 0xFF40C977, 0xFFFA423E, 0xFFFA423E, 0xFF40C977, 0xFFF2B422, 0xFFE4F222}},  // temple
      {"tokyo-night", "Tokyo Night", std::nullopt, PaletteArgb{0xFF1A1B26, 0xFFA9B1D6, 0xFF3D59A1, 0xFF449DAB, 0xFF914C54, 0xFFDB4B4B, 0xFF73DACA, 0xFFE0AF68, 0xFF0DA0BA}},  // tokyoNight
      {"vercel", "Vercel", PaletteArgb{0xFFFFFFFF, 0xFF171717, 0xFF006AFF, 0xFF28A948, 0xFFEB001D, 0xFFEB001D, 0xFF28A948, 0xFFFFB200, 0xFF006AFF}, PaletteArgb{0xFF000000, 0xFFEDEDED, 0xFF006EFE, 0xFF00AD3A, 0xFFF13342, 0xFFF13342, 0xFF00AD3A, 0xFFFEB200, 0xFF006EFE}},  // vercel
      {"vscode-plus", "VS Code Plus", PaletteArgb{0xFFFFFFFF, 0xFF000000, 0xFF007ACC, 0xFF008000, 0xFFEE0000, 0xFFEE0000, 0xFF008000, 0xFFCC8F00, 0xFF007ACC}, PaletteArgb{0xFF1E1E1E, 0xFFD4D4D4, 0xFF007ACC, 0xFF369432, 0xFFF44747, 0xFFF44747, 0xFF369432, 0xFFCC8F00, 0xFF007ACC}},  // vsCodePlus
      {"xcode", "Xcode", PaletteArgb{0xFFFFFFFF, 0xFF000000, 0xFF0E0EFF, 0xFF00A240, 0xFFC41A16, 0xFFC41A16, 0xFF00A240, 0xFFFFB70E, 0xFF0E0EFF}, PaletteArgb{0xFF1F1F24, 0xFFFFFFFF, 0xFF5482FF, 0xFF67B7A4, 0xFFFC6A5D, 0xFFFC6A5D, 0xFF67B7A4, 0xFFFFCC54, 0xFF5482FF}},  // xcode
  };
  return rows[int(preset)];
}

}  // namespace

const std::array<AppThemePreset, kPresetCount> StoredMembers<AppThemePreset>::all = [] {
  std::array<AppThemePreset, kPresetCount> all{};
  for (int i = 0; i < kPresetCount; ++i) all[i] = AppThemePreset(i);
  return all;
}();

QString presetId(AppThemePreset preset) { return QString::fromLatin1(row(preset).id); }
QString toStored(AppThemePreset preset) { return presetId(preset); }
QString label(AppThemePreset preset) { return QString::fromLatin1(row(preset).label); }

AppThemePreset presetFromId(const QString& id) {
  return fromStored<AppThemePreset>(id).value_or(AppThemePreset::vexa);
}

std::optional<PaletteArgb> presetSeedArgb(AppThemePreset preset, bool dark) {
  return dark ? row(preset).dark : row(preset).light;
}

bool presetSupports(AppThemePreset preset, bool dark) {
  return preset == AppThemePreset::vexa || presetSeedArgb(preset, dark).has_value();
}

std::optional<std::uint32_t> presetAccentArgb(AppThemePreset preset, bool dark) {
  const int accent = int(PaletteColorRole::accent);
  if (auto seed = presetSeedArgb(preset, dark)) return (*seed)[accent];
  if (auto other = presetSeedArgb(preset, !dark)) return (*other)[accent];
  return std::nullopt;
}

}  // namespace vexa
