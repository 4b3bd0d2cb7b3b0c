#include "vexa_chat/src/chat/chat_spend.h"

#include "vexa_chat/src/base/json.h"

#include <limits>

namespace vexa {

std::optional<UsageCounts> UsageCounts::fromJson(const Json& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  long long items[4];
  for (size_t i = 0; i < 4; ++i) {
    const Json& item = value[i];
    if (!item.is_number_integer()) return std::nullopt;
    // An unsigned number past the signed range would wrap into a negative count.
    if (item.is_number_unsigned() &&
        item.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
      return std::nullopt;
    }
    items[i] = item.get<long long>();
  }
  return UsageCounts{items[0], items[1], items[2], items[3]};
}

Json UsageCounts::toJson() const {
  return Json::array({inputTokens, outputTokens, cacheCreationInputTokens, cacheReadInputTokens});
}

namespace {

long long saturatedAdd(long long a, long long b) {
  long long result = 0;
  if (!__builtin_add_overflow(a, b, &result)) return result;
  return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

long long saturatedSubtract(long long a, long long b) {
  long long result = 0;
  if (!__builtin_sub_overflow(a, b, &result)) return result;
  return b < 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

}  // namespace

UsageCounts UsageCounts::operator+(const UsageCounts& o) const {
  return {saturatedAdd(inputTokens, o.inputTokens), saturatedAdd(outputTokens, o.outputTokens),
          saturatedAdd(cacheCreationInputTokens, o.cacheCreationInputTokens),
          saturatedAdd(cacheReadInputTokens, o.cacheReadInputTokens)};
}

UsageCounts UsageCounts::operator-(const UsageCounts& o) const {
  return {saturatedSubtract(inputTokens, o.inputTokens), saturatedSubtract(outputTokens, o.outputTokens),
          saturatedSubtract(cacheCreationInputTokens, o.cacheCreationInputTokens),
          saturatedSubtract(cacheReadInputTokens, o.cacheReadInputTokens)};
}

long long UsageCounts::sum() const {
  return saturatedAdd(saturatedAdd(inputTokens, outputTokens),
                      saturatedAdd(cacheCreationInputTokens, cacheReadInputTokens));
}

size_t qHash(const UsageCounts& c, size_t seed) noexcept {
  return qHashMulti(seed, c.inputTokens, c.outputTokens, c.cacheCreationInputTokens,
                    c.cacheReadInputTokens);
}

ChatSpend ChatSpend::add(const QString& model, const UsageCounts& counts, bool subagent) const {
  ChatSpend next = *this;
  next.models_[model] = next.models_.value(model) + counts;
  if (subagent) next.subagents_[model] = next.subagents_.value(model) + counts;
  return next;
}

namespace {
UsageCounts sumOf(const ChatSpend::Models& models) {
  UsageCounts total;
  for (const UsageCounts& counts : models) total = total + counts;
  return total;
}
}  // namespace

UsageCounts ChatSpend::total() const { return sumOf(models_); }
UsageCounts ChatSpend::subagentTotal() const { return sumOf(subagents_); }

}  // namespace vexa
