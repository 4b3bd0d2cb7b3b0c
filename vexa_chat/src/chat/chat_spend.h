#pragma once

#include <QHashFunctions>
#include <QMap>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;

// One set of token counts as the coding agents report them.
struct UsageCounts {
  long long inputTokens = 0;
  long long outputTokens = 0;
  long long cacheCreationInputTokens = 0;
  long long cacheReadInputTokens = 0;

  bool operator==(const UsageCounts&) const = default;

  // Exactly four whole numbers of the signed 64-bit range in field order; anything else is absent.
  static std::optional<UsageCounts> fromJson(const Json& value);
  Json toJson() const;

  // Field by field and never clamped at zero: a difference can be negative. Stored counts may come
  // from hostile files, so results saturate at the 64-bit bounds instead of overflowing.
  UsageCounts operator+(const UsageCounts& other) const;
  UsageCounts operator-(const UsageCounts& other) const;
  long long sum() const;
};

size_t qHash(const UsageCounts& counts, size_t seed = 0) noexcept;

// The token spend of one chat per model; the part spent by subagents is kept a second time.
class ChatSpend {
 public:
  using Models = QMap<QString, UsageCounts>;

  explicit ChatSpend(Models models = {}, Models subagents = {})
      : models_(std::move(models)), subagents_(std::move(subagents)) {}
  static ChatSpend empty() { return ChatSpend(); }

  // Everything spent in the chat, subagents included.
  const Models& models() const { return models_; }
  const Models& subagents() const { return subagents_; }

  ChatSpend add(const QString& model, const UsageCounts& counts, bool subagent = false) const;
  UsageCounts total() const;
  UsageCounts subagentTotal() const;
  bool isEmpty() const { return total().sum() == 0; }

  bool operator==(const ChatSpend&) const = default;

 private:
  Models models_{};
  Models subagents_{};
};

}  // namespace vexa
