#include "vexa_chat/src/chat/chat_mcp.h"

#include <QRegularExpression>
#include <QUrl>

#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {
template <typename E>
QString textOf(const char* type, E value) {
  return QLatin1String(type) + u'.' + toStored(value);
}
}  // namespace

QString toText(ChatMcpState value) { return textOf("ChatMcpState", value); }
QString toText(ChatMcpScope value) { return textOf("ChatMcpScope", value); }
QString toText(ChatMcpTransport value) { return textOf("ChatMcpTransport", value); }
QString toText(ChatMcpReconnect value) { return textOf("ChatMcpReconnect", value); }
QString toText(ChatMcpAction value) { return textOf("ChatMcpAction", value); }

std::optional<QString> ChatMcpServer::errorOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const QString text = fromStd(value.get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.size() <= 600) return text;
  return text.left(599) + QChar(0x2026);
}

QString ChatMcpServer::problem() const {
  return name + QChar(u'\0') + toStored(state) + QChar(u'\0') + error.value_or(QString());
}

size_t qHash(const ChatMcpServer& s, size_t seed) noexcept {
  return qHashMulti(seed, s.name, static_cast<int>(s.state), static_cast<int>(s.scope),
                    s.transport ? static_cast<int>(*s.transport) + 1 : 0,
                    s.error.value_or(QString()), s.error.has_value(), s.tools.value_or(-1),
                    s.tools.has_value());
}

std::optional<QString> ChatMcpConfig::nameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("Name the server.");
  if (name.size() > 64) return QStringLiteral("A name is at most 64 characters.");
  static const QRegularExpression allowed(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
  if (!allowed.match(name).hasMatch()) return QStringLiteral("Use letters, digits, - and _ only.");
  return std::nullopt;
}

std::optional<QString> ChatMcpConfig::problem() const {
  if (auto problem = nameProblem(name)) return problem;
  if (transport == ChatMcpTransport::stdio) {
    if (command.trimmed().isEmpty()) return QStringLiteral("Name the command to run.");
  } else {
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != u"https" && scheme != u"http") ||
        address.host().isEmpty()) {
      return QStringLiteral("Give the server's http:// or https:// address.");
    }
  }
  for (const auto* values : {&env, &headers}) {
    for (const auto& [key, value] : *values) {
      if (key.trimmed().isEmpty()) return QStringLiteral("Name each variable and header.");
    }
  }
  return std::nullopt;
}

QList<std::pair<QString, QString>> ChatMcpConfig::merged(const ChatMcpValues& values,
                                                         const Json& stored) {
  QList<std::pair<QString, QString>> result;
  for (const auto& [key, value] : values) {
    if (value) {
      result.append({key, *value});
      continue;
    }
    if (!stored.is_object()) continue;
    auto it = stored.find(toStd(key));
    if (it == stored.end() || it->is_null()) continue;
    result.append({key, it->is_string() ? fromStd(it->get<std::string>()) : fromStd(it->dump())});
  }
  return result;
}

void ChatMcpNotes::note(const QString& name, const QString& words,
                        std::optional<ChatMcpState> state) {
  notes_.insert(name, Note{state, words});
}

bool ChatMcpNotes::settle(const QMap<QString, ChatMcpServer>& servers) {
  bool forgot = false;
  for (auto it = notes_.begin(); it != notes_.end();) {
    auto server = servers.constFind(it.key());
    const std::optional<ChatMcpState> now =
        server == servers.constEnd() ? std::nullopt : std::optional(server->state);
    if (now != it->state) {
      it = notes_.erase(it);
      forgot = true;
    } else {
      ++it;
    }
  }
  return forgot;
}

QMap<QString, QString> ChatMcpNotes::words() const {
  QMap<QString, QString> words;
  for (auto it = notes_.cbegin(); it != notes_.cend(); ++it) words.insert(it.key(), it->words);
  return words;
}

}  // namespace vexa
