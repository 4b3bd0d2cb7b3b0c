#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/state/background_work.h"
#include "vexa_ui/src/state/feature_view_state.h"
#include "vexa_ui/src/state/hideable_run.h"

namespace vexa {
namespace {

struct CleanData {
  int freed = 0;
  bool operator==(const CleanData&) const = default;
};

class CleanBloc : public HideableRun<FeatureBloc<CleanData>> {
 public:
  using HideableRun::HideableRun;
};

void deleteReleased() {
  // Twice: a deletion may release a bloc that is deleted later in turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Frees what its gate answers; finishes the run whether that worked or not.
class CleanEvent : public FeatureEvent<CleanData> {
 public:
  explicit CleanEvent(OneShot<int> gate) : gate_(std::move(gate)) {}
  QCoro::AsyncGenerator<FeatureState<CleanData>> applyAsync(FeatureBloc<CleanData>& bloc) override {
    auto& run = static_cast<CleanBloc&>(bloc);
    auto loading = bloc.state().copy({.isLoading = true});
    co_yield loading;
    int freed = 0;
    std::exception_ptr failure;
    try {
      freed = co_await gate_;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      run.finishRun();
      std::rethrow_exception(failure);
    }
    auto done = bloc.state().copy({.data = CleanData{freed}, .isLoading = false});
    co_yield done;
    run.finishRun();
  }

 private:
  OneShot<int> gate_;
};

TEST(HideableRun, AHiddenRunClosesItselfWhenItEnds) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing run" : "succeeding run");
    QPointer<CleanBloc> bloc = new CleanBloc(CleanData{});
    OneShot<int> gate;
    bloc->add(CleanEvent(gate));
    bloc->setHidden(true);
    EXPECT_FALSE(bloc->isClosed());

    bool openWhenFinished = false;
    bloc->finished().then([&] { openWhenFinished = !bloc->isClosed(); });
    if (fails) {
      gate.fail(StateError(QStringLiteral("The disk went away.")));
    } else {
      gate.complete(5);
    }
    EXPECT_TRUE(bloc->finished().isCompleted());
    EXPECT_TRUE(openWhenFinished);
    EXPECT_TRUE(bloc->isClosed());
    deleteReleased();
    EXPECT_TRUE(bloc.isNull());
  }
}

TEST(HideableRun, AShownRunStaysOpenAndGoesOnceHiddenAfterItEnded) {
  QPointer<CleanBloc> bloc = new CleanBloc(CleanData{});
  OneShot<int> gate;
  bloc->add(CleanEvent(gate));
  gate.complete(3);
  EXPECT_TRUE(bloc->finished().isCompleted());
  EXPECT_FALSE(bloc->isClosed());
  EXPECT_EQ(bloc->data().freed, 3);
  bloc->finishRun();
  EXPECT_FALSE(bloc->isClosed());

  // Hidden only now: nothing would ever close it otherwise.
  bloc->setHidden(true);
  EXPECT_TRUE(bloc->isClosed());
  deleteReleased();
  EXPECT_TRUE(bloc.isNull());
}

// A dialog's view that can let its run go on in the window's background.
class CleanView : public FeatureViewState<CleanBloc> {
 public:
  CleanView(OneShot<int> gate, QPointer<CleanBloc>* made, QWidget* parent)
      : FeatureViewState(parent), gate_(std::move(gate)), made_(made) {
    setContent(label_ = new QLabel);
  }

  void start() { feature().add(CleanEvent(gate_)); }

  void continueInBackground() {
    CleanBloc& bloc = feature();
    bloc.setHidden(true);
    setOwnsFeature(false);
    auto describe = [&bloc] { return QStringLiteral("Freed %1 MB").arg(bloc.data().freed); };
    BackgroundWork::goOn(this, QStringLiteral("Freeing build output of 2"), bloc.finished(), describe,
                         QStringLiteral("Free build output"));
  }

 protected:
  std::unique_ptr<CleanBloc> createFeatureBloc() override {
    auto bloc = std::make_unique<CleanBloc>(CleanData{});
    *made_ = bloc.get();
    return bloc;
  }
  void buildFeature(const FeatureState<CleanData>& state) override {
    label_->setText(QString::number(state.data().freed));
  }

 private:
  OneShot<int> gate_;
  QPointer<CleanBloc>* made_;
  QLabel* label_;
};

TEST(HideableRun, ADialogHandsItsRunToTheWindowAndCloses) {
  using Notes = QList<QPair<QString, QString>>;
  for (bool inWindow : {true, false}) {
    SCOPED_TRACE(inWindow ? "inside a window" : "outside any window");
    QWidget window;
    QStringList held;
    Notes notes;
    if (inWindow) {
      new BackgroundWork(
          [&](const QString& label, OneShot<> work) {
            held << label;
            work.then([&held, label] { held.removeOne(label); });
          },
          [&](const QString& title, const QString& detail) { notes << qMakePair(title, detail); },
          &window);
    }

    OneShot<int> gate;
    QPointer<CleanBloc> bloc;
    auto* view = new CleanView(gate, &bloc, inWindow ? &window : nullptr);
    view->show();
    view->start();
    view->continueInBackground();
    delete view;
    deleteReleased();
    ASSERT_FALSE(bloc.isNull());
    EXPECT_FALSE(bloc->isClosed());
    EXPECT_TRUE(bloc->state().isLoading());
    EXPECT_EQ(held, inWindow ? QStringList{QStringLiteral("Freeing build output of 2")} : QStringList{});

    gate.complete(5);
    EXPECT_TRUE(held.isEmpty());
    EXPECT_EQ(notes, inWindow ? (Notes{{QStringLiteral("Free build output"), QStringLiteral("Freed 5 MB")}})
                              : Notes{});
    EXPECT_TRUE(bloc->isClosed());
    deleteReleased();
    EXPECT_TRUE(bloc.isNull());
  }
}

}  // namespace
}  // namespace vexa
