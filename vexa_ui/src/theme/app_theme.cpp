#include "vexa_ui/src/theme/app_theme.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <list>
#include <map>
#include <tuple>

#include "vexa_ui/src/theme/app_fonts.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"

namespace vexa {
namespace {

QString css(const Color& c) {
  const QColor q = c.toQColor();
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha());
}

QString px(double value) { return QString::number(value, 'f', 1) + QStringLiteral("px"); }

TextStyles textStyles() {
  TextStyles t;
  t.bodyLarge = {13.5, 400, 1.35, 0.5};
  t.titleMedium = {13.5, 400, 1.35, 0.15};
  t.bodyMedium = {13.5, 400, 20.0 / 14.0, 0.25};
  t.bodySmall = {12, 400, 16.0 / 12.0, 0.4};
  t.labelMedium = {12, 600, 16.0 / 12.0, 0.5};
  // Large label in the 2021 English-like geometry, then set to 13 px semibold.
  t.label = {13, 600, 1.43, 0.1};
  t.dialogTitle = {18, 600, 1.3, 0};
  return t;
}

QPalette qtPalette(const ThemeData& theme) {
  const AppThemeTokens tokens(theme);
  const ColorScheme& s = theme.scheme;
  QPalette p;
  auto set = [&p](QPalette::ColorRole role, const Color& c) { p.setColor(QPalette::All, role, c.toQColor()); };
  set(QPalette::Window, s.surface);
  set(QPalette::WindowText, s.onSurface);
  set(QPalette::Base, tokens.controlColor());
  set(QPalette::AlternateBase, tokens.insetColor());
  set(QPalette::Text, s.onSurface);
  set(QPalette::Button, tokens.controlColor());
  set(QPalette::ButtonText, s.onSurface);
  set(QPalette::BrightText, s.onPrimary);
  set(QPalette::Highlight, blend(tokens.selectedRowColor(), s.surface));
  set(QPalette::HighlightedText, s.onSurface);
  set(QPalette::PlaceholderText, theme.hintColor);
  set(QPalette::Link, s.primary);
  set(QPalette::LinkVisited, s.primary);
  set(QPalette::ToolTipBase, s.inverseSurface);
  set(QPalette::ToolTipText, s.inverseOnSurface);
  set(QPalette::Light, tokens.chromeColor());
  set(QPalette::Midlight, s.outlineVariant);
  set(QPalette::Mid, s.outline);
  set(QPalette::Dark, s.outline);
  set(QPalette::Shadow, s.shadow);
  const QColor disabled = s.onSurface.withAlpha(0.38).toQColor();
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// Applies the control styles to Qt's own widgets.
QString styleSheet(const ThemeData& t) {
  const ControlStyles& c = t.controls;
  const ColorScheme& s = t.scheme;
  QStringList rules;
  const QString hover = css(blend(t.hoverColor, AppThemeTokens(t).controlColor()));
  const QString pressed = css(blend(t.highlightColor, AppThemeTokens(t).controlColor()));
  rules << QStringLiteral("QPushButton { background: %1; color: %2; border: %3 solid %4; border-radius: %5; "
                          "min-height: %6; padding: 0px %7; font-weight: %8; }")
               .arg(css(*c.outlined.background), css(c.outlined.foreground), px(c.outlined.side.width),
                    css(c.outlined.side.color), px(c.outlined.radius), px(c.outlined.minimumSize.height() - 2),
                    px(c.outlined.padding.left()), QString::number(c.outlined.label.weight));
  rules << QStringLiteral("QPushButton:hover { background: %1; }").arg(hover);
  rules << QStringLiteral("QPushButton:pressed { background: %1; }").arg(pressed);
  rules << QStringLiteral("QPushButton:focus { border: %1 solid %2; }")
               .arg(px(c.outlined.focusedSide.width), css(c.outlined.focusedSide.color));
  rules << QStringLiteral("QPushButton:default, QPushButton[variant=\"filled\"] { background: %1; color: %2; "
                          "border: none; }")
               .arg(css(*c.filled.background), css(c.filled.foreground));
  rules << QStringLiteral("QPushButton[variant=\"text\"] { background: transparent; color: %1; border: none; }")
               .arg(css(c.text.foreground));
  rules << QStringLiteral("QPushButton:disabled { color: %1; }").arg(css(s.onSurface.withAlpha(0.38)));
  rules << QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox { background: %1; color: %2; "
                          "border: %3 solid %4; border-radius: %5; padding: %6 %7; }")
               .arg(css(c.input.fill), css(s.onSurface), px(c.input.enabledBorder.side.width),
                    css(c.input.enabledBorder.side.color), px(c.input.enabledBorder.radius),
                    px(c.input.contentPadding.top()), px(c.input.contentPadding.left()));
  rules << QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus "
                          "{ border-color: %1; }")
               .arg(css(c.input.focusedBorder.side().color));
  rules << QStringLiteral("QLineEdit[error=\"true\"] { border-color: %1; }").arg(css(c.input.errorBorder.side.color));
  rules << QStringLiteral("QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { border-color: %1; }")
               .arg(css(c.input.disabledBorder.side.color));
  rules << QStringLiteral("QTabBar::tab { color: %1; padding: 6px %2; border: none; border-bottom: %3 solid %4; "
                          "font-weight: 500; }")
               .arg(css(c.tabs.unselectedLabel), px(c.tabs.labelPadding), px(c.tabs.dividerHeight), css(c.tabs.divider));
  rules << QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: %2 solid %3; font-weight: 600; }")
               .arg(css(c.tabs.selectedLabel), px(c.tabs.indicatorWidth), css(c.tabs.indicator));
  rules << QStringLiteral("QTabBar::tab:hover { background: %1; }").arg(css(t.hoverColor));
  rules << QStringLiteral("QToolButton { color: %1; border: none; border-radius: %2; padding: %3; min-width: %4; "
                          "min-height: %4; }")
               .arg(css(c.iconButton.foreground), px(c.iconButton.radius), px(c.iconButton.padding),
                    px(c.iconButton.minimumSize.width() - 2 * c.iconButton.padding));
  rules << QStringLiteral("QToolButton:hover { background: %1; }").arg(css(t.hoverColor));
  rules << QStringLiteral("QToolButton:pressed { background: %1; }").arg(css(t.highlightColor));
  rules << QStringLiteral("QMenu { background: %1; border: %2 solid %3; border-radius: %4; }")
               .arg(css(c.menu.background), px(c.menu.side.width), css(c.menu.side.color), px(c.menu.radius));
  rules << QStringLiteral("QMenu::item:selected { background: %1; }").arg(css(blend(t.hoverColor, c.menu.background)));
  rules << QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border-radius: %1; border: %2 solid %3; "
                          "background: %4; }")
               .arg(px(c.checkbox.radius), px(c.checkbox.sideOther.width), css(c.checkbox.sideOther.color),
                    css(c.checkbox.fillUnselected));
  rules << QStringLiteral("QCheckBox::indicator:checked { background: %1; border: none; }").arg(css(c.checkbox.fillSelected));
  rules << QStringLiteral("QCheckBox::indicator:checked:disabled { background: %1; }")
               .arg(css(c.checkbox.fillSelectedDisabled));
  rules << QStringLiteral("QCheckBox::indicator:disabled { border-color: %1; }").arg(css(c.checkbox.sideDisabled.color));
  rules << QStringLiteral("QSlider::groove:horizontal { height: %1; background: %2; border-radius: 2px; }")
               .arg(px(c.slider.trackHeight), css(c.slider.inactiveTrack));
  rules << QStringLiteral("QSlider::sub-page:horizontal { background: %1; border-radius: 2px; }").arg(css(c.slider.activeTrack));
  rules << QStringLiteral("QSlider::handle:horizontal { background: %1; width: %2; height: %2; margin: -5px 0; "
                          "border-radius: %3; }")
               .arg(css(c.slider.thumb), px(2 * c.slider.thumbRadius), px(c.slider.thumbRadius));
  rules << QStringLiteral("QScrollBar:vertical { width: %1; background: transparent; margin: 0; }").arg(px(c.scrollbar.thickness));
  rules << QStringLiteral("QScrollBar:horizontal { height: %1; background: transparent; margin: 0; }")
               .arg(px(c.scrollbar.thickness));
  rules << QStringLiteral("QScrollBar::handle { background: %1; border-radius: %2; min-height: 24px; min-width: 24px; }")
               .arg(css(c.scrollbar.thumbIdle), px(c.scrollbar.radius));
  rules << QStringLiteral("QScrollBar::handle:hover { background: %1; }").arg(css(c.scrollbar.thumbHovered));
  rules << QStringLiteral("QScrollBar::handle:pressed { background: %1; }").arg(css(c.scrollbar.thumbDragged));
  rules << QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
                          "{ background: none; border: none; width: 0; height: 0; }");
  rules << QStringLiteral("QDialog { background: %1; }").arg(css(c.dialog.background));
  rules << QStringLiteral("QAbstractItemView { selection-background-color: %1; selection-color: %2; }")
               .arg(css(blend(c.listTile.selectedTile, s.surface)), css(c.listTile.selectedContent));
  return rules.join(QLatin1Char('\n'));
}

ThemeRef buildTheme(bool dark, AppThemeContrast contrast, const std::optional<AppThemeSeed>& seed, AppThemePreset preset) {
  auto theme = std::make_shared<ThemeData>();
  const ColorScheme scheme = AppThemePalette::scheme(dark, preset, contrast, seed);
  auto surfaces = std::make_shared<const AppThemeSurfaces>(AppThemePalette::surfaces(scheme, contrast, seed, preset));
  const StatusColors status = AppThemePalette::status(scheme, contrast, seed, preset);
  const SyntaxColors syntax = AppThemePalette::syntax(scheme, contrast, status, *surfaces);

  ThemeData& t = *theme;
  t.dark = dark;
  t.scheme = scheme;
  t.surfaces = surfaces;
  t.status = status;
  t.syntax = syntax;
  t.fontFamily = kTextFontFamily;
  t.fontFallbacks = {kMonoFontFamily};
  const AppThemeTokens tokens(t);

  t.scaffoldBackground = scheme.surface;
  t.canvas = scheme.surface;
  t.dividerColor = AppThemePalette::subtleBorder(scheme, surfaces.get());
  t.hoverColor = AppThemePalette::hover(scheme);
  t.highlightColor = AppThemePalette::pressed(scheme);
  t.focusColor = AppThemePalette::focus(scheme);
  t.hintColor = scheme.onSurfaceVariant;
  t.icons = {18, tokens.secondaryTextColor()};
  t.text = textStyles();

  ControlStyles& c = t.controls;
  c.topBar = {tokens.chromeColor(), 44};
  c.drawerBackground = tokens.chromeColor();

  InputDecorationStyle& in = c.input;
  in.fill = tokens.controlColor();
  in.labelColor = tokens.secondaryTextColor();
  in.errorColor = scheme.error;
  in.focusColor = t.focusColor;
  in.hoverColor = t.hoverColor;
  in.enabledBorder = {{tokens.fieldBorderColor(), 1}, 8, 4};
  in.disabledBorder = {{scheme.outlineVariant.withAlpha(0.6), 1}, 8, 4};
  in.errorBorder = {{scheme.error, 1}, 8, 4};
  in.focusedBorder = FocusHaloInputBorder({{scheme.primary, 1}, 8, 4}, tokens.focusHaloColor(), 2);
  in.focusedErrorBorder = FocusHaloInputBorder({{scheme.error, 1}, 8, 4}, scheme.error.withAlpha(0.3), 2);

  ButtonStyle button;
  button.label = t.text.label;
  c.filled = button;
  c.filled.background = scheme.primary;
  c.filled.foreground = scheme.onPrimary;
  c.outlined = button;
  c.outlined.background = tokens.controlColor();
  c.outlined.foreground = scheme.primary;
  c.outlined.outlined = true;
  c.outlined.side = {scheme.outlineVariant, 1};
  c.outlined.focusedSide = {scheme.primary, 1.4};
  c.text = button;
  c.text.foreground = scheme.primary;

  c.tabs.indicator = scheme.primary;
  c.tabs.divider = t.dividerColor;
  c.tabs.selectedLabel = scheme.primary;
  c.tabs.unselectedLabel = scheme.onSurfaceVariant;
  c.tabs.label = t.text.label;
  c.tabs.unselectedLabelStyle = t.text.label;
  c.tabs.unselectedLabelStyle.weight = 500;

  c.iconButton.foreground = tokens.secondaryTextColor();

  const BorderSide popupSide = tokens.popupBorderSide();
  c.popupMenu = {tokens.popupColor(), 10, popupSide, 4, tokens.popupShadow().color};
  c.menu = {tokens.popupColor(), 10, popupSide, 0, tokens.popupShadow().color};

  c.checkbox.fillSelectedDisabled = scheme.onSurface.withAlpha(0.38);
  c.checkbox.fillSelected = scheme.primary;
  c.checkbox.fillUnselected = tokens.controlColor();
  c.checkbox.check = scheme.onPrimary;
  c.checkbox.sideSelected = {kTransparent, 0};
  c.checkbox.sideDisabled = {scheme.outlineVariant, 1};
  c.checkbox.sideOther = {tokens.secondaryTextColor(), 1};

  c.slider.activeTrack = scheme.primary;
  c.slider.inactiveTrack = scheme.outlineVariant;
  c.slider.thumb = scheme.primary;
  c.slider.overlay = t.hoverColor;

  // The toolkit's own card colour for this design generation.
  c.card = {scheme.surfaceContainerLow, 16, popupSide};
  c.dialog = {tokens.popupColor(), 16, popupSide, t.text.dialogTitle, scheme.onSurface};
  c.listTile = {true, 8, scheme.onSurface, 8, tokens.selectedRowColor()};

  c.switches.thumbDisabled = scheme.onSurface.withAlpha(0.38);
  c.switches.thumbSelected = scheme.onPrimary;
  c.switches.thumbOther = tokens.controlColor();
  c.switches.trackDisabled = scheme.outlineVariant.withAlpha(0.5);
  c.switches.trackSelected = scheme.primary;
  c.switches.trackOther = scheme.outline;

  c.scrollbar.thumbIdle = AppThemePalette::scrollThumb(scheme, {});
  c.scrollbar.thumbHovered = AppThemePalette::scrollThumb(scheme, {false, true});
  c.scrollbar.thumbDragged = AppThemePalette::scrollThumb(scheme, {true, false});

  t.palette = qtPalette(t);
  t.styleSheet = styleSheet(t);
  return theme;
}

struct CustomKey {
  bool dark;
  AppThemeSeed seed;
  AppThemeContrast contrast;
  bool operator==(const CustomKey&) const = default;
};

std::shared_ptr<ComponentKitTheme> buildKitTheme(const ThemeData& theme) {
  const AppThemeTokens tokens(theme);
  const ColorScheme& s = theme.scheme;
  auto kit = std::make_shared<ComponentKitTheme>();
  kit->dark = theme.dark;
  kit->label = QStringLiteral("vexa ") + (theme.dark ? QStringLiteral("dark") : QStringLiteral("light"));
  kit->touch = false;
  ComponentKitTheme::Colors& k = kit->colors;
  k.background = tokens.popupColor();
  k.card = tokens.popupColor();
  k.foreground = s.onSurface;
  k.secondaryForeground = s.onSurface;
  k.primary = s.primary;
  k.primaryForeground = s.onPrimary;
  k.secondary = blend(AppThemePalette::hover(s), tokens.popupColor());
  k.muted = tokens.rowHoverColor();
  k.mutedForeground = tokens.secondaryTextColor();
  k.destructive = s.error;
  k.destructiveForeground = s.onError;
  k.error = s.error;
  k.errorForeground = s.onError;
  k.border = tokens.fieldBorderColor();
  kit->fontFamily = kTextFontFamily;
  kit->fontFallbacks = {kMonoFontFamily};
  kit->textColor = s.onSurface;
  kit->typeScale = {{11, 1.0}, {11, 1.0}, {12, 1.25}, {13.5, 1.3}, {15, 1.4}, {18, 1.55}, {20, 1.4}, {22, 1.35}, {30, 1.2}};
  kit->radii = {4, 6, 8, 8, 14, 18, 22, 26, 100};
  return kit;
}

// Carries a window's theme as a child object; found by name, since it has no meta-object of its own.
class ThemeHolder : public QObject {
 public:
  ThemeHolder(ThemeRef theme, QObject* parent) : QObject(parent), theme(std::move(theme)) {
    setObjectName(holderName());
  }
  static QString holderName() { return QStringLiteral("vexa-theme"); }
  ThemeRef theme;
};

ThemeHolder* holderOf(const QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (child->objectName() == ThemeHolder::holderName()) {
      if (auto* holder = dynamic_cast<ThemeHolder*>(child)) return holder;
    }
  }
  return nullptr;
}

}  // namespace

ThemeRef buildAppTheme(bool dark, AppThemeContrast contrast, const std::optional<AppThemeSeed>& seed,
                       AppThemePreset preset) {
  if (!seed) {
    static std::map<std::tuple<bool, AppThemePreset, AppThemeContrast>, ThemeRef> presets;
    auto& slot = presets[{dark, preset, contrast}];
    if (!slot) slot = buildTheme(dark, contrast, std::nullopt, preset);
    return slot;
  }
  // Least recently used first.
  static std::list<std::pair<CustomKey, ThemeRef>> customs;
  const CustomKey key{dark, *seed, contrast};
  for (auto it = customs.begin(); it != customs.end(); ++it) {
    if (it->first == key) {
      customs.splice(customs.end(), customs, it);
      return customs.back().second;
    }
  }
  customs.emplace_back(key, buildTheme(dark, contrast, seed, AppThemePreset::vexa));
  if (customs.size() > 16) customs.pop_front();
  return customs.back().second;
}

ComponentKitThemeRef componentKitTheme(const ThemeData& theme) {
  if (!theme.surfaces) {
    static std::list<std::pair<ColorScheme, ComponentKitThemeRef>> byScheme;
    for (auto it = byScheme.begin(); it != byScheme.end(); ++it) {
      if (it->first == theme.scheme) {
        byScheme.splice(byScheme.end(), byScheme, it);
        return byScheme.back().second;
      }
    }
    byScheme.emplace_back(theme.scheme, buildKitTheme(theme));
    if (byScheme.size() > 8) byScheme.pop_front();
    return byScheme.back().second;
  }
  // Kept only as long as the theme's surfaces object lives.
  static std::vector<std::pair<std::weak_ptr<const AppThemeSurfaces>, ComponentKitThemeRef>> bySurfaces;
  std::erase_if(bySurfaces, [](const auto& entry) { return entry.first.expired(); });
  for (const auto& [surfaces, kit] : bySurfaces) {
    if (surfaces.lock() == theme.surfaces) return kit;
  }
  bySurfaces.emplace_back(theme.surfaces, buildKitTheme(theme));
  return bySurfaces.back().second;
}

ComponentKitThemeRef componentKitThemeOf(const QWidget* widget) { return componentKitTheme(*themeOf(widget)); }

std::shared_ptr<const ThemeData> ThemeData::plain(const ColorScheme& scheme) {
  auto theme = std::make_shared<ThemeData>();
  theme->dark = scheme.dark;
  theme->scheme = scheme;
  theme->hintColor = scheme.onSurfaceVariant;
  return theme;
}

void setWidgetTheme(QWidget* window, ThemeRef theme) {
  // Without it, the style sheet's polish gives every widget it styles the application's palette
  // (the toolkit's light grey) in place of the one set here, so windows were drawn light whatever
  // the theme.
  QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
  delete holderOf(window);
  new ThemeHolder(theme, window);
  window->setPalette(theme->palette);
  window->setFont(theme->text.bodyMedium.font(theme->fontFamily, theme->fontFallbacks));
  window->setStyleSheet(theme->styleSheet);
}

ThemeRef themeOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* holder = holderOf(w)) return holder->theme;
  }
  return buildAppTheme(false, AppThemeContrast::standard, std::nullopt);
}

}  // namespace vexa
