#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vexa {

namespace await_all_detail {

template <typename A>
using Returned = typename QCoro::detail::awaitable_return_type_t<A>;
// A step without a value gives std::monostate in its place.
template <typename A>
using Value = std::conditional_t<std::is_void_v<Returned<A>>, std::monostate, std::decay_t<Returned<A>>>;

template <typename A>
QCoro::Task<void> settle(A awaitable, std::optional<Value<A>>* slot, std::exception_ptr* first) {
  try {
    if constexpr (std::is_void_v<Returned<A>>) {
      co_await std::move(awaitable);
      slot->emplace();
    } else {
      Value<A> value = co_await std::move(awaitable);
      slot->emplace(std::move(value));
    }
  } catch (...) {
    if (!*first) *first = std::current_exception();
  }
}

}  // namespace await_all_detail

// Awaits every step (tasks, one-shots) to its end, in the order given, and only then passes the
// first failure on; otherwise answers their values in order (std::monostate for a step without
// one). Work started together is never left running behind the failure of one part of it.
//   auto [status, refs] = co_await awaitAll(std::move(statusRun), std::move(refsRun));
template <typename... A>
QCoro::Task<std::tuple<await_all_detail::Value<A>...>> awaitAll(A... steps) {
  std::exception_ptr first;
  std::tuple<std::optional<await_all_detail::Value<A>>...> settled;
  std::vector<QCoro::Task<void>> settling;
  std::apply(
      [&](auto&... slot) { (settling.push_back(await_all_detail::settle(std::move(steps), &slot, &first)), ...); },
      settled);
  for (QCoro::Task<void>& step : settling) co_await step;
  if (first) std::rethrow_exception(first);
  std::tuple<await_all_detail::Value<A>...> values =
      std::apply([](auto&... slot) { return std::tuple<await_all_detail::Value<A>...>(std::move(*slot)...); }, settled);
  co_return values;
}

// The same for any number of steps without values.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> steps);

}  // namespace vexa
