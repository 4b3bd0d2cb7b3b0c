#pragma once

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <deque>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_ui/src/state/vx_state.h"

namespace vexa {

// How overlapping events of one container are handled; fixed when the container is made.
enum class VXEventConcurrency { sequential, concurrent, droppable, restartable };

// "VXEventConcurrency.restartable".
QString toString(VXEventConcurrency concurrency);

class VXBlocBase;

// The base of every event: the parameters of one request. Its handler lives in the typed
// subclass (VXBlocEvent::applyAsync).
class VXBlocEventBase {
 public:
  virtual ~VXBlocEventBase() = default;
  // The event's type name, as the observer remembers it.
  virtual QString typeName() const { return vxTypeName(typeid(*this)); }
};

// An event of containers of type Bloc with states of type State. applyAsync yields the states to
// emit, in order; a failure it throws becomes the container's error state.
template <typename BlocT, typename StateT>
class VXBlocEvent : public VXBlocEventBase {
 public:
  using Bloc = BlocT;
  using State = StateT;
  virtual QCoro::AsyncGenerator<State> applyAsync(Bloc& bloc) = 0;
};

// The one observer of all containers. The application installs its own at start-up; until then
// (and in tests that install none) nothing is told.
class VXBlocObserver {
 public:
  virtual ~VXBlocObserver() = default;
  virtual void onEvent(VXBlocBase& bloc, const VXBlocEventBase& event) {}
  // Before next becomes the container's state.
  virtual void onChange(VXBlocBase& bloc, const VXStateBase& current, const VXStateBase& next) {}
  virtual void onError(VXBlocBase& bloc, const std::exception_ptr& error) {}
  virtual void onClose(VXBlocBase& bloc) {}

  static VXBlocObserver* current();
  // Not owned; null removes the observer.
  static void install(VXBlocObserver* observer);
};

// What every container has regardless of its state type: the event scheduling of the four
// concurrency modes, closing, tracked connections and the change signal.
//
// Handlers are coroutines, and a coroutine cannot be cancelled from outside: a cancelled
// handler (restartable, close) runs on until its next yield, and everything it delivers from
// then on is ignored. So a container must outlive its running handlers: owners release it with
// closeAndDeleteLater() (VXBlocPtr does), which deletes it once the last handler has stopped.
class VXBlocBase : public QObject {
  Q_OBJECT

 public:
  ~VXBlocBase() override;

  VXEventConcurrency eventConcurrency() const { return eventConcurrency_; }
  bool isClosed() const { return closed_; }

  // Stops handling events, disconnects the tracked connections in order and ends every running
  // handler's stream. Every call answers the same result, completed once closed.
  OneShot<> close();
  // The service container's disposal hook.
  OneShot<> onDispose() { return close(); }
  // Closes, then deletes the container once no handler is running any more.
  void closeAndDeleteLater();

  // A connection the container owns: disconnected by close, in the order tracked.
  void track(QMetaObject::Connection connection);

  // The container's type name ("AppErrorLog"), for the observer and the error log.
  QString typeName() const { return vxTypeName(typeid(*this)); }

  // Events that are running (including cancelled ones still on their way to their next yield)
  // and waiting.
  int runningEvents() const { return static_cast<int>(running_.size()); }
  int waitingEvents() const { return static_cast<int>(waiting_.size()); }

 Q_SIGNALS:
  // A new state became current; emitted for every state, synchronously.
  void changed();

 protected:
  struct Run {
    std::unique_ptr<VXBlocEventBase> event;
    bool cancelled = false;
    // The container is gone: the handler must not touch it any more.
    bool orphaned = false;
  };

  explicit VXBlocBase(VXEventConcurrency concurrency, QObject* parent = nullptr);

  void addEvent(std::unique_ptr<VXBlocEventBase> event);
  // Runs the event's handler to its end; calls runFinished at the end unless orphaned.
  virtual QCoro::Task<> drive(std::shared_ptr<Run> run) = 0;
  void runFinished(const std::shared_ptr<Run>& run);
  // For subclasses that add their own steps in front of closing (first close only).
  virtual void onClosing() {}

  void reportError(const std::exception_ptr& error);

 private:
  void start(std::shared_ptr<Run> run);
  // Starts waiting events one after another in a loop: a handler that finishes at once would
  // otherwise start the next from inside itself, and a deep queue would overflow the stack.
  void startWaiting();

  VXEventConcurrency eventConcurrency_;
  bool closed_ = false;
  bool deleteWhenIdle_ = false;
  std::optional<OneShot<>> closeResult_;
  std::vector<QMetaObject::Connection> tracked_;
  std::vector<std::shared_ptr<Run>> running_;
  std::deque<std::shared_ptr<Run>> waiting_;
  bool draining_ = false;
};

struct VXBlocDeleter {
  void operator()(VXBlocBase* bloc) const {
    if (bloc) bloc->closeAndDeleteLater();
  }
};
// An owning pointer to a container: releasing it closes the container and deletes it once its
// handlers have stopped.
template <typename Bloc>
using VXBlocPtr = std::unique_ptr<Bloc, VXBlocDeleter>;

// A state container: its current state, the events it handles with one handler each (the event's
// own applyAsync) under its concurrency mode, and the states they yield.
template <typename EventT, typename StateT>
class VXBloc : public VXBlocBase {
  static_assert(std::is_base_of_v<VXStateBase, StateT>);

 public:
  using Event = EventT;
  using State = StateT;

  const State& state() const { return state_; }

  // Hands an event to the container; ignored once the container is closed.
  void add(std::unique_ptr<Event> event) { addEvent(std::move(event)); }
  template <typename E>
    requires std::is_base_of_v<Event, std::decay_t<E>>
  void add(E&& event) {
    addEvent(std::make_unique<std::decay_t<E>>(std::forward<E>(event)));
  }

  // (emit: Qt takes that word.) Makes a state current and publishes it, unless it equals the current state (once the
  // container has emitted at least once). Fails with a StateError after close.
  void emitState(State next) {
    if (isClosed()) {
      auto error = std::make_exception_ptr(
          StateError(QStringLiteral("Cannot emit new states after calling close")));
      reportError(error);
      std::rethrow_exception(error);
    }
    if (emitted_ && next == state_) return;
    onChange(state_, next);
    state_ = std::move(next);
    emitted_ = true;
    Q_EMIT changed();
  }

 protected:
  explicit VXBloc(State initial, VXEventConcurrency concurrency = VXEventConcurrency::sequential,
                  QObject* parent = nullptr)
      : VXBlocBase(concurrency, parent), state_(std::move(initial)) {}

  // The state to emit when an event fails.
  virtual State onErrorState(const std::exception_ptr& error) = 0;

  // Runs before next becomes current; overrides call this first.
  virtual void onChange(const State& current, const State& next) {
    if (auto* observer = VXBlocObserver::current()) observer->onChange(*this, current, next);
  }

 private:
  QCoro::Task<> drive(std::shared_ptr<Run> run) override {
    auto& event = static_cast<Event&>(*run->event);
    auto& bloc = static_cast<typename Event::Bloc&>(*this);
    std::optional<QCoro::AsyncGenerator<State>> stream;
    try {
      stream.emplace(event.applyAsync(bloc));
    } catch (...) {
      // The handler failed before it had a stream: reported, the state stays.
      reportError(std::current_exception());
      runFinished(run);
      co_return;
    }
    std::exception_ptr failure;
    try {
      auto it = co_await stream->begin();
      while (it != stream->end()) {
        if (run->cancelled) break;
        State next = *it;
        emitState(std::move(next));
        co_await ++it;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    // The generator may be the last owner of what the handler captured; let it go first.
    stream.reset();
    if (run->orphaned) co_return;
    if (failure && !run->cancelled) {
      reportError(failure);
      emitState(onErrorState(failure));
    }
    runFinished(run);
  }

  State state_;
  bool emitted_ = false;
};

}  // namespace vexa
