// Claude Code's requests for permission, answers and forms become cards; the user's answers go
// back as control responses.
#include <QUrl>

#include "vexa/core/agents/chat/claude_chat.h"

namespace vexa {

namespace {

const Json& at(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::optional<QString> textAt(const Json& object, const char* key) {
  const Json& value = at(object, key);
  if (!value.is_string()) return std::nullopt;
  return fromStd(value.get<std::string>());
}

template <typename List>
qsizetype indexOfKey(const List& list, const QString& key) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].first == key) return i;
  }
  return -1;
}

}  // namespace

void ClaudeChat::respond(const QString& requestId, Json response) {
  Json inner = Json::object();
  inner["subtype"] = "success";
  inner["request_id"] = toStd(requestId);
  inner["response"] = std::move(response);
  Json line = Json::object();
  line["type"] = "control_response";
  line["response"] = std::move(inner);
  emitLine(line);
}

void ClaudeChat::controlRequest(const Json& message) {
  const auto requestId = textAt(message, "request_id");
  const Json& request = at(message, "request");
  if (!requestId || !request.is_object()) return;
  const QString subtype = textAt(request, "subtype").value_or(QString());
  if (subtype == QLatin1String("elicitation") && elicitation(*requestId, request)) return;
  if (subtype != QLatin1String("can_use_tool")) {
    Json inner = Json::object();
    inner["subtype"] = "error";
    inner["request_id"] = toStd(*requestId);
    inner["error"] = toStd(QStringLiteral("vexa cannot answer %1.").arg(subtype));
    Json line = Json::object();
    line["type"] = "control_response";
    line["response"] = std::move(inner);
    emitLine(line);
    return;
  }

  const QString tool = textAt(request, "tool_name").value_or(QStringLiteral("a tool"));
  const Json& input = at(request, "input");
  const QString toolUseId = textAt(request, "tool_use_id").value_or(*requestId);
  Json rules = Json::array();
  QStringList directories;
  if (const Json& suggestions = at(request, "permission_suggestions"); suggestions.is_array()) {
    for (const Json& suggestion : suggestions) {
      if (!suggestion.is_object()) continue;
      const auto type = textAt(suggestion, "type");
      if (type == QLatin1String("addRules") && textAt(suggestion, "behavior") == QLatin1String("allow") &&
          at(suggestion, "rules").is_array()) {
        for (const Json& rule : at(suggestion, "rules")) rules.push_back(rule);
      } else if (type == QLatin1String("addDirectories") &&
                 textAt(suggestion, "destination") == QLatin1String("session") &&
                 at(suggestion, "directories").is_array()) {
        for (const Json& folder : at(suggestion, "directories")) {
          if (folder.is_string()) directories.append(fromStd(folder.get<std::string>()));
        }
      }
    }
  }
  OpenRequest open{directories, input, *requestId, rules, tool};

  std::optional<QString> asker;
  if (auto agent = textAt(request, "agent_id")) {
    const qsizetype index = indexOfKey(runningTasks_, *agent);
    asker = index >= 0 ? runningTasks_[index].second.description : QStringLiteral("a subagent");
  }
  QStringList detail;
  if (auto reason = clean(at(request, "decision_reason"))) detail.append(*reason);
  if (auto blocked = clean(at(request, "blocked_path"))) detail.append(QStringLiteral("Path: ") + *blocked);
  if (!directories.isEmpty()) {
    QStringList cleaned;
    for (const QString& folder : directories) {
      if (auto text = clean(Json(toStd(folder)))) cleaned.append(*text);
    }
    detail.append(QStringLiteral("Allow for this session also opens %1 for this session.")
                      .arg(cleaned.join(QStringLiteral(", "))));
  }

  if (tool == QLatin1String("AskUserQuestion")) {
    const QList<ChatAsk> asks = ChatAsk::claude(input);
    if (!asks.isEmpty()) {
      const QString id = QStringLiteral("question:") + toolUseId;
      openRequests_.append({id, open});
      add(ChatQuestion{.id = id, .asks = asks, .time = clock_.now()});
      return;
    }
  }
  const QString id = QStringLiteral("approval:") + toolUseId;
  openRequests_.append({id, open});
  if (tool == QLatin1String("ExitPlanMode")) {
    ChatApproval card{.id = id, .kind = ChatApprovalKind::plan, .time = clock_.now(),
                      .tool = QStringLiteral("ExitPlanMode")};
    if (auto plan = textAt(input, "plan")) card.detail = plan;
    add(card);
    return;
  }
  const ChatTool entry = toolEntry(toolUseId, tool, input);
  ChatApproval card{.id = id,
                    .kind = entry.kind == ChatToolKind::command      ? ChatApprovalKind::command
                            : entry.kind == ChatToolKind::fileChange ? ChatApprovalKind::fileChange
                                                                     : ChatApprovalKind::tool,
                    .time = clock_.now(),
                    .reason = clean(at(request, "description")),
                    .asker = asker ? clean(Json(toStd(*asker))) : std::nullopt,
                    .tool = tool,
                    .files = entry.files,
                    .sessionAllowed = true};
  if (entry.kind != ChatToolKind::fileChange) card.command = clean(Json(toStd(entry.title)));
  if (!detail.isEmpty()) card.detail = detail.join(QLatin1Char('\n'));
  add(card);
}

bool ClaudeChat::elicitation(const QString& requestId, const Json& request) {
  const QString server = textAt(request, "mcp_server_name").value_or(QStringLiteral("An MCP server"));
  const QString message = textAt(request, "message").value_or(QString());
  const QString id = QStringLiteral("form:") + requestId;
  const auto mode = textAt(request, "mode");
  if (mode == QLatin1String("url")) {
    const QUrl url(textAt(request, "url").value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return false;
    openForms_.append({id, OpenForm{{}, requestId}});
    add(ChatForm{.id = id, .server = server, .message = message, .time = clock_.now(),
                 .url = url.toString()});
    return true;
  }
  std::optional<QStringList> order;
  if (const Json& listed = at(request, "property_order"); listed.is_array()) {
    order = QStringList();
    for (const Json& name : listed) {
      if (name.is_string()) order->append(fromStd(name.get<std::string>()));
    }
  }
  const auto fields = ChatField::parse(at(request, "requested_schema"), order);
  if (!fields) return false;
  const ChatForm form{.id = id, .server = server, .message = message, .time = clock_.now(), .fields = *fields};
  if (mode == QLatin1String("form")) {
    if (auto decided = formAnswer(form)) {
      respond(requestId, Json{{"action", toStd(toStored(*decided))}});
      return true;
    }
  }
  openForms_.append({id, OpenForm{*fields, requestId}});
  add(form);
  return true;
}

void ClaudeChat::answer(const QString& id, ChatDecision decision, std::optional<QString> message) {
  if (decision == ChatDecision::expired) return;
  const qsizetype index = indexOfKey(openRequests_, id);
  if (index < 0) return;
  const OpenRequest open = openRequests_.takeAt(index).second;
  const auto* card = transcript_.find<ChatApproval>(id);
  if (!card) return;
  const QString reason = message.value_or(QString()).trimmed();
  Json response = Json::object();
  if (decision == ChatDecision::accept || decision == ChatDecision::acceptForSession) {
    response["behavior"] = "allow";
    response["updatedInput"] = open.input;
    if (decision == ChatDecision::acceptForSession) {
      Json rules = open.rules;
      if (rules.empty()) {
        // Without suggested rules, a session grant covers only this exact request: a bare
        // {"toolName":"Bash"} would allow every later command of the session unasked.
        Json rule = Json::object();
        rule["toolName"] = toStd(open.tool);
        if (open.tool == QLatin1String("Bash") && at(open.input, "command").is_string()) {
          rule["ruleContent"] = at(open.input, "command");
        }
        rules.push_back(std::move(rule));
      }
      Json permissions = Json::array();
      permissions.push_back(Json{{"type", "addRules"}, {"rules", rules}, {"behavior", "allow"},
                                 {"destination", "session"}});
      if (!open.directories.isEmpty()) {
        Json folders = Json::array();
        for (const QString& folder : open.directories) folders.push_back(toStd(folder));
        permissions.push_back(Json{{"type", "addDirectories"}, {"directories", folders},
                                   {"destination", "session"}});
      }
      response["updatedPermissions"] = std::move(permissions);
    }
  } else {
    response["behavior"] = "deny";
    response["message"] = toStd(!reason.isEmpty() ? reason
                                : open.tool == QLatin1String("ExitPlanMode")
                                    ? QStringLiteral("The user wants you to keep planning.")
                                    : QStringLiteral("The user declined this."));
    response["interrupt"] = false;
  }
  respond(open.requestId, std::move(response));
  const bool keepReason = decision == ChatDecision::decline && !reason.isEmpty();
  put(card->decide(decision, keepReason ? std::optional<QString>(reason) : std::nullopt));
  changed();
}

void ClaudeChat::approvePlan(const QString& id, std::optional<ChatPermissionMode> mode) {
  const qsizetype index = indexOfKey(openRequests_, id);
  if (id.startsWith(QLatin1String("approval:")) && mode &&
      (*mode == ChatPermissionMode::automatic || *mode == ChatPermissionMode::acceptEdits) &&
      index >= 0 && openRequests_[index].second.tool == QLatin1String("ExitPlanMode")) {
    planModes_.insert(id.mid(9), *mode);
  }
  answer(id, ChatDecision::accept);
}

void ClaudeChat::reply(const QString& id, const ChatAnswers& answers, std::optional<QString> note,
                       bool skip) {
  const qsizetype index = indexOfKey(openRequests_, id);
  std::optional<OpenRequest> open;
  if (index >= 0) {
    open = openRequests_.takeAt(index).second;
  } else if (cutOffQuestion_ != id) {
    return;
  }
  if (!transcript_.find<ChatQuestion>(id)) return;
  ChatAnswers cleaned;
  for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
    QStringList kept;
    for (const QString& answer : it.value()) {
      if (!answer.trimmed().isEmpty()) kept.append(answer.trimmed());
    }
    if (!kept.isEmpty()) cleaned.insert(it.key(), kept);
  }
  const QString trimmedNote = note.value_or(QString()).trimmed();
  if (!open) {
    replyLater(id, cleaned, trimmedNote.isEmpty() ? std::nullopt : std::optional(trimmedNote), skip);
    return;
  }
  Json response = Json::object();
  if (skip) {
    response["behavior"] = "deny";
    response["message"] = toStd(trimmedNote.isEmpty() ? QStringLiteral("The user did not answer.") : trimmedNote);
    response["interrupt"] = false;
  } else {
    Json input = open->input.is_object() ? open->input : Json::object();
    Json chosen = Json::object();
    for (auto it = cleaned.cbegin(); it != cleaned.cend(); ++it) {
      chosen[toStd(it.key())] = toStd(it.value().join(QStringLiteral(", ")));
    }
    input["answers"] = std::move(chosen);
    response["behavior"] = "allow";
    response["updatedInput"] = std::move(input);
  }
  respond(open->requestId, std::move(response));
  const auto* card = transcript_.find<ChatQuestion>(id);
  put(skip ? card->close(ChatReply::skipped, {}, trimmedNote.isEmpty() ? std::nullopt : std::optional(trimmedNote))
           : card->close(ChatReply::answered, cleaned));
  changed();
}

void ClaudeChat::replyLater(const QString& id, const ChatAnswers& answers,
                            const std::optional<QString>& note, bool skip) {
  if (!skip && answers.isEmpty()) return;
  cutOffQuestion_.reset();
  const auto* card = transcript_.find<ChatQuestion>(id);
  const QList<ChatAsk> asks = card->asks;
  put(skip ? card->close(ChatReply::skipped, {}, note) : card->close(ChatReply::answered, answers));
  changed();
  if (!skip) {
    [[maybe_unused]] auto sending = send(ChatQuestion::answersMessage(asks, answers));
  } else if (note) {
    [[maybe_unused]] auto sending = send(*note);
  }
}

void ClaudeChat::submit(const QString& id, ChatFormAction action, const Json& values) {
  const qsizetype index = indexOfKey(openForms_, id);
  const auto* card = transcript_.find<ChatForm>(id);
  if (index < 0 || !card) return;
  const OpenForm open = openForms_[index].second;
  const ChatField::Readings readings = ChatField::readAll(open.fields, values);
  if (action == ChatFormAction::accept && !readings.errors.isEmpty()) return;
  openForms_.removeAt(index);
  Json response = Json::object();
  response["action"] = toStd(toStored(action));
  if (action == ChatFormAction::accept && !open.fields.isEmpty()) response["content"] = readings.values;
  respond(open.requestId, std::move(response));
  put(card->close(action));
  changed();
}

void ClaudeChat::expire(const QString& id) {
  if (const qsizetype i = indexOfKey(openRequests_, id); i >= 0) openRequests_.removeAt(i);
  if (const qsizetype i = indexOfKey(openForms_, id); i >= 0) openForms_.removeAt(i);
  if (const auto* approval = transcript_.find<ChatApproval>(id); approval && !approval->decision) {
    put(approval->decide(ChatDecision::expired));
  } else if (const auto* question = transcript_.find<ChatQuestion>(id); question && !question->reply) {
    put(question->close(ChatReply::expired));
  } else if (const auto* form = transcript_.find<ChatForm>(id); form && !form->action && !form->expired) {
    put(form->close(std::nullopt, true));
  }
}

void ClaudeChat::expireOpen() {
  for (const auto& open : QList(openRequests_)) expire(open.first);
  for (const auto& open : QList(openForms_)) expire(open.first);
  expireReopened();
}

void ClaudeChat::expireReopened() {
  if (auto id = std::exchange(cutOffQuestion_, std::nullopt)) expire(*id);
}

void ClaudeChat::cancelRequest(const QString& requestId) {
  for (const auto& open : QList(openRequests_)) {
    if (open.second.requestId == requestId) expire(open.first);
  }
  for (const auto& open : QList(openForms_)) {
    if (open.second.requestId == requestId) expire(open.first);
  }
}

}  // namespace vexa
