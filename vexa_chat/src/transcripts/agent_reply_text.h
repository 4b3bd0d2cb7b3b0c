#pragma once

#include <QString>

namespace vexa {

// What of an agent's reply the reader sees.
class AgentReplyText {
 public:
  // The reply without memory citation blocks (meant for the agent, not the reader); code blocks
  // are left alone. A reply without citations is returned unchanged.
  static QString visible(const QString& text);
};

}  // namespace vexa
