// A Codex chat's turns: sending, the notifications that fill the transcript, and the requests
// that become cards.
#include <QPointer>

#include "vexa/core/agents/codex/codex_chat.h"

namespace vexa {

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
    auto started = jsonText(jsonAt(jsonAt(answer, "turn"), "id"));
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
  const auto thread = jsonText(jsonAt(params, "threadId"));
  return !thread || thread == sessionId_;
}

void CodexChat::notified(const RpcNotification& notification) {
  const Json& params = notification.params;
  if (!ofThisThread(params)) return;
  const QString& method = notification.method;
  if (method == QLatin1String("turn/started")) {
    turnStarted(jsonAt(params, "turn"));
  } else if (method == QLatin1String("turn/completed")) {
    turnCompleted(jsonAt(params, "turn"));
  } else if (method == QLatin1String("item/started") || method == QLatin1String("item/completed")) {
    itemNotified(method, params);
  } else if (method.startsWith(QLatin1String("item/"))) {
    deltaNotified(method, params);
  } else if (method == QLatin1String("turn/plan/updated")) {
    planUpdated(params);
  } else if (method == QLatin1String("thread/tokenUsage/updated")) {
    usageUpdated(params);
  } else if (method == QLatin1String("thread/compacted")) {
    add(ChatNotice{local(), QStringLiteral("Codex compacted the conversation")});
    changed();
  } else if (method == QLatin1String("serverRequest/resolved")) {
    const Json& requestId = jsonAt(params, "requestId");
    const QStringList open = openRequests_.keys();
    for (const QString& id : open) {
      if (openRequests_.value(id) == requestId) expire(id);
    }
    changed();
  } else if (method == QLatin1String("error")) {
    errorNotified(params);
    changed();
  }
}

void CodexChat::turnStarted(const Json& turn) {
  auto id = jsonText(jsonAt(turn, "id"));
  if (!id || id == lastTurn_) return;
  turn_ = id;
  turnStarted_ = true;
  if (interruptWanted_) {
    interruptWanted_ = false;
    [[maybe_unused]] auto stopping = interruptTurn(*id);
  }
  changed();
}

void CodexChat::itemNotified(const QString& method, const Json& params) {
  const Json& item = jsonAt(params, "item");
  if (item.is_object()) {
    if (auto entry = entryOf(item, method == QLatin1String("item/completed"))) put(*entry);
    const auto id = jsonText(jsonAt(item, "id"));
    auto turn = jsonText(jsonAt(params, "turnId"));
    if (!turn) turn = turn_;
    if (jsonText(jsonAt(item, "type")) == QStringLiteral("agentMessage") && id && turn) turnOfReply_.insert(*id, *turn);
  }
  changed();
}

void CodexChat::deltaNotified(const QString& method, const Json& params) {
  const Json& itemId = jsonAt(params, "itemId");
  const QString id = jsonText(itemId).value_or(QString());
  std::function<ChatEntry()> make;
  if (method == QLatin1String("item/agentMessage/delta")) {
    make = [this, id] {
      return ChatEntry(ChatText{id, ChatDelivery::sent, std::nullopt, false, ChatRole::assistant, QString(),
                                clock_.now(), true});
    };
  } else if (method == QLatin1String("item/plan/delta")) {
    make = [this, id] {
      ChatProposal proposal;
      proposal.id = id;
      proposal.time = clock_.now();
      proposal.streaming = true;
      return ChatEntry(proposal);
    };
  } else if (method == QLatin1String("item/reasoning/summaryTextDelta") ||
             method == QLatin1String("item/reasoning/textDelta")) {
    make = [id] { return ChatEntry(ChatReasoning{id, QString()}); };
  } else if (method != QLatin1String("item/commandExecution/outputDelta")) {
    return;
  }
  if (append(itemId, jsonAt(params, "delta"), make) && alive_ && !closed_) {
    changes_.streaming();
  } else {
    changed();
  }
}

void CodexChat::planUpdated(const Json& params) {
  auto turn = jsonText(jsonAt(params, "turnId"));
  if (!turn) turn = turn_;
  ChatPlan plan;
  plan.id = QStringLiteral("plan:") + turn.value_or(QString());
  const Json& steps = jsonAt(params, "plan");
  if (steps.is_array()) {
    for (const Json& step : steps) {
      if (!step.is_object()) continue;
      const Json& text = jsonAt(step, "step");
      const QString status = jsonText(jsonAt(step, "status")).value_or(QString());
      ChatPlanStep planStep;
      planStep.text = text.is_string() ? fromStd(text.get<std::string>()) : text.is_null() ? QString() : dumpJsonText(text);
      planStep.status = status == QLatin1String("completed")    ? ChatStepStatus::completed
                        : status == QLatin1String("inProgress") ? ChatStepStatus::inProgress
                                                                 : ChatStepStatus::pending;
      plan.steps.append(planStep);
    }
  }
  plan.explanation = jsonText(jsonAt(params, "explanation"));
  put(plan);
  changed();
}

void CodexChat::usageUpdated(const Json& params) {
  const Json& usage = jsonAt(params, "tokenUsage");
  if (usage.is_object()) {
    const Json& total = jsonAt(jsonAt(usage, "last"), "totalTokens");
    const Json& window = jsonAt(usage, "modelContextWindow");
    if (total.is_number_integer() && window.is_number_integer()) {
      context_ = ChatContext{total.get<long long>(), window.get<long long>()};
    }
    hooks_->spent(jsonAt(usage, "total"));
  }
  changed();
}

void CodexChat::errorNotified(const Json& params) {
  const Json& error = jsonAt(params, "error");
  const auto message = jsonText(jsonAt(error, "message"));
  if (!error.is_object() || !message) return;
  if (jsonAt(params, "willRetry") == Json(true)) {
    if (!retry_) retry_ = local();
    ++retries_;
    put(ChatNotice{*retry_, QStringLiteral("Retrying: ") + *message});
    return;
  }
  if (!turn_ && !starting_) {
    add(ChatNotice{local(), *message, true});
    return;
  }
  turnError_ = message;
  if (!turnStarted_) {
    auto turn = jsonText(jsonAt(params, "turnId"));
    if (!turn) turn = turn_;
    Json failed{{"status", "failed"}, {"error", error}};
    failed["id"] = turn ? Json(toStd(*turn)) : Json();
    turnCompleted(failed);
  }
}

void CodexChat::turnCompleted(const Json& turn) {
  const auto id = jsonText(jsonAt(turn, "id"));
  if (id && id == lastTurn_) return;
  if (id) lastTurn_ = id;
  if (retry_) {
    put(ChatNotice{*retry_, retries_ == 1 ? QStringLiteral("Codex retried once")
                                          : QStringLiteral("Codex retried %1 times").arg(retries_)});
    retry_.reset();
    retries_ = 0;
  }
  const QString status = jsonText(jsonAt(turn, "status")).value_or(QString());
  if (status == QLatin1String("interrupted")) {
    add(ChatNotice{local(), QStringLiteral("You stopped the turn")});
  } else if (status == QLatin1String("failed")) {
    const Json& error = jsonAt(turn, "error");
    std::optional<QString> message = jsonText(jsonAt(error, "message"));
    if (!message) message = turnError_;
    if (jsonText(jsonAt(error, "codexErrorInfo")) == QStringLiteral("unauthorized")) {
      signedOut_ = QStringLiteral(
          "Codex's sign-in no longer works. Sign in again with `codex login` in a terminal, then send.");
    }
    add(ChatNotice{local(), message ? QStringLiteral("The turn failed: ") + *message : QStringLiteral("The turn failed"),
                   true});
  } else if (status == QLatin1String("completed")) {
    signedOut_.reset();
  }
  turnError_.reset();
  turnStarted_ = false;
  interruptWanted_ = false;
  turn_.reset();
  expireOpen();
  const ChatEntryList entries = transcript_.entries();
  for (const ChatEntry& entry : entries) {
    if (const auto* text = entry.as<ChatText>(); text && text->streaming) {
      transcript_.update<ChatText>(text->id, [](ChatText t) { return t.copy(ChatTextChange{.streaming = false}); });
    }
  }
  changed();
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
    card.command = jsonText(jsonAt(params, "command"));
    card.cwd = jsonText(jsonAt(params, "cwd"));
    card.reason = jsonText(jsonAt(params, "reason"));
    const Json& available = jsonAt(params, "availableDecisions");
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
