#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/state/feature_bloc.h"
#include "vexa_ui/src/state/feature_view_state.h"
#include "vexa_ui/src/widgets/error_edge.h"

namespace vexa {
namespace {

struct CounterData {
  int count = 0;
  QString label;
  bool operator==(const CounterData&) const = default;
};

using CounterBloc = FeatureBloc<CounterData>;

void flushPublications() { QCoreApplication::processEvents(); }

// Sets loading, waits for its gate, then fails or counts up.
class LoadEvent : public FeatureEvent<CounterData> {
 public:
  LoadEvent(OneShot<> gate, bool fail) : gate_(std::move(gate)), fail_(fail) {}
  QCoro::AsyncGenerator<FeatureState<CounterData>> applyAsync(CounterBloc& bloc) override {
    auto loading = bloc.state().copy({.isLoading = true});
    co_yield loading;
    co_await gate_;
    if (fail_) throw StateError(QStringLiteral("The read failed."));
    CounterData next = bloc.data();
    next.count += 1;
    auto done = bloc.state().copyWithoutError(next);
    co_yield done;
  }

 private:
  OneShot<> gate_;
  bool fail_;
};

TEST(FeatureBloc, UpdateRefreshAndClearError) {
  CounterBloc bloc(CounterData{1, "a"});
  EXPECT_EQ(bloc.state().version(), 0);
  int changes = 0;
  QObject::connect(&bloc, &VXBlocBase::changed, [&] { ++changes; });

  // The very same object: nothing; an equal but different one: a new version.
  bloc.update(bloc.state().sharedData());
  EXPECT_EQ(changes, 0);
  bloc.update(CounterData{1, "a"});
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bloc.state().version(), 1);
  bloc.update(nullptr);  // keeps the data, new version
  EXPECT_EQ(bloc.state().version(), 2);
  EXPECT_EQ(bloc.data(), (CounterData{1, "a"}));

  bloc.clearError();  // no error: nothing
  EXPECT_EQ(changes, 2);
  bloc.refresh();
  EXPECT_EQ(bloc.state().version(), 3);

  // A failing event: loading off, the error set, the data kept; clearError removes it.
  OneShot<> gate;
  bloc.add(LoadEvent(gate, /*fail=*/true));
  EXPECT_TRUE(bloc.state().isLoading());
  gate.fail(StateError("ignored"));
  EXPECT_FALSE(bloc.state().isLoading());
  ASSERT_TRUE(bloc.state().hasError());
  EXPECT_EQ(bloc.data(), (CounterData{1, "a"}));
  bloc.clearError();
  EXPECT_FALSE(bloc.state().hasError());

  OneShot<> closed = bloc.close();
  EXPECT_TRUE(bloc.close().sameAs(closed));
  const int before = changes;
  EXPECT_NO_THROW(bloc.update(CounterData{9, "z"}));
  EXPECT_NO_THROW(bloc.refresh());
  EXPECT_NO_THROW(bloc.clearError());
  EXPECT_EQ(changes, before);
  EXPECT_EQ(bloc.viewNotifier(), nullptr);
}

TEST(FeatureBloc, DataOfAnEmptyFeatureFails) {
  CounterBloc bloc;
  EXPECT_EQ(bloc.state().status(), VXStateStatus::empty);
  EXPECT_THROW(bloc.data(), StateError);
}

TEST(FeatureBloc, ViewsSeeOnePublicationPerTurnWithTheLastState) {
  CounterBloc bloc(CounterData{0, "a"});
  int changes = 0, publications = 0;
  QObject::connect(&bloc, &VXBlocBase::changed, [&] { ++changes; });
  QObject::connect(bloc.viewNotifier(), &VXViewNotifier::published, [&] { ++publications; });

  for (int i = 1; i <= 3; ++i) bloc.update(CounterData{i, "a"});
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(publications, 0);
  EXPECT_EQ(bloc.viewState().version(), 0);
  flushPublications();
  EXPECT_EQ(publications, 1);
  EXPECT_EQ(bloc.viewState(), bloc.state());
  EXPECT_EQ(bloc.viewState().data().count, 3);

  // A state emitted before close never reaches the views once closing has begun.
  bloc.update(CounterData{4, "a"});
  bloc.close();
  flushPublications();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(publications, 1);
  EXPECT_EQ(bloc.viewState().data().count, 3);
}

class CounterView : public FeatureViewState<CounterBloc> {
 public:
  explicit CounterView(QPointer<CounterBloc>* made) : made_(made) {
    setContent(label_ = new QLabel);
  }
  QLabel* label_;
  int builds = 0;

 protected:
  std::unique_ptr<CounterBloc> createFeatureBloc() override {
    auto bloc = std::make_unique<CounterBloc>(CounterData{0, "start"});
    *made_ = bloc.get();
    return bloc;
  }
  void buildFeature(const FeatureState<CounterData>& state) override {
    ++builds;
    label_->setText(state.data().label + QString::number(state.data().count));
  }

 private:
  QPointer<CounterBloc>* made_;
};

TEST(FeatureViewState, RebuildsShowsTheErrorEdgeAndClosesItsBloc) {
  QPointer<CounterBloc> bloc;
  auto* view = new CounterView(&bloc);
  view->show();
  ASSERT_FALSE(bloc.isNull());
  EXPECT_EQ(view->label_->text(), "start0");
  EXPECT_EQ(view->errorEdge(), nullptr);

  bloc->update(CounterData{1, "x"});
  bloc->update(CounterData{2, "y"});
  flushPublications();
  EXPECT_EQ(view->label_->text(), "y2");
  EXPECT_EQ(view->builds, 2);

  OneShot<> gate;
  bloc->add(LoadEvent(gate, /*fail=*/true));
  gate.complete();
  flushPublications();
  ASSERT_NE(view->errorEdge(), nullptr);
  EXPECT_EQ(view->errorEdge()->message(), "The read failed.");

  view->errorEdge()->dismissButton()->click();
  EXPECT_FALSE(bloc->state().hasError());
  flushPublications();
  EXPECT_EQ(view->errorEdge(), nullptr);

  delete view;
  ASSERT_FALSE(bloc.isNull());
  EXPECT_TRUE(bloc->isClosed());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(bloc.isNull());
}

TEST(FeatureViewState, AViewThatDoesNotOwnItsBlocLeavesItOpen) {
  QPointer<CounterBloc> bloc;
  auto* view = new CounterView(&bloc);
  view->show();
  view->setOwnsFeature(false);
  delete view;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(bloc.isNull());
  EXPECT_FALSE(bloc->isClosed());
  VXBlocPtr<CounterBloc> owner(bloc.data());
}

}  // namespace
}  // namespace vexa
