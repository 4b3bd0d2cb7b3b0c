#pragma once

#include <QString>
#include <optional>

namespace vexa {

// Messages that reach a chat from elsewhere (another chat, an orchestrator, a guest, a loop, a
// flow, a watch) start with a header line "[vexa · <sender>]" naming the sender, so that both the
// agent and the views can tell who speaks.
class ChatRelay {
 public:
  // header + "\n" + body
  static QString compose(const QString& header, const QString& body);

  static QString orchestrator(const QString& name);
  static QString chat(const QString& name);
  static QString outside(const QString& name);
  static QString guest(const QString& name);
  static QString loop(const QString& name, long long round);
  static QString watch(const QString& name);
  static QString flow(const QString& name, const QString& step, long long round);

  // The sender words of the message's header line, or absent when it has none.
  static std::optional<QString> senderOf(const QString& message);
  // The message without its header line; a message without one is returned unchanged.
  static QString bodyOf(const QString& message);

  // A name as headers carry it: one line, no brackets or typographic quotes, at most 80
  // characters, "chat" when nothing is left.
  static QString cleanName(const QString& name);
};

}  // namespace vexa
