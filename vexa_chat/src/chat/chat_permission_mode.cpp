#include "vexa_chat/src/chat/chat_permission_mode.h"

namespace vexa {

namespace {

struct ModeTexts {
  const char16_t* name;
  const char16_t* value;
  const char16_t* label;
  const char16_t* detail;
};

const ModeTexts& textsOf(ChatPermissionMode mode) {
  static const ModeTexts texts[] = {
      {u"auto", u"auto", u"Auto", u"Claude Code decides what needs your approval"},
      {u"manual", u"default", u"Manual", u"Asks before each change"},
      {u"acceptEdits", u"acceptEdits", u"Accept edits",
       u"Edits files without asking; asks before commands"},
      {u"plan", u"plan", u"Plan", u"Proposes a plan, may ask you; changes nothing"},
      {u"dontAsk", u"dontAsk", u"Don\u2019t ask", u"Refuses what your settings do not allow"},
      {u"bypass", u"bypassPermissions", u"Bypass permissions", u"Asks nothing"},
      {u"codexReadOnly", u"codex:read-only", u"Read only",
       u"Reads files; asks before edits and internet access"},
      {u"codexAsk", u"codex:workspace", u"Ask for approval",
       u"Edits and runs commands in the workspace; asks for internet access and other files"},
      {u"codexAutoReview", u"codex:auto-review", u"Approve for me",
       u"Asks only about actions Codex finds unsafe"},
      {u"codexFullAccess", u"codex:full-access", u"Full access",
       u"Edits any file and uses the internet without asking"},
  };
  return texts[static_cast<int>(mode)];
}

}  // namespace

QString toStored(ChatPermissionMode mode) { return QString::fromUtf16(textsOf(mode).value); }
QString label(ChatPermissionMode mode) { return QString::fromUtf16(textsOf(mode).label); }
QString detail(ChatPermissionMode mode) { return QString::fromUtf16(textsOf(mode).detail); }
QString memberName(ChatPermissionMode mode) { return QString::fromUtf16(textsOf(mode).name); }

std::optional<ChatPermissionMode> chatPermissionModeOf(const QString& value) {
  if (value == u"manual") return ChatPermissionMode::manual;
  for (ChatPermissionMode mode : kAllPermissionModes) {
    if (toStored(mode) == value) return mode;
  }
  return std::nullopt;
}

std::optional<ChatPermissionMode> chatPermissionModeNamed(const QString& name) {
  for (ChatPermissionMode mode : kAllPermissionModes) {
    if (memberName(mode) == name) return mode;
  }
  return std::nullopt;
}

AgentProvider providerOf(ChatPermissionMode mode) {
  switch (mode) {
    case ChatPermissionMode::codexReadOnly:
    case ChatPermissionMode::codexAsk:
    case ChatPermissionMode::codexAutoReview:
    case ChatPermissionMode::codexFullAccess:
      return AgentProvider::codex;
    default:
      return AgentProvider::claudeCode;
  }
}

bool canPick(ChatPermissionMode mode) {
  return mode == ChatPermissionMode::automatic || mode == ChatPermissionMode::manual ||
         mode == ChatPermissionMode::acceptEdits || mode == ChatPermissionMode::plan;
}

QList<ChatPermissionMode> pickableFor(AgentProvider provider) {
  switch (provider) {
    case AgentProvider::claudeCode:
      return {ChatPermissionMode::automatic, ChatPermissionMode::manual,
              ChatPermissionMode::acceptEdits, ChatPermissionMode::plan};
    case AgentProvider::codex:
      return {ChatPermissionMode::codexReadOnly, ChatPermissionMode::codexAsk,
              ChatPermissionMode::codexAutoReview, ChatPermissionMode::codexFullAccess};
    default:
      return {};
  }
}

}  // namespace vexa
