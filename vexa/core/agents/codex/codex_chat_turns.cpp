// A Codex chat's turns: sending, the notifications that fill the transcript, and the requests
// that become cards.
#include <QPointer>

#include "vexa/core/agents/codex/codex_chat.h"

namespace vexa {

namespace {

constexpr qsizetype kMaxText = 20000;

const Json& at(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::optional<QString> textOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return fromStd(value.get<std::string>());
}

ChatToolStatus toolStatusOf(const QString& status) {
  if (status == QLatin1String("completed")) return ChatToolStatus::completed;
  if (status == QLatin1String("declined")) return ChatToolStatus::declined;
  if (status == QLatin1String("failed")) return ChatToolStatus::failed;
  return ChatToolStatus::running;
}

}  // namespace

QCoro::Task<> CodexChat::send(QString text, QList<ChatAttachment> attachments) {
  if (text.trimmed().isEmpty() && attachments.isEmpty()) co_return;
  const QString id = addUserText(text);
  if (!alive_ || running() || !sessionId_) {
    delivered(id, QStringLiteral("Codex is not ready for a message."));
    co_return;
  }
  starting_ = true;
  QPointer<CodexChat> self(this);
  const Json params = turnParams(text);
  std::exception_ptr failure;
  Json answer;
  try {
    answer = co_await peer_->request(QStringLiteral("turn/start"), params);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  starting_ = false;
  if (failure) {
    delivered(id, describeRpcError(failure));
  } else {
    auto started = textOf(at(at(answer, "turn"), "id"));
    if (started && started != lastTurn_ && !turn_) turn_ = started;
    delivered(id, std::nullopt);
  }
}

QCoro::Task<> CodexChat::steer(QString text, QList<ChatAttachment> attachments) {
  if (!turn_) {
    co_await send(std::move(text), std::move(attachments));
    co_return;
  }
  text = text.trimmed();
  if ((text.isEmpty() && attachments.isEmpty()) || !alive_) co_return;
  const QString id = addUserText(text);
  const Json params = steerParams(text, *turn_);
  QPointer<CodexChat> self(this);
  std::exception_ptr failure;
  try {
    co_await peer_->request(QStringLiteral("turn/steer"), params);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Whatever went wrong (an error answer, no answer in time, Codex gone), the message must not
  // stay "sending": it fails and can be sent again.
  if (failure) {
    delivered(id, describeRpcError(failure));
  } else {
    delivered(id, std::nullopt);
  }
}

Json CodexChat::steerParams(const QString& text, const QString& turnId) const {
  Json params = turnParams(text);
  params["expectedTurnId"] = toStd(turnId);
  return params;
}

QString CodexChat::addUserText(const QString& text) {
  const QString id = local();
  add(ChatText{id, ChatDelivery::sending, std::nullopt, false, ChatRole::user, text, clock_.now()});
  changed();
  return id;
}

void CodexChat::delivered(const QString& id, const std::optional<QString>& failure) {
  transcript_.update<ChatText>(id, [&](ChatText t) {
    if (failure) return t.copy(ChatTextChange{.delivery = ChatDelivery::failed, .failure = *failure});
    return t.copy(ChatTextChange{.delivery = ChatDelivery::sent});
  });
  changed();
}

Json CodexChat::turnParams(const QString& text) const {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = toStd(text);
  item["text_elements"] = Json::array();
  Json params = Json::object();
  params["threadId"] = toStd(sessionId_.value_or(QString()));
  params["input"] = Json::array({item});
  return params;
}

bool CodexChat::ofThisThread(const Json& params) const {
  const auto thread = textOf(at(params, "threadId"));
  return !thread || thread == sessionId_;
}

void CodexChat::notified(const RpcNotification& notification) {
  const Json& params = notification.params;
  if (!ofThisThread(params)) return;
  const QString& method = notification.method;
  if (method == QLatin1String("turn/started")) {
    auto id = textOf(at(at(params, "turn"), "id"));
    if (!id || id == lastTurn_) return;
    turn_ = id;
    turnStarted_ = true;
    if (interruptWanted_) {
      interruptWanted_ = false;
      [[maybe_unused]] auto stopping = interruptTurn(*id);
    }
    changed();
  } else if (method == QLatin1String("turn/completed")) {
    const Json& turn = at(params, "turn");
    auto id = textOf(at(turn, "id"));
    if (id && id == lastTurn_) return;
    lastTurn_ = id;
    turn_.reset();
    turnStarted_ = false;
    interruptWanted_ = false;
    expireOpen();
    if (textOf(at(turn, "status")) == QStringLiteral("failed")) {
      if (auto message = textOf(at(at(turn, "error"), "message"))) add(ChatNotice{local(), *message, true});
    }
    changed();
  } else if (method == QLatin1String("item/started") || method == QLatin1String("item/completed")) {
    const Json& item = at(params, "item");
    const auto id = textOf(at(item, "id"));
    const QString type = textOf(at(item, "type")).value_or(QString());
    if (!id) return;
    const bool completed = method == QLatin1String("item/completed");
    if (type == QLatin1String("agentMessage")) {
      if (completed || !transcript_.find(*id)) {
        put(ChatText{*id, ChatDelivery::sent, std::nullopt, false, ChatRole::assistant,
                     textOf(at(item, "text")).value_or(QString()).left(kMaxText), clock_.now(), !completed});
      }
      auto turn = textOf(at(params, "turnId"));
      if (!turn) turn = turn_;
      if (turn) turnOfReply_.insert(*id, *turn);
    } else if (type == QLatin1String("commandExecution")) {
      ChatTool tool;
      tool.id = *id;
      tool.kind = ChatToolKind::command;
      tool.title = textOf(at(item, "command")).value_or(QString());
      tool.output = textOf(at(item, "aggregatedOutput")).value_or(QString());
      tool.status = toolStatusOf(textOf(at(item, "status")).value_or(QString()));
      if (at(item, "exitCode").is_number_integer()) tool.exitCode = at(item, "exitCode").get<long long>();
      put(tool);
    } else {
      return;
    }
    changed();
  } else if (method == QLatin1String("item/agentMessage/delta") ||
             method == QLatin1String("item/commandExecution/outputDelta")) {
    const auto id = textOf(at(params, "itemId"));
    const QString delta = textOf(at(params, "delta")).value_or(QString());
    if (!id) return;
    bool known = transcript_.update<ChatText>(*id, [&](ChatText t) {
      t.text += delta;
      t.text.truncate(kMaxText);
      return t;
    }) || transcript_.update<ChatTool>(*id, [&](ChatTool t) {
      t.output += delta;
      return t;
    });
    if (!known && method == QLatin1String("item/agentMessage/delta")) {
      add(ChatText{*id, ChatDelivery::sent, std::nullopt, false, ChatRole::assistant, delta, clock_.now(), true});
      changed();
      return;
    }
    if (alive_ && !closed_) {
      changes_.streaming();
    } else {
      changed();
    }
  } else if (method == QLatin1String("error")) {
    if (auto message = textOf(at(at(params, "error"), "message"))) {
      add(ChatNotice{local(), *message, true});
      changed();
    }
  }
}

void CodexChat::requested(const RpcRequest& request) {
  const Json& params = request.params;
  if (request.method == QLatin1String("item/commandExecution/requestApproval") ||
      request.method == QLatin1String("item/fileChange/requestApproval")) {
    ChatApproval card;
    card.id = local();
    card.kind = request.method.startsWith(QLatin1String("item/command")) ? ChatApprovalKind::command
                                                                          : ChatApprovalKind::fileChange;
    card.time = clock_.now();
    card.command = textOf(at(params, "command"));
    card.cwd = textOf(at(params, "cwd"));
    card.reason = textOf(at(params, "reason"));
    const Json& available = at(params, "availableDecisions");
    card.sessionAllowed = !available.is_array() || std::find(available.begin(), available.end(),
                                                             Json("acceptForSession")) != available.end();
    openRequests_.insert(card.id, request.id);
    add(card);
    changed();
    return;
  }
  peer_->respondError(request.id, -32601, QStringLiteral("vexa does not handle %1").arg(request.method));
}

void CodexChat::answer(const QString& id, ChatDecision decision, std::optional<QString> message) {
  auto it = openRequests_.find(id);
  const ChatApproval* card = transcript_.find<ChatApproval>(id);
  if (it == openRequests_.end() || !card || card->decision) return;
  const Json requestId = *it;
  openRequests_.erase(it);
  const char* said = decision == ChatDecision::acceptForSession ? "acceptForSession"
                     : decision == ChatDecision::decline        ? "decline"
                                                                : "accept";
  peer_->respond(requestId, Json{{"decision", said}});
  put(card->decide(decision, message));
  changed();
}

}  // namespace vexa
