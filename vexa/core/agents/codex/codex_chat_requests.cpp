// A Codex chat's cards: the app-server's requests for approvals, answers and forms, and the
// user's answers to them.
#include <QUrl>

#include "vexa/core/agents/codex/codex_chat.h"
#include "vexa_chat/src/chat/shell_command.h"

namespace vexa {

namespace {

QString written(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  return dumpJsonText(value);
}

QString requestKey(const Json& id) { return written(id); }

// The place a permission grant names.
QString where(const Json& place) {
  const QString type = jsonText(jsonAt(place, "type")).value_or(QString());
  if (type == QLatin1String("path")) {
    if (auto path = jsonText(jsonAt(place, "path"))) return *path;
  } else if (type == QLatin1String("glob_pattern")) {
    if (auto pattern = jsonText(jsonAt(place, "pattern"))) return *pattern;
  } else if (type == QLatin1String("special")) {
    if (auto kind = jsonText(jsonAt(jsonAt(place, "value"), "kind"))) {
      if (*kind == QLatin1String("root")) return QStringLiteral("the whole disk");
      if (*kind == QLatin1String("tmpdir") || *kind == QLatin1String("slash_tmp")) {
        return QStringLiteral("temporary files");
      }
      if (*kind == QLatin1String("project_roots")) return QStringLiteral("the project");
      return *kind;
    }
  }
  return written(place);
}

}  // namespace

void CodexChat::requested(const RpcRequest& request) {
  const QString& method = request.method;
  bool taken = true;
  if (method == QLatin1String("item/commandExecution/requestApproval") ||
      method == QLatin1String("item/fileChange/requestApproval") ||
      method == QLatin1String("item/permissions/requestApproval")) {
    approvalRequested(request);
  } else if (method == QLatin1String("item/tool/requestUserInput")) {
    taken = questionRequested(request);
  } else if (method == QLatin1String("mcpServer/elicitation/request")) {
    taken = elicitationRequested(request);
  } else {
    taken = false;
  }
  if (!taken) peer_->respondError(request.id, -32601, QStringLiteral("vexa cannot answer %1.").arg(method));
}

void CodexChat::approvalRequested(const RpcRequest& request) {
  const Json& params = request.params;
  ChatApproval card;
  card.id = QStringLiteral("approval:") + requestKey(request.id);
  card.time = clock_.now();
  card.cwd = jsonText(jsonAt(params, "cwd"));
  card.reason = jsonText(jsonAt(params, "reason"));
  if (request.method == QLatin1String("item/permissions/requestApproval")) {
    card.kind = ChatApprovalKind::permissions;
    card.sessionAllowed = true;
    card.detail = permissionsOf(jsonAt(params, "permissions"));
    answers_.insert(card.id, jsonAt(params, "permissions"));
  } else {
    card.kind = request.method.startsWith(QLatin1String("item/command")) ? ChatApprovalKind::command
                                                                          : ChatApprovalKind::fileChange;
    card.command = jsonText(jsonAt(params, "command"));
    const Json& item = jsonAt(params, "itemId");
    const QString itemId = item.is_null() ? QString() : written(item);
    if (const ChatTool* asking = transcript_.find<ChatTool>(itemId)) card.files = asking->files;
    const Json& available = jsonAt(params, "availableDecisions");
    card.sessionAllowed = !available.is_array() || std::find(available.begin(), available.end(),
                                                             Json("acceptForSession")) != available.end();
    card.execpolicyAmendment = prefixRuleOf(params);
  }
  openRequests_.insert(card.id, request.id);
  add(card);
  changed();
}

std::optional<QStringList> CodexChat::prefixRuleOf(const Json& params) {
  const Json& available = jsonAt(params, "availableDecisions");
  Json candidate;
  if (available.is_array()) {
    for (const Json& decision : available) {
      const Json& rule = jsonAt(jsonAt(decision, "acceptWithExecpolicyAmendment"), "execpolicy_amendment");
      if (rule.is_array()) {
        candidate = rule;
        break;
      }
    }
  } else {
    candidate = jsonAt(params, "proposedExecpolicyAmendment");
  }
  if (!candidate.is_array() || candidate.empty()) return std::nullopt;
  QStringList words;
  for (const Json& word : candidate) {
    if (!word.is_string()) return std::nullopt;
    words.append(fromStd(word.get<std::string>()));
  }
  if (ShellCommand::runsScript(words)) return std::nullopt;
  return words;
}

QString CodexChat::permissionsOf(const Json& permissions) {
  if (!permissions.is_object()) return QString();
  QStringList lines;
  const Json& files = jsonAt(permissions, "fileSystem");
  const Json& entries = jsonAt(files, "entries");
  if (entries.is_array()) {
    for (const Json& entry : entries) {
      if (!entry.is_object()) continue;
      const Json& access = jsonAt(entry, "access");
      const QString word = access == Json("write") ? QStringLiteral("Write")
                           : access == Json("read") ? QStringLiteral("Read")
                                                    : written(access);
      lines.append(word + QStringLiteral(": ") + where(jsonAt(entry, "path")));
    }
  }
  for (const auto& [key, word] : {std::pair{"write", "Write: "}, std::pair{"read", "Read: "}}) {
    const Json& list = jsonAt(files, key);
    if (!list.is_array()) continue;
    for (const Json& item : list) lines.append(QLatin1String(word) + written(item));
  }
  const Json& network = jsonAt(permissions, "network");
  if (network.is_object() && jsonAt(network, "enabled") == Json(true)) lines.append(QStringLiteral("Network access"));
  return lines.join(QLatin1Char('\n'));
}

bool CodexChat::questionRequested(const RpcRequest& request) {
  const QList<ChatAsk> asks = ChatAsk::codex(request.params);
  if (asks.isEmpty()) return false;
  ChatQuestion card;
  card.id = QStringLiteral("question:") + requestKey(request.id);
  card.asks = asks;
  card.time = clock_.now();
  openRequests_.insert(card.id, request.id);
  add(card);
  changed();
  return true;
}

bool CodexChat::elicitationRequested(const RpcRequest& request) {
  const Json& params = request.params;
  ChatForm card;
  card.id = QStringLiteral("form:") + requestKey(request.id);
  const Json& server = jsonAt(params, "serverName");
  card.server = server.is_null() ? QStringLiteral("An MCP server") : written(server);
  const Json& message = jsonAt(params, "message");
  card.message = message.is_null() ? QString() : written(message);
  card.time = clock_.now();
  const QString mode = jsonText(jsonAt(params, "mode")).value_or(QString());
  if (mode == QLatin1String("url")) {
    const QUrl url(jsonText(jsonAt(params, "url")).value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    card.url = url.toString();
  } else if (mode == QLatin1String("form")) {
    auto fields = ChatField::parse(jsonAt(params, "requestedSchema"));
    if (!fields) return false;
    card.fields = *fields;
  } else {
    return false;
  }
  if (const auto automatic = formAnswer(card);
      automatic == ChatFormAction::accept || automatic == ChatFormAction::decline) {
    peer_->respond(request.id, Json{{"action", automatic == ChatFormAction::accept ? "accept" : "decline"}});
    return true;
  }
  openRequests_.insert(card.id, request.id);
  formFields_.insert(card.id, card.fields);
  add(card);
  changed();
  return true;
}

void CodexChat::answer(const QString& id, ChatDecision decision, std::optional<QString> message) {
  if (decision == ChatDecision::expired) return;
  const auto request = openRequests_.take(id);
  const ChatApproval* card = transcript_.find<ChatApproval>(id);
  if (request.is_null() || !card || card->decision) return;
  if (card->kind == ChatApprovalKind::permissions) {
    const Json kept = answers_.take(id);
    Json result = Json::object();
    result["permissions"] = decision == ChatDecision::decline || kept.is_null() ? Json::object() : kept;
    result["scope"] = decision == ChatDecision::acceptForSession ? "session" : "turn";
    peer_->respond(request, result);
  } else {
    Json said;
    if (decision == ChatDecision::acceptForSession) {
      said = "acceptForSession";
    } else if (decision == ChatDecision::decline) {
      said = "decline";
    } else if (decision == ChatDecision::acceptAlways && card->execpolicyAmendment) {
      Json rule = Json::array();
      for (const QString& word : *card->execpolicyAmendment) rule.push_back(toStd(word));
      said = Json{{"acceptWithExecpolicyAmendment", {{"execpolicy_amendment", rule}}}};
    } else {
      said = "accept";
    }
    peer_->respond(request, Json{{"decision", said}});
  }
  put(card->decide(decision, message));
  changed();
}

void CodexChat::reply(const QString& id, const ChatAnswers& answers, std::optional<QString>, bool skip) {
  const auto request = openRequests_.take(id);
  const ChatQuestion* card = transcript_.find<ChatQuestion>(id);
  if (!card || request.is_null()) return;
  ChatAnswers kept;
  if (!skip) {
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
      QStringList texts;
      for (const QString& text : it.value()) {
        if (!text.trimmed().isEmpty()) texts.append(text.trimmed());
      }
      if (!texts.isEmpty()) kept.insert(it.key(), texts);
    }
  }
  Json result = Json::object();
  for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
    Json texts = Json::array();
    for (const QString& text : it.value()) texts.push_back(toStd(text));
    result[toStd(it.key())] = Json{{"answers", texts}};
  }
  peer_->respond(request, Json{{"answers", result}});
  put(card->close(skip ? ChatReply::skipped : ChatReply::answered, kept));
  changed();
}

void CodexChat::submit(const QString& id, ChatFormAction action, const Json& values) {
  const ChatForm* card = transcript_.find<ChatForm>(id);
  if (!card || !formFields_.contains(id) || !openRequests_.contains(id) || card->action || card->expired) return;
  const QList<ChatField> fields = formFields_.value(id);
  const ChatField::Readings readings = ChatField::readAll(fields, values.is_object() ? values : Json::object());
  if (action == ChatFormAction::accept && !readings.errors.isEmpty()) return;
  const Json request = openRequests_.take(id);
  formFields_.remove(id);
  Json result{{"action", action == ChatFormAction::accept    ? "accept"
                         : action == ChatFormAction::decline ? "decline"
                                                             : "cancel"}};
  if (action == ChatFormAction::accept && !fields.isEmpty()) result["content"] = readings.values;
  peer_->respond(request, result);
  put(card->close(action));
  changed();
}

}  // namespace vexa
