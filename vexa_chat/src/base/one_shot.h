#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vexa {

// A pending value that completes once, with a value or a failure: the completer, the one-shot
// reply slot and the stop signal of the whole application. Copies share one state. It belongs to
// one thread: complete, fail, then and co_await are called on the thread that made it.
//
//   OneShot<int> reply;          reply.complete(7);
//   int v = co_await reply;      // in a QCoro::Task; rethrows a failure
//   OneShot<> stop;              stop.then([] { ... });  stop.complete();
template <typename T = void>
class OneShot {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  OneShot() : state_(std::make_shared<State>()) {}

  bool isCompleted() const { return state_->value.has_value() || state_->error; }
  bool hasFailed() const { return static_cast<bool>(state_->error); }

  // Answers false when it was already completed (the later value is dropped).
  template <typename U = T>
    requires(!std::is_void_v<U>)
  bool complete(U value) {
    if (isCompleted()) return false;
    state_->value.emplace(std::move(value));
    fire();
    return true;
  }
  bool complete()
    requires std::is_void_v<T>
  {
    if (isCompleted()) return false;
    state_->value.emplace();
    fire();
    return true;
  }

  bool fail(std::exception_ptr error) {
    if (isCompleted()) return false;
    state_->error = std::move(error);
    fire();
    return true;
  }
  template <typename E>
    requires std::is_base_of_v<std::exception, E>
  bool fail(E error) {
    return fail(std::make_exception_ptr(std::move(error)));
  }

  // Calls f once the value is there: at once when it already is.
  void then(std::function<void()> f) const {
    if (isCompleted()) {
      f();
    } else {
      state_->waiters.push_back(std::move(f));
    }
  }

  // The value; rethrows the failure. Only once completed.
  decltype(auto) result() const {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (std::is_void_v<T>) {
      return;
    } else {
      return static_cast<const T&>(*state_->value);
    }
  }
  std::exception_ptr error() const { return state_->error; }

  bool sameAs(const OneShot& other) const { return state_ == other.state_; }

  struct Awaiter {
    std::shared_ptr<typename OneShot::State> state;
    bool await_ready() const noexcept { return state->value.has_value() || state->error; }
    void await_suspend(std::coroutine_handle<> handle) {
      state->waiters.push_back([handle] { handle.resume(); });
    }
    T await_resume() {
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (!std::is_void_v<T>) return *state->value;
    }
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

 private:
  struct State {
    std::optional<Value> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> waiters;
  };

  void fire() {
    // Keep the state alive while waiters run: one of them may drop the last other copy.
    auto keep = state_;
    auto waiters = std::move(keep->waiters);
    keep->waiters.clear();
    for (auto& waiter : waiters) waiter();
  }

  std::shared_ptr<State> state_;
};

using StopSignal = OneShot<void>;

}  // namespace vexa
