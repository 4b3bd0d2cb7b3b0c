#pragma once

#include <QFont>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "vexa_ui/src/theme/color.h"

class QPainter;

namespace vexa {

struct ColorScheme;

// The interaction states a control is drawn in.
struct WidgetStates {
  bool hovered = false;
  bool focused = false;
  bool pressed = false;
  bool selected = false;
  bool disabled = false;
  bool dragged = false;
};

struct TextStyle {
  double size = 14;  // logical pixels
  int weight = 400;
  std::optional<double> height;  // line height as a multiple of the size
  double letterSpacing = 0;

  bool operator==(const TextStyle&) const = default;
  QFont font(const QString& family, const QStringList& fallbacks) const;
};

struct TextStyles {
  TextStyle bodyLarge, bodyMedium, bodySmall, titleMedium, labelMedium;
  TextStyle label;        // buttons and tabs
  TextStyle dialogTitle;  // headline small, as dialogs show it
  bool operator==(const TextStyles&) const = default;
};

struct IconStyle {
  double size = 18;
  Color color;
  bool operator==(const IconStyle&) const = default;
};

struct BorderSide {
  Color color;
  double width = 1;
  bool operator==(const BorderSide&) const = default;
};

// An outlined field border with a gap for a floating label.
struct OutlineInputBorder {
  BorderSide side;
  double radius = 8;
  double gapPadding = 4;
  bool operator==(const OutlineInputBorder&) const = default;

  // Strokes the outline inside rect, leaving [gapStart, gapStart + gapExtent) of the top edge open.
  void paint(QPainter& painter, const QRectF& rect, double gapStart = 0, double gapExtent = 0) const;
};

// The focused field border: a halo stroked around the outline, then the outline itself.
class FocusHaloInputBorder {
 public:
  FocusHaloInputBorder() = default;
  FocusHaloInputBorder(OutlineInputBorder border, Color haloColor, double haloWidth)
      : border_(border), haloColor_(haloColor), haloWidth_(haloWidth) {}

  const OutlineInputBorder& outline() const { return border_; }
  const BorderSide& side() const { return border_.side; }
  const Color& haloColor() const { return haloColor_; }
  double haloWidth() const { return haloWidth_; }

  void paint(QPainter& painter, const QRectF& rect, double gapStart = 0, double gapExtent = 0) const;
  FocusHaloInputBorder scaled(double t) const;
  FocusHaloInputBorder copyWithSide(const BorderSide& side) const;
  bool operator==(const FocusHaloInputBorder&) const = default;

 private:
  OutlineInputBorder border_;
  Color haloColor_;
  double haloWidth_ = 0;
};

size_t qHash(const FocusHaloInputBorder& border, size_t seed = 0);

struct InputDecorationStyle {
  bool dense = true;
  Color fill;
  QMarginsF contentPadding{8, 7, 8, 7};
  Color labelColor;  // label, hint, floating label, helper, prefix and suffix icons
  double labelSize = 13.5;
  double floatingLabelSize = 12;
  Color errorColor;
  double errorSize = 12;
  double iconMinWidth = 32;
  Color focusColor;
  Color hoverColor;
  OutlineInputBorder enabledBorder;
  OutlineInputBorder disabledBorder;
  OutlineInputBorder errorBorder;
  FocusHaloInputBorder focusedBorder;
  FocusHaloInputBorder focusedErrorBorder;

  // Which border a field shows.
  struct Border {
    OutlineInputBorder outline;
    std::optional<FocusHaloInputBorder> halo;
  };
  Border borderFor(bool focused, bool error, bool disabled) const;
};

struct ButtonStyle {
  double radius = 8;
  QSizeF minimumSize{32, 32};
  QMarginsF padding{12, 0, 12, 0};
  TextStyle label;
  std::optional<Color> background;
  Color foreground;
  bool outlined = false;
  BorderSide side;         // outlined buttons when not focused
  BorderSide focusedSide;  // outlined buttons when focused
  bool operator==(const ButtonStyle&) const = default;

  std::optional<BorderSide> sideFor(const WidgetStates& states) const;
};

struct TopBarStyle {
  Color background;
  double height = 44;
  bool operator==(const TopBarStyle&) const = default;
};

struct TabBarStyle {
  Color indicator;
  double indicatorWidth = 2;
  Color divider;
  double dividerHeight = 1;
  Color selectedLabel;
  Color unselectedLabel;
  double labelPadding = 16;
  TextStyle label;
  TextStyle unselectedLabelStyle;
  bool operator==(const TabBarStyle&) const = default;
};

struct IconButtonStyle {
  QSizeF minimumSize{32, 32};
  QSizeF fixedSize{-1, -1};
  double padding = 7;
  double iconSize = 18;
  Color foreground;
  double radius = 8;
  bool shrinkTapTarget = false;
  bool operator==(const IconButtonStyle&) const = default;
};

struct AppIconButtonStyle {
  // The dense 24 by 24 icon button of find bars, rows, chips, toasts and edges.
  static IconButtonStyle compact();
};

struct PopupStyle {
  Color background;
  double radius = 10;
  BorderSide side;
  double elevation = 4;
  Color shadow;
  bool operator==(const PopupStyle&) const = default;
};

struct CheckboxStyle {
  Color fillSelectedDisabled, fillSelected, fillUnselected, check;
  BorderSide sideSelected, sideDisabled, sideOther;
  double splashRadius = 12;
  double radius = 4;
  bool operator==(const CheckboxStyle&) const = default;

  Color fill(const WidgetStates& states) const;
  BorderSide side(const WidgetStates& states) const;
};

struct SliderStyle {
  double trackHeight = 4;
  Color activeTrack, inactiveTrack, thumb, overlay;
  double thumbRadius = 7;
  double overlayRadius = 12;
  bool operator==(const SliderStyle&) const = default;
};

struct CardStyle {
  Color color;
  double radius = 16;
  BorderSide side;
  bool operator==(const CardStyle&) const = default;
};

struct DialogStyle {
  Color background;
  double radius = 16;
  BorderSide side;
  TextStyle title;
  Color titleColor;
  bool operator==(const DialogStyle&) const = default;
};

struct ListTileStyle {
  bool dense = true;
  double radius = 8;
  Color selectedContent;
  double horizontalPadding = 8;
  Color selectedTile;
  bool operator==(const ListTileStyle&) const = default;
};

struct SwitchStyle {
  Color thumbDisabled, thumbSelected, thumbOther, trackDisabled, trackSelected, trackOther;
  bool operator==(const SwitchStyle&) const = default;

  Color thumb(const WidgetStates& states) const;
  Color track(const WidgetStates& states) const;
};

struct ScrollbarStyle {
  double thickness = 4;
  double radius = 4;
  bool interactive = true;
  Color thumbIdle, thumbHovered, thumbDragged;
  bool operator==(const ScrollbarStyle&) const = default;

  Color thumb(const WidgetStates& states) const;
};

// The look of every standard control.
struct ControlStyles {
  TopBarStyle topBar;
  Color drawerBackground;
  InputDecorationStyle input;
  ButtonStyle filled, outlined, text;
  TabBarStyle tabs;
  IconButtonStyle iconButton;
  PopupStyle popupMenu;
  PopupStyle menu;
  double chipRadius = 6;
  CheckboxStyle checkbox;
  SliderStyle slider;
  CardStyle card;
  DialogStyle dialog;
  ListTileStyle listTile;
  SwitchStyle switches;
  ScrollbarStyle scrollbar;
};

// Pressed, else focused, else hovered; none in the resting state.
std::optional<Color> stateOverlay(const ColorScheme& scheme, const WidgetStates& states);

// Toggle buttons of the change list, the image review toolbar and the reasoning toggle.
struct ToggleButtonStyle {
  std::optional<Color> background;
  Color foreground;
  bool operator==(const ToggleButtonStyle&) const = default;
};
ToggleButtonStyle toggleButtonStyle(const ColorScheme& scheme, const WidgetStates& states, bool on = false);

}  // namespace vexa
