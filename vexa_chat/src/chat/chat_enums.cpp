#include "vexa_chat/src/chat/chat_enums.h"

namespace vexa {

QString label(ChatTaskEnd end) {
  switch (end) {
    case ChatTaskEnd::completed: return QStringLiteral("Completed");
    case ChatTaskEnd::failed: return QStringLiteral("Failed");
    case ChatTaskEnd::stopped: return QStringLiteral("Stopped");
    case ChatTaskEnd::unknown: break;
  }
  return QStringLiteral("No word");
}

ChatTaskEnd chatTaskEndOf(const std::optional<QString>& word) {
  if (!word) return ChatTaskEnd::unknown;
  const QString& w = *word;
  if (w == u"completed") return ChatTaskEnd::completed;
  if (w == u"failed" || w == u"errored" || w == u"error") return ChatTaskEnd::failed;
  if (w == u"stopped" || w == u"killed" || w == u"cancelled" || w == u"shutdown") {
    return ChatTaskEnd::stopped;
  }
  return ChatTaskEnd::unknown;
}

}  // namespace vexa
