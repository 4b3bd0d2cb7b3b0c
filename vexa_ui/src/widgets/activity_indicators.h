#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/widgets/comet_painter.h"

namespace vexa {

// The behaviour a progress bar and a spinner share: their own repeating clock while progress is
// unknown and motion is allowed, the glide of a known value, and the accessible value text.
class CometIndicator : public QWidget {
  Q_OBJECT

 public:
  // The value (clamped to 0 … 1) or none for unknown progress.
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }

  // The clock that drives the comet and the glide (the system clock unless a test sets one).
  void setClock(Clock& clock);

  // The phase of the running clock, or none while it stands.
  std::optional<double> phase() const;
  bool clockRunning() const;
  // The known value as drawn now (part-way through a glide).
  double shownValue() const;
  // What this frame paints.
  CometFrame frame() const;

  // "46%" for 0.456; empty for unknown progress.
  static QString valueText(std::optional<double> value);

 protected:
  CometIndicator(Millis period, QWidget* parent);
  ~CometIndicator() override;

 private:
  void sync();
  void restartTimer();

  Millis period_;
  Clock* clock_;
  std::optional<double> value_;
  std::unique_ptr<ClockTimer> ticker_;
  std::optional<Ticks> startedAt_;
  Micros elapsedBefore_{0};
  // The glide of a known value.
  bool hasShown_ = false;
  double from_ = 0;
  double to_ = 0;
  Ticks glideStart_{};
  Millis glideLength_{0};
};

// A thin bar on which a glowing comet runs while the amount of work is unknown.
class AppProgressBar : public CometIndicator {
  Q_OBJECT

 public:
  explicit AppProgressBar(std::optional<double> value = std::nullopt, double height = 2, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double height_;
};

// A ring spinner, the same comet bent into a circle.
class AppSpinner : public CometIndicator {
  Q_OBJECT

 public:
  explicit AppSpinner(std::optional<double> value = std::nullopt, double strokeWidth = 2, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {36, 36}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double stroke_;
};

// The fading dot grid behind the pitch page.
class DotGrid : public QWidget {
  Q_OBJECT

 public:
  DotGrid(QColor color, QPointF focus, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  void setFocusPoint(QPointF focus);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  QPointF focus_;
};

}  // namespace vexa
