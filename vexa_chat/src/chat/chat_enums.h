#pragma once

// The closed sets of values that chat entries and records use. Each is stored and carried by its
// member name (toStored / fromStored).
#include <QString>
#include <array>
#include <optional>

namespace vexa {

// The member names of a chat enumeration, in declaration order.
template <typename E>
struct ChatEnumNames;

template <typename E>
concept ChatEnum = requires { ChatEnumNames<E>::names; };

template <ChatEnum E>
QString toStored(E value) {
  return QString::fromLatin1(ChatEnumNames<E>::names[static_cast<size_t>(value)]);
}

template <ChatEnum E>
std::optional<E> fromStored(const QString& name) {
  const auto& names = ChatEnumNames<E>::names;
  for (size_t i = 0; i < names.size(); ++i) {
    if (name == QLatin1String(names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Every member in declaration order.
template <ChatEnum E>
constexpr auto allOf() {
  std::array<E, ChatEnumNames<E>::names.size()> all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<E>(i);
  return all;
}

#define VEXA_CHAT_ENUM_NAMES(Name, ...)                      \
  template <>                                                \
  struct ChatEnumNames<Name> {                               \
    static constexpr std::array names{__VA_ARGS__};          \
  };

enum class ChatRole { user, assistant };
VEXA_CHAT_ENUM_NAMES(ChatRole, "user", "assistant")

enum class ChatDelivery { sent, sending, failed };
VEXA_CHAT_ENUM_NAMES(ChatDelivery, "sent", "sending", "failed")

enum class ChatToolKind { command, fileChange, tool };
VEXA_CHAT_ENUM_NAMES(ChatToolKind, "command", "fileChange", "tool")

enum class ChatToolStatus { running, completed, failed, declined };
VEXA_CHAT_ENUM_NAMES(ChatToolStatus, "running", "completed", "failed", "declined")

enum class ChatStepStatus { pending, inProgress, completed };
VEXA_CHAT_ENUM_NAMES(ChatStepStatus, "pending", "inProgress", "completed")

enum class ChatApprovalKind { command, fileChange, tool, plan, permissions };
VEXA_CHAT_ENUM_NAMES(ChatApprovalKind, "command", "fileChange", "tool", "plan", "permissions")

enum class ChatDecision { accept, acceptForSession, acceptAlways, decline, expired };
VEXA_CHAT_ENUM_NAMES(ChatDecision, "accept", "acceptForSession", "acceptAlways", "decline",
                     "expired")

enum class ChatReply { answered, skipped, expired };
VEXA_CHAT_ENUM_NAMES(ChatReply, "answered", "skipped", "expired")

enum class ChatFormAction { accept, decline, cancel };
VEXA_CHAT_ENUM_NAMES(ChatFormAction, "accept", "decline", "cancel")

enum class ChatProposalOutcome { approved, declined };
VEXA_CHAT_ENUM_NAMES(ChatProposalOutcome, "approved", "declined")

enum class ChatTaskKind { shell, agent };
VEXA_CHAT_ENUM_NAMES(ChatTaskKind, "shell", "agent")

enum class ChatTaskEnd { completed, failed, stopped, unknown };
VEXA_CHAT_ENUM_NAMES(ChatTaskEnd, "completed", "failed", "stopped", "unknown")
// "Completed", "Failed", "Stopped", "No word".
QString label(ChatTaskEnd end);
// The end an agent's word names: exact and case-sensitive; unknown words give unknown.
ChatTaskEnd chatTaskEndOf(const std::optional<QString>& word);

enum class ChatFieldKind { text, number, integer, toggle, choice, choices };
VEXA_CHAT_ENUM_NAMES(ChatFieldKind, "text", "number", "integer", "toggle", "choice", "choices")

}  // namespace vexa
