#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/agent_chat.h"

namespace vexa {

// What a chat is doing, as agents and panels read it.
enum class ChatWorkState { idle, working, waitingForUser, finished, failed, usageLimit, stopped };

// The word written into answers for agents: "idle", "working", "waiting", "finished", "failed",
// "usage_limit", "stopped".
QString codeOf(ChatWorkState state);

// A page of a long text; offsets and lengths count UTF-16 code units.
struct ChatPage {
  std::optional<qsizetype> next{};
  QString text{};
  qsizetype total = 0;
  bool operator==(const ChatPage&) const = default;
};

// Plain values read from any chat, whatever its provider. Nothing here changes the chat.
class ChatReport {
 public:
  static constexpr qsizetype kPage = 8192;

  static ChatWorkState stateOf(const AgentChat* chat, const Clock& clock = systemClock());
  // The card that waits: an undecided approval first, else the newest open question or form.
  static std::optional<ChatEntry> openCard(const AgentChat& chat);
  static QString lastReply(const AgentChat& chat);
  static Json summary(const QString& chatId, const AgentChat* chat, AgentProvider provider, const QString& title,
                      const Clock& clock = systemClock());
  static Json describeCard(const ChatEntry& entry);
  static QStringList changedFiles(const AgentChat& chat);
  static QStringList checklist(const AgentChat& chat);
  static ChatPage page(const QString& text, qsizetype offset);
};

}  // namespace vexa
