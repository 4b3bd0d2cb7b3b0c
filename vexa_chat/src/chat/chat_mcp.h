#pragma once

// A chat's MCP servers described without regard to the agent: as reported, as the user edits
// them, and the short notes kept about them until their state changes.
#include <QHashFunctions>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

#include "vexa_chat/src/chat/chat_enums.h"

namespace vexa {

using Json = nlohmann::ordered_json;

enum class ChatMcpState { starting, ready, failed, needsAuth, off, later };
VEXA_CHAT_ENUM_NAMES(ChatMcpState, "starting", "ready", "failed", "needsAuth", "off", "later")

enum class ChatMcpScope { local, user, project, claudeAi, session, other };
VEXA_CHAT_ENUM_NAMES(ChatMcpScope, "local", "user", "project", "claudeAi", "session", "other")

enum class ChatMcpTransport { stdio, http, sse };
VEXA_CHAT_ENUM_NAMES(ChatMcpTransport, "stdio", "http", "sse")

// How a change takes effect: one server reconnects on its own, or the chat's next turn.
enum class ChatMcpReconnect { server, nextTurn };
VEXA_CHAT_ENUM_NAMES(ChatMcpReconnect, "server", "nextTurn")

enum class ChatMcpAction { signIn, toggle, edit };
VEXA_CHAT_ENUM_NAMES(ChatMcpAction, "signIn", "toggle", "edit")

// "ChatMcpState.ready" and the like.
QString toText(ChatMcpState value);
QString toText(ChatMcpScope value);
QString toText(ChatMcpTransport value);
QString toText(ChatMcpReconnect value);
QString toText(ChatMcpAction value);

inline size_t qHash(ChatMcpAction action, size_t seed = 0) noexcept {
  return ::qHash(static_cast<int>(action), seed);
}

struct ChatMcpServer {
  QString name;
  ChatMcpState state = ChatMcpState::starting;
  ChatMcpScope scope = ChatMcpScope::other;
  std::optional<ChatMcpTransport> transport;
  std::optional<QString> error;  // already cut by errorOf
  std::optional<long long> tools;

  bool operator==(const ChatMcpServer&) const = default;

  // The agent's error text trimmed and cut to 600 characters; absent unless non-blank text.
  static std::optional<QString> errorOf(const Json& value);
  // What a view remembers when the user hides the problem: shows again once name, state or
  // error change.
  QString problem() const;
};

size_t qHash(const ChatMcpServer& server, size_t seed = 0) noexcept;

// Names and values of variables or headers; an absent value keeps what is stored.
using ChatMcpValues = QList<std::pair<QString, std::optional<QString>>>;

// The form of one server that the user adds or changes.
struct ChatMcpConfig {
  QString name;
  ChatMcpScope scope = ChatMcpScope::local;
  ChatMcpTransport transport = ChatMcpTransport::stdio;
  QString command;
  QStringList args;
  QString url;
  ChatMcpValues env;
  ChatMcpValues headers;

  bool operator==(const ChatMcpConfig&) const = default;

  std::optional<QString> problem() const;
  static std::optional<QString> nameProblem(const QString& name);
  // Absent values take the stored value of the same name, written as text; without one the
  // name is left out. stored: a JSON object.
  static QList<std::pair<QString, QString>> merged(const ChatMcpValues& values, const Json& stored);
};

// Short notes about servers, kept until the server's state changes.
class ChatMcpNotes {
 public:
  struct Note {
    std::optional<ChatMcpState> state;
    QString words;
    bool operator==(const Note&) const = default;
  };

  void note(const QString& name, const QString& words, std::optional<ChatMcpState> state);
  // Forgets every note whose state is no longer the server's; answers whether any went.
  bool settle(const QMap<QString, ChatMcpServer>& servers);
  QMap<QString, QString> words() const;
  const QMap<QString, Note>& notes() const { return notes_; }

 private:
  QMap<QString, Note> notes_;
};

}  // namespace vexa
