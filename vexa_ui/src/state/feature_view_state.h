#pragma once

#include <QWidget>
#include <exception>
#include <functional>
#include <memory>

#include "vexa_ui/src/state/feature_bloc.h"

class QVBoxLayout;

namespace vexa {

class ErrorEdge;

// The widget part of a feature view: the error edge above the feature's content.
class FeatureViewBase : public QWidget {
  Q_OBJECT

 public:
  explicit FeatureViewBase(QWidget* parent = nullptr);
  ~FeatureViewBase() override;

  // The edge, or null while the state has no error.
  ErrorEdge* errorEdge() const;

 protected:
  // The feature's content, below the error edge; the view takes ownership.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }

  // Shows the failure's sentence on the edge, whose dismiss action is the given one; a null error
  // takes the edge away.
  void showFeatureError(const std::exception_ptr& error, std::function<void()> dismiss);

  // Makes the bloc (once) and renders its view state.
  virtual void bindFeature() = 0;
  void showEvent(QShowEvent* event) override;

 private:
  QVBoxLayout* layout_;
  ErrorEdge* edge_ = nullptr;
  QWidget* content_ = nullptr;
  std::function<void()> dismiss_;
};

// The base of a panel's or dialog's view that owns its bloc and rebuilds from each state that
// the bloc publishes to its views (at most once per turn of the event loop).
template <typename Bloc>
class FeatureViewState : public FeatureViewBase {
 public:
  using State = typename Bloc::State;

  using FeatureViewBase::FeatureViewBase;
  ~FeatureViewState() override {
    if (bloc_ && ownsFeature_) {
      bloc_->closeAndDeleteLater();
    }
  }

  // The view's bloc, made at first use and kept.
  Bloc& feature() {
    if (!bloc_) {
      bloc_ = createFeatureBloc().release();
      if (auto* notifier = bloc_->viewNotifier()) {
        QObject::connect(notifier, &VXViewNotifier::published, this, [this] { rebuild(); });
      }
    }
    return *bloc_;
  }

  // Whether destroying the view closes the bloc; a view that hands its bloc on (a run that goes
  // on in the background) turns it off, and the bloc's new owner closes it.
  bool ownsFeature() const { return ownsFeature_; }
  void setOwnsFeature(bool owns) { ownsFeature_ = owns; }

 protected:
  virtual std::unique_ptr<Bloc> createFeatureBloc() = 0;
  // Renders the state into the view's content.
  virtual void buildFeature(const State& state) = 0;
  // Wraps the content in the error edge; dismissing it clears the bloc's error.
  virtual void buildFeatureError(const std::exception_ptr& error) {
    showFeatureError(error, [this] { feature().clearError(); });
  }

  void bindFeature() override {
    if (bound_) return;
    bound_ = true;
    rebuild();
  }

 private:
  void rebuild() {
    auto& bloc = feature();
    const State& state = bloc.viewState();
    buildFeature(state);
    if (state.hasError()) {
      buildFeatureError(state.error());
    } else {
      showFeatureError(nullptr, {});
    }
  }

  Bloc* bloc_ = nullptr;
  bool ownsFeature_ = true;
  bool bound_ = false;
};

}  // namespace vexa
