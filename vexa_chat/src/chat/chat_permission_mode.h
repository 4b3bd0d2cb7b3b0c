#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "vexa_chat/src/activity/agent_session_identity.h"

namespace vexa {

// What a chat's agent may do without asking. `automatic` is the member named "auto" (a C++
// keyword); every other member is named as the protocol names it.
enum class ChatPermissionMode {
  automatic,
  manual,
  acceptEdits,
  plan,
  dontAsk,
  bypass,
  codexReadOnly,
  codexAsk,
  codexAutoReview,
  codexFullAccess,
};

inline constexpr ChatPermissionMode kAllPermissionModes[] = {
    ChatPermissionMode::automatic,     ChatPermissionMode::manual,
    ChatPermissionMode::acceptEdits,   ChatPermissionMode::plan,
    ChatPermissionMode::dontAsk,       ChatPermissionMode::bypass,
    ChatPermissionMode::codexReadOnly, ChatPermissionMode::codexAsk,
    ChatPermissionMode::codexAutoReview, ChatPermissionMode::codexFullAccess,
};

// The word stored in preferences and templates and sent to the agent ("default" for manual).
QString toStored(ChatPermissionMode mode);
// "manual" or a member's stored word, exactly; anything else is absent.
std::optional<ChatPermissionMode> chatPermissionModeOf(const QString& value);
QString label(ChatPermissionMode mode);
QString detail(ChatPermissionMode mode);
AgentProvider providerOf(ChatPermissionMode mode);
// Offered in pickers: auto, manual, accept edits and plan only.
bool canPick(ChatPermissionMode mode);
QList<ChatPermissionMode> pickableFor(AgentProvider provider);

// The member name the remote chat protocol carries ("auto", "codexFullAccess").
QString memberName(ChatPermissionMode mode);
std::optional<ChatPermissionMode> chatPermissionModeNamed(const QString& name);

}  // namespace vexa
