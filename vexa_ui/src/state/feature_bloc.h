#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {

// The state of a feature: one immutable data record of the feature (its "...Data" record).
template <typename Data>
class FeatureState : public VXState<FeatureState<Data>, Data> {
 public:
  using VXState<FeatureState<Data>, Data>::VXState;
};

template <typename Data>
class FeatureBloc;

// An event of a feature: its handler yields the states of a longer piece of work.
template <typename Data>
using FeatureEvent = VXBlocEvent<FeatureBloc<Data>, FeatureState<Data>>;

// What the views listen to: published() fires with the bloc's view state, at most once per turn
// of the event loop however many states were emitted in it.
class VXViewNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  void published();
};

// The state container of a panel or dialog. Synchronous changes go through update, refresh and
// clearError; longer work is a FeatureEvent.
template <typename Data>
class FeatureBloc : public VXBloc<FeatureEvent<Data>, FeatureState<Data>> {
  using Base = VXBloc<FeatureEvent<Data>, FeatureState<Data>>;

 public:
  using State = FeatureState<Data>;

  explicit FeatureBloc(std::optional<Data> initial = std::nullopt,
                       VXEventConcurrency concurrency = VXEventConcurrency::sequential,
                       QObject* parent = nullptr)
      : Base(State({.data = std::move(initial)}), concurrency, parent),
        viewNotifier_(new VXViewNotifier),
        viewState_(this->state()) {}

  ~FeatureBloc() override { delete viewNotifier_; }

  // The current data; fails with a StateError while there is none.
  const Data& data() const { return this->state().data(); }

  // Replaces the data. A new object always gives a new state; the very object that is current
  // (shared) gives none.
  void update(Data data) { update(std::make_shared<const Data>(std::move(data))); }
  void update(std::shared_ptr<const Data> data) {
    if (!accepting()) return;
    if (data && data == this->state().sharedData()) return;
    this->emitState(this->state().copyWithSharedData(std::move(data)));
  }

  // Emits the current state again with a new version, so every view rebuilds.
  void refresh() {
    if (!accepting()) return;
    this->emitState(this->state().copy());
  }

  void clearError() {
    if (!accepting() || !this->state().hasError()) return;
    this->emitState(this->state().copyWithoutError());
  }

  bool isClosing() const { return closing_; }

  // The state as the views last saw it.
  const State& viewState() const { return viewState_; }
  // Null once the bloc is closing.
  VXViewNotifier* viewNotifier() const { return viewNotifier_; }

 protected:
  State onErrorState(const std::exception_ptr& error) override {
    State next = this->state().copy({.error = error, .isLoading = false});
    return next;
  }

  void onChange(const State& current, const State& next) override {
    Base::onChange(current, next);
    if (closing_ || publishPending_) return;
    publishPending_ = true;
    // The notifier is the context: once released, the pending publication is dropped with it.
    // A released notifier lives on until its deferred deletion, so the bloc is checked too.
    QMetaObject::invokeMethod(
        viewNotifier_,
        [this, self = QPointer<QObject>(this)] {
          if (!self) return;
          publishPending_ = false;
          if (closing_) return;
          viewState_ = this->state();
          Q_EMIT viewNotifier_->published();
        },
        Qt::QueuedConnection);
  }

  void onClosing() override {
    closing_ = true;
    // Views may be inside published() right now: the notifier goes at the next turn.
    viewNotifier_->deleteLater();
    viewNotifier_ = nullptr;
  }

 private:
  bool accepting() const { return !closing_ && !this->isClosed(); }

  VXViewNotifier* viewNotifier_;
  State viewState_;
  bool publishPending_ = false;
  bool closing_ = false;
};

}  // namespace vexa
