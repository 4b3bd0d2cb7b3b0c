#pragma once

#include <QColor>

class QWidget;

namespace vexa {

// The few theme colours the shared controls paint with, read for the window a widget lies in.
struct ControlColors {
  QColor primary;
  QColor onSurface;
  QColor onSurfaceVariant;
  QColor secondaryText;
  QColor subtleBorder;
  QColor popup;
  QColor popupBorder;
  QColor error;
  double popupRadius = 8;
  bool dark = false;
};

ControlColors controlColors(const QWidget* widget);

// The colour at the given opacity.
QColor withAlpha(const QColor& color, double alpha);

}  // namespace vexa
