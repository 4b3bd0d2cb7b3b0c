#include "vexa_ui/src/widgets/comet_painter.h"

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/control_colors.h"

namespace vexa {

namespace {

constexpr double kPi = std::numbers::pi;

QColor at(const QColor& color, double alpha) { return withAlpha(color, alpha); }

// One box-blur pass along rows (horizontal) or columns over premultiplied pixels.
void boxPass(QImage& image, int radius, bool horizontal) {
  const int w = image.width();
  const int h = image.height();
  const int lines = horizontal ? h : w;
  const int length = horizontal ? w : h;
  std::vector<QRgb> line(length);
  const int window = 2 * radius + 1;
  for (int i = 0; i < lines; ++i) {
    auto pixel = [&](int j) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(i))[j]
                        : reinterpret_cast<QRgb*>(image.scanLine(j))[i];
    };
    for (int j = 0; j < length; ++j) line[j] = pixel(j);
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](int j, int sign) {
      if (j < 0 || j >= length) return;
      const QRgb p = line[j];
      sum[0] += sign * qAlpha(p);
      sum[1] += sign * qRed(p);
      sum[2] += sign * qGreen(p);
      sum[3] += sign * qBlue(p);
    };
    for (int j = -radius; j <= radius; ++j) add(j, 1);
    for (int j = 0; j < length; ++j) {
      pixel(j) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
      add(j - radius, -1);
      add(j + radius + 1, 1);
    }
  }
}

// Paints what draw paints, blurred with about the given sigma (three box passes each way).
template <typename Draw>
void paintBlurred(QPainter& painter, QRectF bounds, double sigma, Draw draw) {
  const double margin = std::ceil(3 * sigma);
  const QRect area = bounds.adjusted(-margin, -margin, margin, margin).toAlignedRect();
  if (area.isEmpty()) return;
  QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter inner(&image);
    inner.setRenderHint(QPainter::Antialiasing);
    inner.translate(-area.topLeft());
    draw(inner);
  }
  const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
  if (radius > 0) {
    for (int pass = 0; pass < 3; ++pass) {
      boxPass(image, radius, true);
      boxPass(image, radius, false);
    }
  }
  painter.drawImage(area.topLeft(), image);
}

// A clockwise sweep gradient whose zero lies at the angle; stops in clockwise fractions.
QConicalGradient sweep(QPointF centre, double zero, const std::vector<std::pair<double, QColor>>& stops) {
  // Qt's conical gradient runs counter-clockwise on screen: mirror the positions.
  QConicalGradient gradient(centre, -zero * 180 / kPi);
  for (const auto& [position, color] : stops) {
    gradient.setColorAt(std::clamp(position <= 0 ? 1.0 : 1.0 - position, 0.0, 1.0), color);
  }
  return gradient;
}

void strokeArc(QPainter& painter, QPointF centre, double r, double from, double span, const QPen& pen) {
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
  painter.drawArc(box, int(std::lround(-from * 180 / kPi * 16)), int(std::lround(-span * 180 / kPi * 16)));
}

}  // namespace

CometColors cometColors(const ThemeData& theme) {
  CometColors colors;
  colors.body = theme.scheme.primary.toQColor();
  colors.head = theme.dark ? mix(theme.scheme.primary, kWhite, 0.55).toQColor() : colors.body;
  colors.glow = theme.dark ? 1.0 : 0.35;
  return colors;
}

CometColors cometColors(const QWidget* widget) { return cometColors(*themeOf(widget)); }

void paintComet(QPainter& painter, QSizeF size, const CometColors& c, const CometFrame& frame) {
  const double w = size.width();
  const double h = size.height();
  if (w <= 0 || h <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QPainterPath track;
  track.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
  painter.fillPath(track, at(c.body, 0.14));
  const double sigma = 0.4 * h + 0.5;
  const bool unknown = !frame.value;
  double length = 0;
  double x = 0;
  double pulse = 1;
  if (unknown) {
    if (!frame.phase) {
      painter.fillPath(track, at(c.body, 0.5));
      painter.restore();
      return;
    }
    const double f = *frame.phase / 0.82;
    if (f >= 1) {
      painter.restore();
      return;
    }
    const double s = std::sin(kPi * f);
    const double k = std::cos(kPi * f);
    length = 4 * h + (std::clamp(0.4 * w, 48.0, 360.0) - 4 * h) * s;
    x = -3 * sigma + (1 - k) / 2 * (4 * h + w + 6 * sigma);
    pulse = 0.6 * s + 0.4;
  } else {
    const double v = std::clamp(*frame.value, 0.0, 1.0);
    if (v <= 0) {
      painter.restore();
      return;
    }
    length = v * w;
    x = length;
  }
  painter.save();
  painter.setClipRect(QRectF(0, -3 * sigma, w, h + 6 * sigma));
  const double edge = std::clamp(std::min(x, w - x) / (2 * h), 0.0, 1.0);
  const double g = c.glow * edge * pulse;
  if (g > 0) {
    const QRectF trail(QPointF(x - std::min(length, 12 * h), -h / 4), QPointF(x, 1.25 * h));
    paintBlurred(painter, trail, sigma, [&](QPainter& p) {
      QLinearGradient gradient(trail.left(), 0, trail.right(), 0);
      gradient.setColorAt(0, at(c.body, 0));
      gradient.setColorAt(1, at(c.body, 0.85 * g));
      p.setPen(Qt::NoPen);
      p.setBrush(gradient);
      p.drawRoundedRect(trail, 0.75 * h, 0.75 * h);
    });
  }
  painter.save();
  painter.setClipPath(track, Qt::IntersectClip);
  const QRectF body(QPointF(x - length, 0), QPointF(x, h));
  QLinearGradient bodyGradient(body.left(), 0, body.right(), 0);
  if (unknown) {
    bodyGradient.setColorAt(0, at(c.body, 0));
    bodyGradient.setColorAt(0.45, at(c.body, 0.3));
    bodyGradient.setColorAt(0.82, at(c.body, 0.8));
    bodyGradient.setColorAt(1, c.body);
  } else {
    bodyGradient.setColorAt(0, at(c.body, 0.4));
    bodyGradient.setColorAt(1, c.body);
  }
  painter.setBrush(bodyGradient);
  painter.drawRoundedRect(body, h / 2, h / 2);
  const QRectF head(QPointF(std::max(x - 2.5 * h, x - length), 0), QPointF(x, h));
  QLinearGradient headGradient(head.left(), 0, head.right(), 0);
  headGradient.setColorAt(0, at(c.head, 0));
  headGradient.setColorAt(1, c.head);
  painter.setBrush(headGradient);
  painter.drawRoundedRect(head, h / 2, h / 2);
  painter.restore();
  if (g > 0) {
    const QPointF centre(x - h / 2, h / 2);
    const double r = 0.7 * h;
    paintBlurred(painter, QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 0.6 * h, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(at(c.head, 0.6 * g));
      p.drawEllipse(centre, r, r);
    });
  }
  painter.restore();
  painter.restore();
}

double ringRadius(QSizeF size, double strokeWidth) {
  return (std::min(size.width(), size.height()) - strokeWidth) / 2;
}

void paintRing(QPainter& painter, QSizeF size, const CometColors& c, const CometFrame& frame, double a) {
  const double r = ringRadius(size, a);
  if (r <= 0) return;
  const QPointF centre(size.width() / 2, size.height() / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(at(c.body, 0.14), a));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, r, r);
  const bool unknown = !frame.value;
  double theta = 0;
  double sweepAngle = 0;
  double pulse = 1;
  if (unknown && frame.phase) {
    const double t = *frame.phase;
    theta = (t + (1 - std::cos(kPi * t)) / 2) * kPi - kPi / 2;
    sweepAngle = 0.3 * kPi + (1.4 * kPi - 0.3 * kPi) * std::sin(kPi * t);
    pulse = 0.6 * std::sin(kPi * t) + 0.4;
  } else if (unknown) {
    theta = 0.4 * kPi;
    sweepAngle = 0.9 * kPi;
    pulse = 0.7;
  } else {
    const double v = std::clamp(*frame.value, 0.0, 1.0);
    if (v <= 0) {
      painter.restore();
      return;
    }
    sweepAngle = 2 * kPi * v;
    theta = sweepAngle - kPi / 2;
  }
  const QPointF head = centre + r * QPointF(std::cos(theta), std::sin(theta));
  const double g = c.glow * pulse;
  if (g > 0) {
    const double glowArc = std::min({sweepAngle, 12 * a / r, 1.5 * kPi});
    const double sigma = 0.4 * a + 0.5;
    const double lead = std::min(3 * sigma / r, (2 * kPi - glowArc) / 2);
    const QRectF bounds(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    paintBlurred(painter, bounds.adjusted(-a, -a, a, a), sigma, [&](QPainter& p) {
      const auto gradient = sweep(centre, theta - glowArc,
                                  {{0, at(c.body, 0)},
                                   {glowArc / (2 * kPi), at(c.body, 0.85 * g)},
                                   {(glowArc + lead) / (2 * kPi), at(c.body, 0.85 * g)},
                                   {(2 * lead + glowArc) / (2 * kPi), at(c.body, 0)}});
      QPen pen(QBrush(gradient), 1.5 * a, Qt::SolidLine, Qt::RoundCap);
      strokeArc(p, centre, r, theta - glowArc, glowArc, pen);
    });
  }
  {
    const double start = theta - sweepAngle;
    const double m = std::min(0.2, (2 * kPi - sweepAngle) / 2);
    const double first = m / (2 * kPi);
    const double last = (m + sweepAngle) / (2 * kPi);
    auto stop = [&](double u) { return first + (last - first) * u; };
    std::vector<std::pair<double, QColor>> stops;
    if (unknown) {
      stops = {{stop(0), at(c.body, 0)}, {stop(0.45), at(c.body, 0.3)}, {stop(0.82), at(c.body, 0.8)}, {stop(1), c.body}};
    } else {
      stops = {{stop(0), at(c.body, 0.4)}, {stop(1), c.body}};
    }
    strokeArc(painter, centre, r, start, sweepAngle,
              QPen(QBrush(sweep(centre, start - m, stops)), a, Qt::SolidLine, Qt::FlatCap));
  }
  {
    const double headArc = std::min(sweepAngle, 2.5 * a / r);
    const double start = theta - headArc;
    const double m = std::min(0.2, (2 * kPi - headArc) / 2);
    const auto gradient = sweep(centre, start - m,
                                {{m / (2 * kPi), at(c.head, 0)}, {(m + headArc) / (2 * kPi), c.head}});
    strokeArc(painter, centre, r, start, headArc, QPen(QBrush(gradient), a, Qt::SolidLine, Qt::FlatCap));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(c.head);
  painter.drawEllipse(head, a / 2, a / 2);
  if (g > 0) {
    const double dot = 0.7 * a;
    paintBlurred(painter, QRectF(head.x() - dot, head.y() - dot, 2 * dot, 2 * dot), 0.6 * a, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(at(c.head, 0.6 * g));
      p.drawEllipse(head, dot, dot);
    });
  }
  painter.restore();
}

void paintDotGrid(QPainter& painter, QSizeF size, const QColor& color, QPointF focus) {
  const double w = size.width();
  const double h = size.height();
  const QPointF f((focus.x() + 1) / 2 * w, (focus.y() + 1) / 2 * h);
  const double d = 0.75 * std::max(w, h);
  if (d <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (double y = 11; y < h; y += 22) {
    for (double x = 11; x < w; x += 22) {
      const double c = 1 - std::hypot(x - f.x(), y - f.y()) / d;
      if (c <= 0) continue;
      painter.setBrush(at(color, 0.11 * c * c));
      painter.drawEllipse(QPointF(x, y), 1.0, 1.0);
    }
  }
  painter.restore();
}

}  // namespace vexa
