#include "vexa_ui/src/widgets/activity_indicators.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "vexa_ui/src/widgets/motion_preference.h"

namespace vexa {

namespace {
constexpr Millis kFrame{16};
constexpr Millis kGlide{260};
}  // namespace

CometIndicator::CometIndicator(Millis period, QWidget* parent)
    : QWidget(parent), period_(period), clock_(&systemClock()) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  connect(&MotionPreference::instance(), &MotionPreference::changed, this, [this] { sync(); });
  sync();
}

CometIndicator::~CometIndicator() = default;

void CometIndicator::setClock(Clock& clock) {
  if (&clock == clock_) return;
  const bool running = clockRunning();
  ticker_.reset();
  startedAt_.reset();
  clock_ = &clock;
  if (running) sync();
}

QString CometIndicator::valueText(std::optional<double> value) {
  if (!value) return {};
  return QString::number(std::lround(std::clamp(*value, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

void CometIndicator::setValue(std::optional<double> value) {
  if (value) value = std::clamp(*value, 0.0, 1.0);
  if (value == value_ && hasShown_ == bool(value)) return;
  if (value) {
    const double current = hasShown_ ? shownValue() : *value;
    from_ = current;
    to_ = *value;
    glideStart_ = clock_->monotonic();
    glideLength_ = hasShown_ && !MotionPreference::animationsDisabled() ? kGlide : Millis(0);
    hasShown_ = true;
  }
  value_ = value;
  setAccessibleDescription(valueText(value_));
  sync();
  update();
}

double CometIndicator::shownValue() const {
  if (glideLength_.count() <= 0) return to_;
  const double t = std::clamp(double(std::chrono::duration_cast<Micros>(clock_->monotonic() - glideStart_).count()) /
                                  double(Micros(glideLength_).count()),
                              0.0, 1.0);
  const double eased = 1 - std::pow(1 - t, 3);
  return from_ + (to_ - from_) * eased;
}

bool CometIndicator::clockRunning() const { return startedAt_.has_value(); }

std::optional<double> CometIndicator::phase() const {
  if (!startedAt_) return std::nullopt;
  const auto elapsed = elapsedBefore_ + std::chrono::duration_cast<Micros>(clock_->monotonic() - *startedAt_);
  const auto period = Micros(period_).count();
  return double(elapsed.count() % period) / double(period);
}

CometFrame CometIndicator::frame() const {
  if (value_) return {shownValue(), std::nullopt};
  return {std::nullopt, phase()};
}

void CometIndicator::sync() {
  const bool disabled = MotionPreference::animationsDisabled();
  const bool wantsClock = !value_ && !disabled;
  if (wantsClock && !startedAt_) {
    startedAt_ = clock_->monotonic();
  } else if (!wantsClock && startedAt_) {
    // The clock stops where it stood and starts again from there.
    elapsedBefore_ += std::chrono::duration_cast<Micros>(clock_->monotonic() - *startedAt_);
    startedAt_.reset();
  }
  restartTimer();
}

void CometIndicator::restartTimer() {
  const bool gliding = value_ && glideLength_.count() > 0 && shownValue() != to_;
  if (!startedAt_ && !gliding) {
    if (ticker_) ticker_->stop();
    return;
  }
  if (!ticker_) {
    ticker_ = clock_->makeTimer(true, [this] {
      update();
      if (!startedAt_ && !(value_ && shownValue() != to_)) ticker_->stop();
    });
  }
  if (!ticker_->isActive()) ticker_->start(kFrame);
}

AppProgressBar::AppProgressBar(std::optional<double> value, double height, QWidget* parent)
    : CometIndicator(Millis(1500), parent), height_(height) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(std::ceil(height)));
  setValue(value);
}

QSize AppProgressBar::sizeHint() const { return {100, int(std::ceil(height_))}; }

void AppProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintComet(painter, QSizeF(width(), height_), cometColors(this), frame());
}

AppSpinner::AppSpinner(std::optional<double> value, double strokeWidth, QWidget* parent)
    : CometIndicator(Millis(1100), parent), stroke_(strokeWidth) {
  setValue(value);
}

void AppSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintRing(painter, QSizeF(size()), cometColors(this), frame(), stroke_);
}

DotGrid::DotGrid(QColor color, QPointF focus, QWidget* parent) : QWidget(parent), color_(color), focus_(focus) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DotGrid::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void DotGrid::setFocusPoint(QPointF focus) {
  if (focus == focus_) return;
  focus_ = focus;
  update();
}

void DotGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintDotGrid(painter, QSizeF(size()), color_, focus_);
}

}  // namespace vexa
