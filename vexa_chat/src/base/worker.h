#pragma once

// Short-lived work off the calling thread, awaited from a coroutine:
//   int n = co_await onWorker([bytes] { return count(bytes); });
// The function runs on Qt's global thread pool; it must own copies of everything it touches.
// Failures thrown there reach the awaiting coroutine unchanged.
#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace vexa {

template <typename F>
auto onWorker(F function) -> QCoro::Task<std::invoke_result_t<F>> {
  using R = std::invoke_result_t<F>;
  using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  // Carry the failure across as a value: QFuture would turn a foreign exception into a generic one.
  auto future = QtConcurrent::run([function = std::move(function)]() mutable
                                  -> std::variant<Stored, std::exception_ptr> {
    try {
      if constexpr (std::is_void_v<R>) {
        function();
        return Stored{};
      } else {
        return function();
      }
    } catch (...) {
      return std::current_exception();
    }
  });
  auto outcome = co_await future;
  if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
  if constexpr (!std::is_void_v<R>) co_return std::move(std::get<Stored>(outcome));
}

}  // namespace vexa
