#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <stdexcept>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {
namespace {

class TestState : public VXState<TestState, QString> {
 public:
  using VXState::VXState;
};

class TestBloc;
using TestEvent = VXBlocEvent<TestBloc, TestState>;

class TestBloc : public VXBloc<TestEvent, TestState> {
 public:
  explicit TestBloc(VXEventConcurrency concurrency = VXEventConcurrency::sequential)
      : VXBloc(TestState({.data = QStringLiteral("initial")}), concurrency) {
    connect(this, &VXBlocBase::changed, this, [this] { seen.append(state().data()); });
  }
  // Every state the change signal carried, by its data.
  QStringList seen;

 protected:
  TestState onErrorState(const std::exception_ptr& error) override {
    TestState next = state().copy({.error = error});
    return next;
  }
};

// Yields "<name>-start", waits for its gate when it has one, yields "<name>-end"; optionally
// fails after the start, then (when asked) goes on after the failure point is reached.
class StepEvent : public TestEvent {
 public:
  StepEvent(QString name, std::optional<OneShot<>> gate = std::nullopt, bool failAfterStart = false)
      : name_(std::move(name)), gate_(std::move(gate)), fail_(failAfterStart) {}

  QCoro::AsyncGenerator<TestState> applyAsync(TestBloc& bloc) override {
    TestState start = bloc.state().copyWithoutError(name_ + QStringLiteral("-start"));
    co_yield start;
    if (gate_) co_await *gate_;
    if (fail_) throw StateError(QStringLiteral("The step failed."));
    TestState end = bloc.state().copy({.data = name_ + QStringLiteral("-end")});
    co_yield end;
  }

 private:
  QString name_;
  std::optional<OneShot<>> gate_;
  bool fail_;
};

class RecordingObserver : public VXBlocObserver {
 public:
  RecordingObserver() { install(this); }
  ~RecordingObserver() override { install(nullptr); }
  void onEvent(VXBlocBase& bloc, const VXBlocEventBase& event) override {
    events.append(event.typeName());
  }
  void onChange(VXBlocBase&, const VXStateBase& current, const VXStateBase& next) override {
    changes.append(QString::number(current.version()) + "->" + QString::number(next.version()));
  }
  void onError(VXBlocBase& bloc, const std::exception_ptr& error) override {
    errors.append(bloc.typeName() + ": " + vxErrorTypeName(error));
  }
  QStringList events, changes, errors;
};

TEST(VXState, CopyRulesEqualityAndStatus) {
  auto failure = std::make_exception_ptr(StateError("broken"));
  const TestState initial({.data = QStringLiteral("x")});
  EXPECT_EQ(initial.version(), 0);

  // A bare copy differs only in its version.
  TestState plain = initial.copy();
  EXPECT_EQ(plain.version(), 1);
  EXPECT_EQ(plain.data(), "x");
  EXPECT_NE(plain, initial);

  // A copy cannot clear the error or the data; copyWithoutError clears only the error.
  TestState failed = plain.copy({.error = failure, .isLoading = true});
  TestState kept = failed.copy({.data = std::nullopt, .error = nullptr});
  EXPECT_EQ(kept.error(), failure);
  EXPECT_EQ(kept.data(), "x");
  EXPECT_TRUE(kept.isLoading());
  TestState cleared = kept.copyWithoutError();
  EXPECT_FALSE(cleared.hasError());
  EXPECT_TRUE(cleared.isLoading());
  EXPECT_EQ(cleared.version(), 4);
  EXPECT_EQ(cleared.copyWithoutError(QStringLiteral("y")).data(), "y");

  // Built with the same four values: equal, same hash; errors compare by identity.
  TestState a({.version = 2, .data = QStringLiteral("d"), .error = failure});
  TestState b({.version = 2, .data = QStringLiteral("d"), .error = failure});
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  TestState otherError({.version = 2, .data = QStringLiteral("d"),
                        .error = std::make_exception_ptr(StateError("broken"))});
  EXPECT_NE(a, otherError);

  struct Case {
    TestState state;
    VXStateStatus status;
  };
  const Case cases[] = {
      {TestState({.isLoading = true, .error = failure}), VXStateStatus::loading},
      {TestState({.error = failure}), VXStateStatus::error},
      {TestState(), VXStateStatus::empty},
      {TestState({.data = QString()}), VXStateStatus::data},
  };
  for (const auto& c : cases) EXPECT_EQ(c.state.status(), c.status) << c.state.toString().toStdString();

  EXPECT_EQ(TestState({.version = 3, .data = QStringLiteral("d")}).toString(),
            "State: 3:VXStateStatus.data|false| ,data: d,");
  EXPECT_EQ(TestState({.isLoading = true, .error = failure}).toString(),
            "State: 0:VXStateStatus.loading|true| error: broken,,");
  EXPECT_THROW(TestState().data(), StateError);
}

// A slow first event, then a quick second one, under each mode; the test opens the gate.
TEST(VXBloc, ConcurrencyModes) {
  struct Case {
    VXEventConcurrency mode;
    QStringList beforeGate;  // after both events were added
    QStringList afterGate;   // after the first event's gate opened
  };
  const Case cases[] = {
      {VXEventConcurrency::sequential, {"a-start"}, {"a-start", "a-end", "b-start", "b-end"}},
      {VXEventConcurrency::concurrent,
       {"a-start", "b-start", "b-end"},
       {"a-start", "b-start", "b-end", "a-end"}},
      {VXEventConcurrency::droppable, {"a-start"}, {"a-start", "a-end"}},
      {VXEventConcurrency::restartable,
       {"a-start", "b-start", "b-end"},
       {"a-start", "b-start", "b-end"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.mode).toStdString());
    TestBloc bloc(c.mode);
    OneShot<> gate;
    bloc.add(StepEvent("a", gate));
    bloc.add(StepEvent("b"));
    EXPECT_EQ(bloc.seen, c.beforeGate);
    gate.complete();
    EXPECT_EQ(bloc.seen, c.afterGate);
    EXPECT_EQ(bloc.runningEvents(), 0);
    EXPECT_EQ(bloc.waitingEvents(), 0);
  }
}

TEST(VXBloc, FailingEventBecomesItsErrorStateAndLaterEventsRun) {
  RecordingObserver observer;
  TestBloc bloc;
  bloc.add(StepEvent("a", std::nullopt, /*failAfterStart=*/true));
  EXPECT_EQ(bloc.seen, QStringList({"a-start", "a-start"}));
  EXPECT_TRUE(bloc.state().hasError());
  EXPECT_EQ(bloc.state().data(), "a-start");
  EXPECT_EQ(observer.errors, QStringList({"TestBloc: StateError"}));
  EXPECT_EQ(observer.events, QStringList({"StepEvent"}));

  bloc.add(StepEvent("b"));
  EXPECT_FALSE(bloc.state().hasError());
  EXPECT_EQ(bloc.state().data(), "b-end");
  EXPECT_EQ(observer.changes.size(), bloc.seen.size());
}

TEST(VXBloc, EqualStatesAreSkippedOnceEmitted) {
  TestBloc bloc;
  // The first emission is published even when it equals the initial state.
  bloc.emitState(bloc.state());
  TestState next = bloc.state().copy();
  bloc.emitState(next);
  bloc.emitState(next);
  bloc.emitState(TestState({.version = 1, .data = QStringLiteral("initial")}));
  EXPECT_EQ(bloc.seen, QStringList({"initial", "initial"}));
}

// A handler that is not a coroutine and fails before it has a stream.
class ThrowingEvent : public TestEvent {
 public:
  QCoro::AsyncGenerator<TestState> applyAsync(TestBloc&) override {
    throw StateError(QStringLiteral("No stream."));
  }
};

TEST(VXBloc, HandlerFailingBeforeItsStreamLeavesTheState) {
  RecordingObserver observer;
  TestBloc bloc;
  bloc.add(ThrowingEvent());
  EXPECT_EQ(observer.errors, QStringList({"TestBloc: StateError"}));
  EXPECT_TRUE(bloc.seen.isEmpty());
  EXPECT_EQ(bloc.runningEvents(), 0);
  bloc.add(StepEvent("a"));
  EXPECT_EQ(bloc.state().data(), "a-end");
}

TEST(VXBloc, CloseStopsEventsEmissionsAndTrackedConnections) {
  RecordingObserver observer;
  TestBloc bloc;
  OneShot<> gate;
  bloc.add(StepEvent("a", gate));
  bloc.add(StepEvent("queued"));

  QStringList disconnected;
  QObject first, second;
  bloc.track(QObject::connect(&first, &QObject::objectNameChanged, [&] { disconnected << "first"; }));
  bloc.track(QObject::connect(&second, &QObject::objectNameChanged, [&] { disconnected << "second"; }));

  OneShot<> closed = bloc.close();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_TRUE(bloc.isClosed());
  EXPECT_TRUE(bloc.close().sameAs(closed));

  first.setObjectName("x");
  second.setObjectName("y");
  EXPECT_TRUE(disconnected.isEmpty());

  // The running handler goes on to its next yield; what it yields is ignored.
  gate.complete();
  bloc.add(StepEvent("late"));
  EXPECT_EQ(bloc.seen, QStringList({"a-start"}));
  EXPECT_EQ(bloc.runningEvents(), 0);

  EXPECT_THROW(bloc.emitState(bloc.state().copy()), StateError);
  ASSERT_FALSE(observer.errors.isEmpty());
  EXPECT_EQ(observer.errors.last(), "TestBloc: StateError");
  try {
    bloc.emitState(bloc.state().copy());
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "Cannot emit new states after calling close");
  }
}

TEST(VXBloc, CloseAndDeleteLaterWaitsForTheRunningHandler) {
  OneShot<> gate;
  QPointer<TestBloc> bloc = new TestBloc(VXEventConcurrency::restartable);
  bloc->add(StepEvent("a", gate));
  VXBlocPtr<TestBloc> owner(bloc.data());
  owner.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(bloc.isNull());
  EXPECT_TRUE(bloc->isClosed());
  gate.complete();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(bloc.isNull());
}

// Handlers that finish at once, queued deep behind a running one, run one after another without
// growing the stack.
TEST(VXBloc, DeepQueuesOfSequentialEventsRunInALoop) {
  TestBloc bloc;
  OneShot<> gate;
  bloc.add(StepEvent("first", gate));
  constexpr int kQueued = 30000;
  for (int i = 0; i < kQueued; ++i) bloc.add(StepEvent(QString::number(i)));
  EXPECT_EQ(bloc.waitingEvents(), kQueued);
  gate.complete();
  EXPECT_EQ(bloc.waitingEvents(), 0);
  EXPECT_EQ(bloc.state().data(), QString::number(kQueued - 1) + QStringLiteral("-end"));
  EXPECT_EQ(bloc.seen.size(), 2 + 2 * kQueued);
}

}  // namespace
}  // namespace vexa
