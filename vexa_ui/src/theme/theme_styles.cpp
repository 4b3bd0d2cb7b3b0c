#include "vexa_ui/src/theme/theme_styles.h"

#include <QHashFunctions>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>

#include "vexa_ui/src/theme/app_theme_palette.h"

namespace vexa {

QFont TextStyle::font(const QString& family, const QStringList& fallbacks) const {
  QFont f;
  QStringList families = {family};
  families.append(fallbacks);
  f.setFamilies(families);
  f.setPixelSize(qMax(1, qRound(size)));
  f.setWeight(QFont::Weight(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

void OutlineInputBorder::paint(QPainter& painter, const QRectF& rect, double gapStart, double gapExtent) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (gapExtent > 0) {
    // Leave the top edge open where the floating label sits.
    const QRectF gap(rect.left() + gapStart - gapPadding, rect.top() - side.width, gapExtent + 2 * gapPadding,
                     side.width * 3);
    painter.setClipRegion(QRegion(rect.adjusted(-side.width, -side.width, side.width, side.width).toAlignedRect()) -
                          QRegion(gap.toAlignedRect()));
  }
  QPen pen(side.color.toQColor(), side.width);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const double inset = side.width / 2;
  painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
  painter.restore();
}

void FocusHaloInputBorder::paint(QPainter& painter, const QRectF& rect, double gapStart, double gapExtent) const {
  if (haloWidth_ > 0) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double grow = haloWidth_ / 2 + border_.side.width / 2;
    painter.setPen(QPen(haloColor_.toQColor(), haloWidth_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(-grow, -grow, grow, grow), border_.radius, border_.radius);
    painter.restore();
  }
  border_.paint(painter, rect, gapStart, gapExtent);
}

FocusHaloInputBorder FocusHaloInputBorder::scaled(double t) const {
  OutlineInputBorder outline = border_;
  outline.side.width *= t;
  outline.radius *= t;
  outline.gapPadding = 4;
  return {outline, haloColor_, haloWidth_ * t};
}

FocusHaloInputBorder FocusHaloInputBorder::copyWithSide(const BorderSide& side) const {
  OutlineInputBorder outline = border_;
  outline.side = side;
  return {outline, haloColor_, haloWidth_};
}

size_t qHash(const FocusHaloInputBorder& border, size_t seed) {
  const auto& o = border.outline();
  return qHashMulti(seed, o.side.color, o.side.width, o.radius, o.gapPadding, border.haloColor(), border.haloWidth());
}

InputDecorationStyle::Border InputDecorationStyle::borderFor(bool focused, bool error, bool disabled) const {
  if (disabled) return {disabledBorder, std::nullopt};
  if (focused && error) return {focusedErrorBorder.outline(), focusedErrorBorder};
  if (focused) return {focusedBorder.outline(), focusedBorder};
  if (error) return {errorBorder, std::nullopt};
  return {enabledBorder, std::nullopt};
}

std::optional<BorderSide> ButtonStyle::sideFor(const WidgetStates& states) const {
  if (!outlined) return std::nullopt;
  return states.focused ? focusedSide : side;
}

IconButtonStyle AppIconButtonStyle::compact() {
  IconButtonStyle style;
  style.minimumSize = {24, 24};
  style.fixedSize = {24, 24};
  style.padding = 0;
  style.iconSize = 16;
  style.shrinkTapTarget = true;
  return style;
}

Color CheckboxStyle::fill(const WidgetStates& s) const {
  if (s.selected && s.disabled) return fillSelectedDisabled;
  if (s.selected) return fillSelected;
  return fillUnselected;
}

BorderSide CheckboxStyle::side(const WidgetStates& s) const {
  if (s.selected) return sideSelected;
  if (s.disabled) return sideDisabled;
  return sideOther;
}

Color SwitchStyle::thumb(const WidgetStates& s) const {
  if (s.disabled) return thumbDisabled;
  return s.selected ? thumbSelected : thumbOther;
}

Color SwitchStyle::track(const WidgetStates& s) const {
  if (s.disabled) return trackDisabled;
  return s.selected ? trackSelected : trackOther;
}

Color ScrollbarStyle::thumb(const WidgetStates& s) const {
  if (s.dragged) return thumbDragged;
  return s.hovered ? thumbHovered : thumbIdle;
}

std::optional<Color> stateOverlay(const ColorScheme& scheme, const WidgetStates& states) {
  if (states.pressed) return AppThemePalette::pressed(scheme);
  if (states.focused) return AppThemePalette::focus(scheme);
  if (states.hovered) return AppThemePalette::hover(scheme);
  return std::nullopt;
}

ToggleButtonStyle toggleButtonStyle(const ColorScheme& scheme, const WidgetStates& states, bool on) {
  ToggleButtonStyle style;
  if (on || states.selected) style.background = scheme.primary.withAlpha(0.16);
  if (states.disabled) {
    style.foreground = scheme.onSurface.withAlpha(0.38);
  } else if (on || states.selected) {
    style.foreground = scheme.primary;
  } else {
    style.foreground = scheme.onSurfaceVariant;
  }
  return style;
}

}  // namespace vexa
