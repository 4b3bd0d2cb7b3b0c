#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "vexa_ui/src/theme/app_fonts.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/file_type_style.h"
#include "vexa_ui/src/theme/system_appearance.h"

namespace vexa {
namespace {

constexpr Color rgb(std::uint32_t value) { return Color::fromArgb(0xFF000000u | value); }

AppThemeSeed seedNumber(int n) {
  PaletteArgb values = *presetSeedArgb(AppThemePreset::nord, true);
  values[int(PaletteColorRole::accent)] = 0xFF000000u | std::uint32_t(0x102030 + n * 0x010203);
  return AppThemeSeed::fromArgb(values);
}

TEST(ThemeTokens, PlainThemeFallsBackToDefaults) {
  const ColorScheme scheme = AppThemePalette::scheme(true, AppThemePreset::vexa);
  const auto plain = ThemeData::plain(scheme);
  EXPECT_EQ(StatusColors::ofTheme(*plain), StatusColors::defaults(true));
  EXPECT_EQ(SyntaxColors::ofTheme(*plain), SyntaxColors::defaults(true));
  const AppThemeTokens tokens(*plain);
  EXPECT_EQ(tokens.contrast(), AppThemeContrast::standard);
  EXPECT_EQ(tokens.cardColor(), rgb(0x15181E));
  EXPECT_EQ(tokens.subtleBorderColor(), scheme.outlineVariant.withAlpha(0.55));
  EXPECT_EQ(tokens.popupShadow(), (BoxShadow{kBlack.withAlpha(0.4), QPointF(0, 4), 8, 0}));

  const auto built = buildAppTheme(true, AppThemeContrast::standard, std::nullopt);
  EXPECT_EQ(StatusColors::ofTheme(*built), *built->status);
  EXPECT_NE(*built->status, StatusColors::defaults(true));
}

TEST(ThemeTokens, ContrastAndFocusedRows) {
  for (AppThemeContrast contrast : StoredMembers<AppThemeContrast>::all) {
    const auto theme = buildAppTheme(false, contrast, std::nullopt, AppThemePreset::gitHub);
    const AppThemeTokens tokens(*theme);
    EXPECT_EQ(tokens.contrast(), contrast);
    EXPECT_EQ(tokens.fieldBorderColor(),
              contrast == AppThemeContrast::standard ? theme->scheme.outlineVariant : theme->scheme.outline);
    EXPECT_NE(tokens.focusedRowColor(), tokens.selectedRowColor());
    EXPECT_EQ(tokens.focusedRowColor(), blend(theme->surfaces->checkedOverlay, tokens.selectedRowColor()));
  }
}

TEST(ThemeTokens, SurfacesInterpolate) {
  const auto light = buildAppTheme(false, AppThemeContrast::standard, std::nullopt, AppThemePreset::nord);
  const auto dark = buildAppTheme(true, AppThemeContrast::high, std::nullopt, AppThemePreset::nord);
  const AppThemeSurfaces& a = *light->surfaces;
  const AppThemeSurfaces& b = *dark->surfaces;
  EXPECT_EQ(a.lerp(nullptr, 0.7), a);
  EXPECT_EQ(a.lerp(&b, 0.49).contrast, AppThemeContrast::standard);
  EXPECT_EQ(a.lerp(&b, 0.5).contrast, AppThemeContrast::high);
  EXPECT_EQ(a.lerp(&b, 1.0).card, b.card);
  // A border only one side has switches over at the midpoint.
  EXPECT_EQ(a.lerp(&b, 0.4).border, a.border);
  EXPECT_EQ(a.lerp(&b, 0.6).border, std::nullopt);
  const StatusColors s = light->status->lerp(&*dark->status, 0.5);
  EXPECT_EQ(s.accents[2], mix(light->status->accents[2], dark->status->accents[2], 0.5));
}

TEST(ThemeTokens, TerminalPalette) {
  const auto theme = buildAppTheme(false, AppThemeContrast::standard, std::nullopt);
  const auto ansi = ansiPalette(*theme);
  EXPECT_EQ(ansi.size(), 16u);
  EXPECT_EQ(ansi[1], ansi[9]);
  EXPECT_EQ(ansi[2], ansi[10]);
  EXPECT_EQ(ansi[3], ansi[11]);
  EXPECT_EQ(ansi[1], theme->status->error);
  EXPECT_EQ(ansi[0], rgb(0x20242C));
  EXPECT_EQ(ansi[15], theme->scheme.onSurface);
}

TEST(FileTypeStyle, NamesExtensionsAndLanguages) {
  // Languages come from the highlighter's own detection.
  const struct {
    const char* path;
    FileTypeStyle style;
  } cases[] = {
      {"web/package-lock.json", {FileIcon::lock, SyntaxTint::comment}},
      {"C:\\repo\\package-lock.json", {FileIcon::jsonBraces, SyntaxTint::property}},
      {"LICENSE", {FileIcon::licence, SyntaxTint::property}},
      {"assets/App.PNG", {FileIcon::image, SyntaxTint::keyword}},
      {".env.local", {FileIcon::key, SyntaxTint::property}},
      {"config/.env", {FileIcon::key, SyntaxTint::property}},
      {".gitignore", {FileIcon::settings, SyntaxTint::comment}},
      {"Makefile", {FileIcon::settings, SyntaxTint::typeName}},
      {"src/main.rs", {FileIcon::code, SyntaxTint::typeName}},
      {"report.pdf", {FileIcon::textDocument, SyntaxTint::typeName}},
      {"build.zig", {FileIcon::genericFile, SyntaxTint::comment}},
      {"notes.unknown", {FileIcon::genericFile, SyntaxTint::comment}},
      {"README", {FileIcon::genericFile, SyntaxTint::comment}},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTypeStyle::of(QString::fromLatin1(c.path)), c.style) << c.path;

  QWidget window;
  setWidgetTheme(&window, buildAppTheme(true, AppThemeContrast::standard, std::nullopt));
  FileTypeIcon icon(QStringLiteral("a.png"), 16, &window);
  EXPECT_EQ(icon.color(), themeOf(&window)->syntax->keyword);
}

TEST(AppTheme, SameInputsGiveTheSameTheme) {
  const auto a = buildAppTheme(false, AppThemeContrast::medium, std::nullopt, AppThemePreset::nord);
  EXPECT_EQ(a, buildAppTheme(false, AppThemeContrast::medium, std::nullopt, AppThemePreset::nord));
  EXPECT_NE(a, buildAppTheme(true, AppThemeContrast::medium, std::nullopt, AppThemePreset::nord));
  const AppThemeSeed seed = seedNumber(1000);
  const auto custom = buildAppTheme(true, AppThemeContrast::standard, seed, AppThemePreset::vexa);
  EXPECT_EQ(custom, buildAppTheme(true, AppThemeContrast::standard, seedNumber(1000), AppThemePreset::dracula));
  EXPECT_EQ(custom->fontFamily, QStringLiteral("GoogleSans"));
  EXPECT_EQ(custom->fontFallbacks, QStringList{QStringLiteral("VexaMono")});
  EXPECT_EQ(custom->controls.topBar.background, AppThemeTokens(*custom).chromeColor());
  EXPECT_FALSE(custom->styleSheet.isEmpty());
}

TEST(AppTheme, CustomThemesAreKeptLeastRecentlyUsedFirst) {
  std::vector<ThemeRef> first;
  for (int i = 0; i < 17; ++i) first.push_back(buildAppTheme(true, AppThemeContrast::standard, seedNumber(i)));
  EXPECT_NE(buildAppTheme(true, AppThemeContrast::standard, seedNumber(0)), first[0]);

  std::vector<ThemeRef> second;
  for (int i = 100; i < 116; ++i) second.push_back(buildAppTheme(true, AppThemeContrast::standard, seedNumber(i)));
  EXPECT_EQ(buildAppTheme(true, AppThemeContrast::standard, seedNumber(100)), second[0]);
  buildAppTheme(true, AppThemeContrast::standard, seedNumber(116));
  EXPECT_EQ(buildAppTheme(true, AppThemeContrast::standard, seedNumber(100)), second[0]);
  EXPECT_NE(buildAppTheme(true, AppThemeContrast::standard, seedNumber(101)), second[1]);
}

TEST(AppTheme, ComponentKitThemes) {
  const auto built = buildAppTheme(true, AppThemeContrast::standard, std::nullopt);
  const auto kit = componentKitTheme(*built);
  EXPECT_EQ(kit, componentKitTheme(*built));
  EXPECT_EQ(kit->label, QStringLiteral("vexa dark"));
  EXPECT_FALSE(kit->touch);
  EXPECT_EQ(kit->colors.border, AppThemeTokens(*built).fieldBorderColor());
  EXPECT_EQ(kit->radii[3], 8);
  EXPECT_EQ(kit->typeScale[3], (ComponentKitTheme::TypeStep{13.5, 1.3}));

  QWidget window;
  setWidgetTheme(&window, built);
  EXPECT_EQ(componentKitThemeOf(&window), kit);

  const auto plain = ThemeData::plain(AppThemePalette::scheme(false, AppThemePreset::nord));
  const auto plainKit = componentKitTheme(*plain);
  EXPECT_EQ(plainKit, componentKitTheme(*ThemeData::plain(plain->scheme)));
  EXPECT_EQ(plainKit->label, QStringLiteral("vexa light"));
}

TEST(AppTheme, FieldBordersAndToggleStyles) {
  const auto theme = buildAppTheme(false, AppThemeContrast::standard, std::nullopt);
  const ColorScheme& s = theme->scheme;
  const auto& input = theme->controls.input;
  const auto focusedError = input.borderFor(true, true, false);
  ASSERT_TRUE(focusedError.halo.has_value());
  EXPECT_EQ(focusedError.halo->haloColor(), s.error.withAlpha(0.3));
  EXPECT_EQ(focusedError.outline.side.color, s.error);
  EXPECT_EQ(input.borderFor(true, false, false).halo->haloColor(), AppThemeTokens(*theme).focusHaloColor());
  const auto disabled = input.borderFor(false, false, true);
  EXPECT_FALSE(disabled.halo.has_value());
  EXPECT_EQ(disabled.outline.side.color, s.outlineVariant.withAlpha(0.6));

  const ToggleButtonStyle toggle = toggleButtonStyle(s, WidgetStates{.disabled = true}, true);
  EXPECT_EQ(toggle.background, s.primary.withAlpha(0.16));
  EXPECT_EQ(toggle.foreground, s.onSurface.withAlpha(0.38));
  EXPECT_EQ(toggleButtonStyle(s, {}).foreground, s.onSurfaceVariant);
  EXPECT_EQ(stateOverlay(s, {.hovered = true, .focused = true}), AppThemePalette::focus(s));
  EXPECT_EQ(theme->controls.checkbox.fill({.selected = true, .disabled = true}), s.onSurface.withAlpha(0.38));
  EXPECT_EQ(AppIconButtonStyle::compact().iconSize, 16);
}

TEST(AppTheme, FocusHaloBorderScalesCopiesAndPaints) {
  const FocusHaloInputBorder border({{rgb(0x2563EB), 1}, 8, 4}, rgb(0xFF0000), 2);
  const FocusHaloInputBorder twice = border.scaled(2);
  EXPECT_EQ(twice.haloWidth(), 4);
  EXPECT_EQ(twice.outline().radius, 16);
  EXPECT_EQ(twice.side().width, 2);
  EXPECT_EQ(twice.haloColor(), border.haloColor());
  const auto copy = border.copyWithSide({kBlack, 3});
  EXPECT_EQ(copy.haloWidth(), 2);
  EXPECT_EQ(copy.side(), (BorderSide{kBlack, 3}));
  EXPECT_NE(copy, border);
  EXPECT_EQ(qHash(border), qHash(FocusHaloInputBorder({{rgb(0x2563EB), 1}, 8, 4}, rgb(0xFF0000), 2)));

  QImage image(60, 40, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    border.paint(painter, QRectF(10, 10, 40, 20));
  }
  // The halo sits just outside the field, the outline just inside it.
  EXPECT_EQ(image.pixelColor(30, 8), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(30, 10).blue(), 0xEB);
}

TEST(AppTheme, WidgetsFindTheirWindowsTheme) {
  QWidget window;
  QWidget child(&window);
  const auto dark = buildAppTheme(true, AppThemeContrast::high, std::nullopt);
  setWidgetTheme(&window, dark);
  EXPECT_EQ(themeOf(&child), dark);
  EXPECT_EQ(window.palette().color(QPalette::Window), dark->scheme.surface.toQColor());
  QWidget stray;
  EXPECT_FALSE(themeOf(&stray)->dark);
}

TEST(AppTheme, FontFamiliesAreServed) {
  installAppFonts();
  EXPECT_EQ(QFontInfo(QFont(kTextFontFamily)).family(), QStringLiteral("Inter"));
  EXPECT_EQ(QFontInfo(QFont(kMonoFontFamily)).family(), QStringLiteral("JetBrains Mono"));
}

TEST(SystemAppearance, NoPortalGivesTheDefaults) {
  // This machine runs no session bus; a missing portal must answer at once with the defaults.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vexa-test-bus");
  EXPECT_EQ(SystemAppearanceWatcher::read(), SystemAppearance{});
  SystemAppearanceWatcher watcher;
  EXPECT_EQ(watcher.current(), SystemAppearance{});
}

}  // namespace
}  // namespace vexa
