#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

#include "vexa_chat/src/base/clock.h"
#include "vexa_ui/src/state/feature_bloc.h"
#include "vexa_ui/src/state/feature_view_state.h"

class QAbstractScrollArea;
class QLabel;
class QWheelEvent;

namespace vexa {

class ProgressEdge;

struct PullToRefreshData {
  double distance = 0;
  bool refreshing = false;
  bool latched = false;
  bool operator==(const PullToRefreshData&) const = default;
};

using PullToRefreshBloc = FeatureBloc<PullToRefreshData>;

// Runs the screen's reload as an event of the control's own state container, so a failure shows
// on the control's error edge.
class PullToRefreshRequested : public FeatureEvent<PullToRefreshData> {
 public:
  explicit PullToRefreshRequested(std::function<QCoro::Task<void>()> onRefresh) : onRefresh_(std::move(onRefresh)) {}
  QCoro::AsyncGenerator<FeatureState<PullToRefreshData>> applyAsync(PullToRefreshBloc& bloc) override;

 private:
  std::function<QCoro::Task<void>()> onRefresh_;
};

// Reloads a vertical list when the user pulls past its top: a touchpad's phased scroll (begin,
// update, end: the refresh starts on release) or the wheel turned upwards while the list shows its
// top (the refresh starts as soon as the distance is reached; 250 ms of rest end the gesture).
class AppPullToRefresh : public FeatureViewState<PullToRefreshBloc> {
  Q_OBJECT

 public:
  static constexpr double kRefreshDistance = 96;
  static constexpr double kMaxDistance = 144;
  static constexpr Millis kWheelPause{250};

  AppPullToRefresh(QAbstractScrollArea* list, std::function<QCoro::Task<void>()> onRefresh, bool enabled = true,
                   bool busy = false, Clock& clock = systemClock(), QWidget* parent = nullptr);
  ~AppPullToRefresh() override;

  void setEnabledPull(bool enabled);
  void setBusy(bool busy);
  // A list whose content starts at the bottom (reversed) is never pulled.
  void setReversed(bool reversed) { reversed_ = reversed; }

  const PullToRefreshData& data() { return feature().data(); }
  bool available();
  // What the hint reads, empty while it is hidden.
  QString hint();
  ProgressEdge* edge() const { return edge_; }

 protected:
  std::unique_ptr<PullToRefreshBloc> createFeatureBloc() override;
  void buildFeature(const State& state) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pull(double x);
  void start();
  void reset();
  bool wheel(QWheelEvent* event);
  bool atTop() const;
  void apply();

  QAbstractScrollArea* list_;
  std::function<QCoro::Task<void>()> onRefresh_;
  bool enabled_;
  bool busy_;
  bool reversed_ = false;
  Clock& clock_;
  std::unique_ptr<ClockTimer> wheelTimer_;
  bool tracking_ = false;
  bool phased_ = false;
  QWidget* host_ = nullptr;
  ProgressEdge* edge_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace vexa
