#include "vexa_chat/src/chat/chat_spend.h"

#include "vexa_chat/src/base/json.h"

namespace vexa {

std::optional<UsageCounts> UsageCounts::fromJson(const Json& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  long long items[4];
  for (size_t i = 0; i < 4; ++i) {
    const Json& item = value[i];
    if (!item.is_number_integer()) return std::nullopt;
    items[i] = item.get<long long>();
  }
  return UsageCounts{items[0], items[1], items[2], items[3]};
}

Json UsageCounts::toJson() const {
  return Json::array({inputTokens, outputTokens, cacheCreationInputTokens, cacheReadInputTokens});
}

UsageCounts UsageCounts::operator+(const UsageCounts& o) const {
  return {inputTokens + o.inputTokens, outputTokens + o.outputTokens,
          cacheCreationInputTokens + o.cacheCreationInputTokens,
          cacheReadInputTokens + o.cacheReadInputTokens};
}

UsageCounts UsageCounts::operator-(const UsageCounts& o) const {
  return {inputTokens - o.inputTokens, outputTokens - o.outputTokens,
          cacheCreationInputTokens - o.cacheCreationInputTokens,
          cacheReadInputTokens - o.cacheReadInputTokens};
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
