#pragma once

// What one tool call of an agent's transcript did, and the model and token facts a transcript
// tells; the rules every transcript reader shares. Pure: nothing here reads files.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_entry.h"

namespace vexa {

struct TranscriptItem;

enum class TranscriptRole { user, assistant, thinking, tool, result, event };

struct TranscriptTask {
  std::optional<QString> id{};
  std::optional<QString> status{};  // as the agent wrote it, such as "failed"

  bool operator==(const TranscriptTask&) const = default;
};

struct TranscriptStep {
  std::optional<ChatNextStep> nextStep{};
  std::optional<QString> description{};
  std::optional<QString> command{};
  int added = 0;
  int removed = 0;
  QStringList files{};
  QList<ChatPlanStep> plan{};
  // {"finish": true}, or the "done", "start" and "advance" the agent gave.
  std::optional<Json> planMove{};
  std::optional<QString> proposal{};
  std::optional<QString> proposalFile{};
  std::optional<QString> message{};
  QList<ChatAsk> asks{};

  bool operator==(const TranscriptStep&) const = default;

  // The step of a tool call, or absent when the call says nothing worth showing.
  static std::optional<TranscriptStep> of(const QString& tool, const Json& input);
  // The plan after the items, starting from the plan known before them.
  static std::optional<QList<ChatPlanStep>> planOf(const QList<TranscriptItem>& items,
                                                   const std::optional<QList<ChatPlanStep>>& base);
};

struct TranscriptMetrics {
  std::optional<QString> model{};
  std::optional<QString> effort{};
  std::optional<bool> fast{};  // the fast or priority service tier
  std::optional<ChatContext> context{};
  std::optional<long long> inputTokens{};
  std::optional<WallTime> timestamp{};

  bool operator==(const TranscriptMetrics&) const = default;

  // This older value updated by a newer one; a new model resets effort and tier.
  TranscriptMetrics followedBy(const TranscriptMetrics& next) const;
};

}  // namespace vexa
