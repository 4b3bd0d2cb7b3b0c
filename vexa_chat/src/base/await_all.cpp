#include "vexa_chat/src/base/await_all.h"

namespace vexa {

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> steps) {
  std::exception_ptr first;
  for (QCoro::Task<void>& step : steps) {
    try {
      co_await step;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace vexa
