#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

#include "vexa_ui/src/state/feature_bloc.h"
#include "vexa_ui/src/state/feature_view_state.h"

namespace vexa {

// The body of a dialog that keeps its state in a plain FeatureBloc made from the dialog's input
// (upstream). The bloc is made when the body is first shown and closed when the body goes (a
// dialog opened with Qt::WA_DeleteOnClose takes its body with it when it closes). On every
// state the bloc publishes, the body is built again by builder and shown below the error edge.
template <typename Data>
class FeatureDialog : public FeatureViewState<FeatureBloc<Data>> {
 public:
  using Bloc = FeatureBloc<Data>;
  using State = typename Bloc::State;
  // Answers the body for the bloc's current data. It may answer the body it built before
  // (context.body()), changed in place, so that fields keep their focus and cursor.
  using Builder = std::function<QWidget*(FeatureDialog& context, Bloc& bloc, const Data& data)>;

  FeatureDialog(Data upstream, Builder builder, QWidget* parent = nullptr)
      : FeatureViewState<Bloc>(parent), upstream_(std::move(upstream)), builder_(std::move(builder)) {}

  const Data& upstream() const { return upstream_; }
  // The body last built, or null.
  QWidget* body() const { return this->content(); }

  // The bloc of the nearest dialog body at or above the widget, for the widgets of its subtree;
  // null outside one.
  static Bloc* featureOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
      if (auto* dialog = dynamic_cast<const FeatureDialog*>(w)) {
        return &const_cast<FeatureDialog*>(dialog)->feature();
      }
    }
    return nullptr;
  }

 protected:
  std::unique_ptr<Bloc> createFeatureBloc() override { return std::make_unique<Bloc>(upstream_); }

  void buildFeature(const State& state) override {
    QWidget* built = builder_ ? builder_(*this, this->feature(), state.data()) : nullptr;
    if (built != this->content()) this->setContent(built);
  }

 private:
  // The bloc always belongs to the dialog.
  using FeatureViewState<Bloc>::setOwnsFeature;

  Data upstream_;
  Builder builder_;
};

}  // namespace vexa
