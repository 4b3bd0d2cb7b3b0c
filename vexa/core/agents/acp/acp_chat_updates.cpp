// An ACP chat's receiving half: the agent's session updates as entries, its permission requests
// as cards, and what it sends that cannot be shown refused or noticed once.
#include "vexa/core/agents/acp/acp_chat.h"
#include "vexa/core/agents/codex/codex_chat.h"

namespace vexa {

namespace {

QString written(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  return dumpJsonText(value);
}

Json selected(const QString& optionId) {
  return Json{{"outcome", {{"outcome", "selected"}, {"optionId", toStd(optionId)}}}};
}

Json cancelled() { return Json{{"outcome", {{"outcome", "cancelled"}}}}; }

QStringList linesOf(const QString& text) {
  if (text.isEmpty()) return {};
  return text.split(QLatin1Char('\n'));
}

}  // namespace

QString AcpChat::diffOf(const QString& before, const QString& after) {
  const QStringList old = linesOf(before);
  const QStringList now = linesOf(after);
  qsizetype start = 0;
  while (start < old.size() && start < now.size() && old[start] == now[start]) ++start;
  qsizetype end = 0;
  while (end < old.size() - start && end < now.size() - start &&
         old[old.size() - 1 - end] == now[now.size() - 1 - end]) {
    ++end;
  }
  QStringList lines;
  for (qsizetype i = start; i < old.size() - end; ++i) lines.append(QLatin1Char('-') + old[i]);
  for (qsizetype i = start; i < now.size() - end; ++i) lines.append(QLatin1Char('+') + now[i]);
  return lines.join(QLatin1Char('\n'));
}

std::optional<QString> AcpChat::textOf(const Json& block) {
  const QString type = jsonText(jsonAt(block, "type")).value_or(QString());
  if (type == QLatin1String("text")) return jsonText(jsonAt(block, "text"));
  if (type == QLatin1String("resource_link")) {
    const auto uri = jsonText(jsonAt(block, "uri"));
    if (!uri) return std::nullopt;
    return QLatin1Char('[') + jsonText(jsonAt(block, "name")).value_or(*uri) + QStringLiteral("](") + *uri +
           QLatin1Char(')');
  }
  if (type == QLatin1String("resource")) return jsonText(jsonAt(jsonAt(block, "resource"), "text"));
  return std::nullopt;
}

void AcpChat::say(const QString& key, const QString& text) {
  if (said_.contains(key)) return;
  said_.insert(key);
  add(ChatNotice{local(), text});
}

void AcpChat::cannotShow(const Json& block) {
  const QString type = block.is_object() ? written(jsonAt(block, "type")) : QStringLiteral("content");
  say(QStringLiteral("content:") + type,
      agent_.label + QStringLiteral(" sent ") +
          (type == QLatin1String("image") ? QStringLiteral("an image") : QStringLiteral("content (") + type + ')') +
          QStringLiteral(", which vexa cannot show."));
}

QString AcpChat::planId() const { return QStringLiteral("plan:") + turn_.value_or(QStringLiteral("idle")); }

bool AcpChat::delivered(const QString& turn) {
  heard_ = true;
  const ChatText* entry = transcript_.find<ChatText>(turn);
  if (!entry || entry->delivery != ChatDelivery::sending) return false;
  put(entry->copy(ChatTextChange{.delivery = ChatDelivery::sent}));
  return true;
}

void AcpChat::notified(const RpcNotification& notification) {
  if (notification.method != QLatin1String("session/update")) {
    say(notification.method,
        agent_.label + QStringLiteral(" sent ") + notification.method + QStringLiteral(", which vexa cannot show."));
    changed();
    return;
  }
  const Json& params = notification.params;
  const Json& update = jsonAt(params, "update");
  if (jsonText(jsonAt(params, "sessionId")) != sessionId_ || !update.is_object()) return;
  const bool deliveredNow = turn_ && delivered(*turn_);
  if (updated(update, deliveredNow) && alive_ && !closed_) {
    changes_.streaming();
  } else {
    changed();
  }
}

bool AcpChat::updated(const Json& update, bool deliveredNow) {
  const QString kind = jsonText(jsonAt(update, "sessionUpdate")).value_or(QString());
  if (kind == QLatin1String("agent_message_chunk")) {
    const Json& content = jsonAt(update, "content");
    const auto chunk = textOf(content);
    if (!chunk) {
      cannotShow(content);
      return false;
    }
    const auto message = jsonText(jsonAt(update, "messageId"));
    bool started = false;
    if (!textId_ || (message && message != messageId_)) {
      textId_ = local();
      messageId_ = message;
      add(ChatText{*textId_, ChatDelivery::sent, std::nullopt, false, ChatRole::assistant, QString(), clock_.now()});
      started = true;
    }
    const bool streaming = running();
    bool same = false;
    transcript_.update<ChatText>(*textId_, [&](ChatText t) {
      same = t.streaming == streaming;
      t.text += *chunk;
      t.streaming = streaming;
      return t;
    });
    return !started && same && !deliveredNow;
  }
  if (kind == QLatin1String("agent_thought_chunk")) {
    const auto chunk = textOf(jsonAt(update, "content"));
    if (!chunk) return false;
    bool started = false;
    if (!thoughtId_) {
      thoughtId_ = local();
      add(ChatReasoning{*thoughtId_, QString()});
      started = true;
    }
    transcript_.update<ChatReasoning>(*thoughtId_, [&](ChatReasoning r) {
      r.text += *chunk;
      return r;
    });
    return !started && !deliveredNow;
  }
  if (kind == QLatin1String("tool_call") || kind == QLatin1String("tool_call_update")) {
    if (const auto id = jsonText(jsonAt(update, "toolCallId"))) {
      put(tool(*id, update));
      thoughtId_.reset();
      messageId_.reset();
      textId_.reset();
    }
  } else if (kind == QLatin1String("plan")) {
    ChatPlan plan;
    plan.id = planId();
    const Json& entries = jsonAt(update, "entries");
    if (entries.is_array()) {
      for (const Json& entry : entries) {
        if (!entry.is_object()) continue;
        const Json& content = jsonAt(entry, "content");
        const QString status = jsonText(jsonAt(entry, "status")).value_or(QString());
        ChatPlanStep step;
        step.text = content.is_null() ? QString() : written(content);
        step.status = status == QLatin1String("completed")     ? ChatStepStatus::completed
                      : status == QLatin1String("in_progress") ? ChatStepStatus::inProgress
                                                               : ChatStepStatus::pending;
        plan.steps.append(step);
      }
    }
    put(plan);
  } else if (kind == QLatin1String("available_commands_update")) {
    QList<ChatCommand> commands;
    const Json& available = jsonAt(update, "availableCommands");
    if (available.is_array()) {
      for (const Json& command : available) {
        const auto name = jsonText(jsonAt(command, "name"));
        if (!name) continue;
        commands.append({*name, jsonText(jsonAt(command, "description")).value_or(QString()), jsonText(jsonAt(jsonAt(command, "input"), "hint")),
                         QStringLiteral("/")});
      }
    }
    commands_ = commands;
  } else if (kind == QLatin1String("current_mode_update")) {
    if (const auto mode = jsonText(jsonAt(update, "currentModeId"))) {
      add(ChatNotice{local(), agent_.label + QStringLiteral(" is now in its ") + modes_.value(*mode, *mode) +
                                  QStringLiteral(" mode.")});
    }
  } else if (kind != QLatin1String("user_message_chunk")) {
    say(QStringLiteral("update:") + kind,
        agent_.label + QStringLiteral(" sent an update vexa cannot show (") + kind + QStringLiteral(")."));
  }
  return false;
}

ChatTool AcpChat::tool(const QString& toolCallId, const Json& update) const {
  const QString id = QStringLiteral("tool:") + toolCallId;
  const ChatTool* before = transcript_.find<ChatTool>(id);
  ChatTool tool;
  tool.id = id;
  const Json& kind = jsonAt(update, "kind");
  const auto kindText = jsonText(kind);
  if (kind.is_null()) {
    tool.kind = before ? before->kind : ChatToolKind::tool;
  } else if (kindText == QStringLiteral("execute")) {
    tool.kind = ChatToolKind::command;
  } else if (kindText == QStringLiteral("edit") || kindText == QStringLiteral("delete") ||
             kindText == QStringLiteral("move")) {
    tool.kind = ChatToolKind::fileChange;
  } else {
    tool.kind = ChatToolKind::tool;
  }
  const Json& content = jsonAt(update, "content");
  if (content.is_array()) {
    QStringList texts;
    for (const Json& item : content) {
      if (!item.is_object()) continue;
      const QString type = jsonText(jsonAt(item, "type")).value_or(QString());
      if (type == QLatin1String("content")) {
        if (auto text = textOf(jsonAt(item, "content"))) texts.append(*text);
      } else if (type == QLatin1String("diff")) {
        const auto path = jsonText(jsonAt(item, "path"));
        if (!path) continue;
        const Json& oldText = jsonAt(item, "oldText");
        const Json& newText = jsonAt(item, "newText");
        const QString before = oldText.is_null() ? QString() : written(oldText);
        const QString after = newText.is_null() ? QString() : written(newText);
        tool.files.append(ChatFileChange{*path, oldText.is_null() ? QStringLiteral("add") : QStringLiteral("update"),
                                         CodexChat::cutOutput(diffOf(before, after))});
      }
    }
    tool.output = CodexChat::cutOutput(texts.join(QLatin1Char('\n')));
  } else if (before) {
    tool.output = before->output;
    tool.files = before->files;
  }
  const QString status = jsonText(jsonAt(update, "status")).value_or(QString());
  if (status == QLatin1String("pending") || status == QLatin1String("in_progress")) {
    tool.status = ChatToolStatus::running;
  } else if (status == QLatin1String("completed")) {
    tool.status = ChatToolStatus::completed;
  } else if (status == QLatin1String("failed")) {
    tool.status = ChatToolStatus::failed;
  } else {
    tool.status = before ? before->status : ChatToolStatus::running;
  }
  std::optional<QString> command;
  const Json& raw = jsonAt(update, "rawInput");
  if (raw.is_object()) {
    const Json& given = jsonAt(raw, "command");
    if (given.is_string()) {
      command = fromStd(given.get<std::string>());
    } else if (given.is_array()) {
      QStringList words;
      for (const Json& word : given) words.append(written(word));
      command = words.join(QLatin1Char(' '));
    }
  }
  const auto title = jsonText(jsonAt(update, "title"));
  if (tool.kind == ChatToolKind::command && command) {
    tool.title = *command;
  } else {
    tool.title = title.value_or(before ? before->title : QStringLiteral("Tool"));
  }
  tool.name = jsonText(jsonAt(update, "name"));
  if (!tool.name) tool.name = before ? before->name : std::nullopt;
  if (!tool.name) tool.name = kindText;
  tool.description = tool.kind == ChatToolKind::command && title ? title : (before ? before->description : std::nullopt);
  return tool;
}

void AcpChat::requested(const RpcRequest& request) {
  const Json& params = request.params;
  if (request.method != QLatin1String("session/request_permission") || !alive_ ||
      jsonText(jsonAt(params, "sessionId")) != sessionId_) {
    refuse(request);
    return;
  }
  if (turn_) delivered(*turn_);
  const Json& given = jsonAt(params, "toolCall");
  const Json call = given.is_object() ? given : Json::object();
  const auto agentId = jsonText(jsonAt(call, "toolCallId"));
  const ChatTool asked = tool(agentId.value_or(local()), call);
  if (agentId) put(asked);
  ChatApproval card;
  card.id = local();
  card.kind = asked.kind == ChatToolKind::command      ? ChatApprovalKind::command
              : asked.kind == ChatToolKind::fileChange ? ChatApprovalKind::fileChange
                                                        : ChatApprovalKind::tool;
  card.time = clock_.now();
  if (asked.kind == ChatToolKind::command) {
    card.command = asked.title;
    card.reason = asked.description;
  }
  card.cwd = cwd_;
  if (asked.kind == ChatToolKind::tool) card.tool = asked.title;
  card.files = asked.files;
  QList<Option> options;
  const Json& offered = jsonAt(params, "options");
  if (offered.is_array()) {
    for (const Json& option : offered) {
      auto id = jsonText(jsonAt(option, "optionId"));
      auto kind = jsonText(jsonAt(option, "kind"));
      if (id && kind) options.append({*id, *kind});
    }
  }
  requests_.append({card.id, request.id});
  optionsOf_.insert(card.id, options);
  add(card);
  changed();
}

void AcpChat::refuse(const RpcRequest& request) {
  peer_->respondError(request.id, -32601, QStringLiteral("vexa does not serve %1.").arg(request.method));
  say(QStringLiteral("request:") + request.method,
      agent_.label + QStringLiteral(" asked vexa for ") + request.method +
          QStringLiteral(", which vexa does not serve; it was refused."));
  changed();
}

void AcpChat::answer(const QString& id, ChatDecision decision, std::optional<QString> message) {
  if (decision == ChatDecision::expired) return;
  auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.first == id; });
  const ChatApproval* card = transcript_.find<ChatApproval>(id);
  if (it == requests_.end() || !card || card->decision) return;
  const bool allow = decision != ChatDecision::decline;
  const QList<Option> options = optionsOf_.value(id);
  const QString wanted = allow ? QStringLiteral("allow_once") : QStringLiteral("reject_once");
  const auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.kind == wanted; });
  if (allow && option == options.end()) {
    say(QStringLiteral("once:") + id,
        agent_.label + QStringLiteral(" offers no one-time allow for this request, and vexa does not pick an option "
                                      "the agent keeps. Decline it, or allow it in ") +
            agent_.label + QStringLiteral(" itself."));
    changed();
    return;
  }
  const Json requestId = it->second;
  requests_.erase(it);
  optionsOf_.remove(id);
  peer_->respond(requestId, option == options.end() ? cancelled() : selected(option->id));
  put(card->decide(allow ? ChatDecision::accept : ChatDecision::decline, message));
  changed();
}

void AcpChat::cancelOpen() {
  const auto open = requests_;
  for (const auto& [cardId, requestId] : open) {
    if (alive_) peer_->respond(requestId, cancelled());
    expire(cardId);
  }
}

void AcpChat::expire(const QString& id) {
  requests_.removeIf([&](const auto& r) { return r.first == id; });
  optionsOf_.remove(id);
  if (const ChatApproval* card = transcript_.find<ChatApproval>(id); card && !card->decision) {
    put(card->decide(ChatDecision::expired));
  }
}

void AcpChat::expireOpen() {
  const auto open = requests_;
  for (const auto& request : open) expire(request.first);
}

}  // namespace vexa
