#include "vexa_ui/src/controls/pull_to_refresh.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/app_theme_tokens.h"
#include "vexa_ui/src/theme/theme_data.h"
#include "vexa_ui/src/widgets/activity_indicators.h"

namespace vexa {

QCoro::AsyncGenerator<FeatureState<PullToRefreshData>> PullToRefreshRequested::applyAsync(PullToRefreshBloc& bloc) {
  std::exception_ptr failure;
  try {
    co_await onRefresh_();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure && !bloc.isClosing() && !bloc.isClosed()) {
    // A refresh that succeeds clears an earlier error.
    auto cleared = bloc.state().copyWithoutError();
    co_yield cleared;
  }
  if (!bloc.isClosing() && !bloc.isClosed()) {
    PullToRefreshData next = bloc.data();
    next.refreshing = false;
    auto done = bloc.state().copy({.data = next});
    co_yield done;
  }
  if (failure) std::rethrow_exception(failure);
}

AppPullToRefresh::AppPullToRefresh(QAbstractScrollArea* list, std::function<QCoro::Task<void>()> onRefresh,
                                   bool enabled, bool busy, Clock& clock, QWidget* parent)
    : FeatureViewState(parent), list_(list), onRefresh_(std::move(onRefresh)), enabled_(enabled), busy_(busy),
      clock_(clock) {
  setObjectName(QStringLiteral("AppPullToRefresh"));
  host_ = new QWidget;
  auto* layout = new QVBoxLayout(host_);
  layout->setContentsMargins(0, 0, 0, 0);
  edge_ = new ProgressEdge(list_, false, std::nullopt, host_);
  layout->addWidget(edge_);
  hint_ = new QLabel(edge_);
  hint_->setObjectName(QStringLiteral("pull-hint"));
  hint_->setTextFormat(Qt::PlainText);
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  hint_->hide();
  setContent(host_);
  list_->viewport()->installEventFilter(this);
  feature();
  apply();
}

AppPullToRefresh::~AppPullToRefresh() { wheelTimer_.reset(); }

std::unique_ptr<PullToRefreshBloc> AppPullToRefresh::createFeatureBloc() {
  return std::make_unique<PullToRefreshBloc>(PullToRefreshData{});
}

void AppPullToRefresh::buildFeature(const State&) { apply(); }

void AppPullToRefresh::setEnabledPull(bool enabled) {
  enabled_ = enabled;
  if (!enabled) {
    wheelTimer_.reset();
    reset();
  }
  apply();
}

void AppPullToRefresh::setBusy(bool busy) {
  busy_ = busy;
  if (busy && feature().data().distance != 0) {
    PullToRefreshData next = feature().data();
    next.distance = 0;
    feature().update(next);
  }
  apply();
}

bool AppPullToRefresh::available() { return enabled_ && !busy_ && !feature().data().refreshing; }

QString AppPullToRefresh::hint() {
  const PullToRefreshData& d = feature().data();
  const bool working = d.refreshing || busy_;
  if (!enabled_ || d.distance <= 0 || working) return {};
  return d.distance >= kRefreshDistance ? QStringLiteral("Release to refresh") : QStringLiteral("Pull to refresh");
}

void AppPullToRefresh::apply() {
  const PullToRefreshData& d = feature().data();
  const bool working = d.refreshing || busy_;
  const QString text = hint();
  if (text.isEmpty()) {
    hint_->hide();
  } else {
    const ThemeRef theme = themeOf(this);
    hint_->setText(text);
    hint_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 4px 10px; }")
                             .arg(AppThemeTokens(*theme).popupColor().toQColor().name(),
                                  theme->scheme.onSurface.toQColor().name()));
    hint_->adjustSize();
    hint_->move((edge_->width() - hint_->width()) / 2, 8);
    hint_->show();
    hint_->raise();
  }
  const bool active = working || !text.isEmpty();
  std::optional<double> value;
  if (!working) value = std::clamp(d.distance / kRefreshDistance, 0.0, 1.0);
  edge_->setActive(active, value);
}

void AppPullToRefresh::pull(double x) {
  PullToRefreshData next = feature().data();
  if (next.latched) return;
  next.distance = std::clamp(next.distance + x, 0.0, kMaxDistance);
  if (next == feature().data()) return;
  feature().update(next);
  apply();
}

void AppPullToRefresh::start() {
  if (!available() || feature().data().latched) return;
  PullToRefreshData next = feature().data();
  next.distance = 0;
  next.refreshing = true;
  next.latched = true;
  feature().update(next);
  apply();
  feature().add(PullToRefreshRequested(onRefresh_));
}

void AppPullToRefresh::reset() {
  tracking_ = false;
  PullToRefreshData next = feature().data();
  next.distance = 0;
  next.latched = false;
  if (!(next == feature().data())) feature().update(next);
  apply();
}

bool AppPullToRefresh::atTop() const {
  QScrollBar* bar = list_->verticalScrollBar();
  return !bar || bar->value() <= bar->minimum();
}

bool AppPullToRefresh::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::Wheel) return wheel(static_cast<QWheelEvent*>(event));
  return FeatureViewState::eventFilter(watched, event);
}

bool AppPullToRefresh::wheel(QWheelEvent* event) {
  if (!enabled_ || reversed_) return false;
  // Pixels where the device gives them (touchpads), else the wheel's angle (15 degrees a notch,
  // 120 units, 3 lines of 20 pixels).
  const QPointF delta = !event->pixelDelta().isNull() ? QPointF(event->pixelDelta())
                                                       : QPointF(event->angleDelta()) / 2.0;
  const double dx = -delta.x();
  const double dy = -delta.y();  // positive: towards the content, as a list scrolls down
  const auto phase = event->phase();
  if (phase == Qt::ScrollBegin) {
    // A touchpad gesture starts: its pull is released on ScrollEnd.
    if (!available()) return false;
    wheelTimer_.reset();
    reset();
    tracking_ = true;
    phased_ = true;
    return false;
  }
  if (phase == Qt::ScrollEnd || phase == Qt::ScrollMomentum) {
    if (phased_ && phase == Qt::ScrollEnd) {
      phased_ = false;
      if (tracking_ && feature().data().distance >= kRefreshDistance) start();
      PullToRefreshData next = feature().data();
      next.distance = 0;
      if (!(next == feature().data())) feature().update(next);
      tracking_ = false;
      apply();
    }
    return false;
  }
  if (std::abs(dy) <= std::abs(dx)) return false;
  if (phased_ && phase == Qt::ScrollUpdate) {
    if (!available() || !tracking_) return false;
    if (atTop() || feature().data().distance > 0) {
      pull(-dy);
      return feature().data().distance > 0 || dy < 0;
    }
    return false;
  }
  // A mouse wheel: a sideways-scrolling modifier leaves it to the list.
  if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) return false;
  if (!atTop() || dy >= 0) {
    if (tracking_) pull(-dy);
    return false;
  }
  tracking_ = true;
  wheelTimer_ = clock_.makeTimer(false, [this] { reset(); });
  wheelTimer_->start(kWheelPause);
  if (available()) {
    pull(-dy);
    if (feature().data().distance >= kRefreshDistance) start();
  }
  return true;
}

}  // namespace vexa
