#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <optional>

class QPainter;
class QWidget;

namespace vexa {

struct ThemeData;

// The colours of the progress comet for a theme.
struct CometColors {
  QColor body;
  QColor head;
  double glow = 0;
  bool operator==(const CometColors&) const = default;
};
CometColors cometColors(const ThemeData& theme);
CometColors cometColors(const QWidget* widget);

// What one frame of an indicator shows: a known value (clamped), or unknown progress at a phase
// of its clock, or unknown progress standing still (no clock).
struct CometFrame {
  std::optional<double> value;
  std::optional<double> phase;
};

void paintComet(QPainter& painter, QSizeF size, const CometColors& colors, const CometFrame& frame);
void paintRing(QPainter& painter, QSizeF size, const CometColors& colors, const CometFrame& frame,
               double strokeWidth);
// The ring's radius in an area (0 or less: nothing is drawn).
double ringRadius(QSizeF size, double strokeWidth);

// The fading dot grid; the focus is an alignment from (-1, -1) top-left to (1, 1) bottom-right.
void paintDotGrid(QPainter& painter, QSizeF size, const QColor& color, QPointF focus);

}  // namespace vexa
