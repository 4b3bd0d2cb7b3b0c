// A Codex chat's turns: sending, the notifications that fill the transcript, and the requests
// that become cards.
#include <QPointer>
#include <QRegularExpression>

#include "vexa/core/agents/chat/chat_queue.h"
#include "vexa/core/agents/codex/codex_chat.h"

namespace vexa {

namespace {

const QString& noAnswerInTime() {
  static const QString text = QStringLiteral("No answer from the agent in time; it may have taken the message.");
  return text;
}

bool isTimeout(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RpcTimeout&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool isRpcError(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RpcError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QCoro::Task<> CodexChat::send(QString text, QList<ChatAttachment> attachments) {
  text = text.trimmed();
  if ((text.isEmpty() && attachments.isEmpty()) || !alive_) co_return;
  const bool queued = turn_.has_value() || starting_;
  const QString id = addUserText(text, attachments, queued);
  if (queued) {
    queue_.append(id);
    changed();
    co_return;
  }
  co_await startTurn(id);
}

QString CodexChat::addUserText(const QString& text, const QList<ChatAttachment>& attachments, bool queued) {
  const QString id = local();
  ChatText message{id, ChatDelivery::sent, std::nullopt, false, ChatRole::user, text, clock_.now()};
  message.queued = queued;
  message.attachments = attachments;
  add(message);
  return id;
}

void CodexChat::delivered(const QString& id, ChatDelivery delivery, const std::optional<QString>& failure) {
  transcript_.update<ChatText>(id, [&](ChatText t) {
    if (failure) return t.copy(ChatTextChange{.delivery = delivery, .failure = *failure});
    return t.copy(ChatTextChange{.delivery = delivery});
  });
}

Json CodexChat::input(const ChatText& message) const {
  Json text = Json::object();
  text["type"] = "text";
  text["text"] = toStd(ChatAttachment::message(message.text, message.attachments));
  text["text_elements"] = Json::array();
  Json items = Json::array({text});
  for (const ChatImage& image : ChatAttachment::imagesOf(message.attachments)) {
    items.push_back(Json{{"type", "image"}, {"url", "data:image/png;base64," + image.png.toBase64().toStdString()}});
  }
  return items;
}

Json CodexChat::turnParams(const ChatText& message, const std::optional<QStringList>& folders) const {
  Json params = Json::object();
  params["threadId"] = toStd(sessionId_.value_or(QString()));
  params["input"] = input(message);
  if (folders) {
    Json roots = Json::array({toStd(cwd_)});
    for (const QString& folder : *folders) roots.push_back(toStd(folder));
    params["runtimeWorkspaceRoots"] = roots;
  }
  return params;
}

QCoro::Task<> CodexChat::startTurn(QString id) {
  const ChatText* entry = transcript_.find<ChatText>(id);
  if (!entry) co_return;
  const ChatText message = *entry;
  starting_ = true;
  turnStarted_ = false;
  interruptWanted_ = false;
  delivered(id, ChatDelivery::sending);
  changed();
  const std::optional<QStringList> folders = wantedFolders_;
  const QString command = message.attachments.isEmpty() ? message.text : QString();
  const Json thread{{"threadId", toStd(sessionId_.value_or(QString()))}};
  QString method;
  Json params;
  if (command == QLatin1String("/compact")) {
    method = QStringLiteral("thread/compact/start");
    params = thread;
  } else if (command == QLatin1String("/review")) {
    method = QStringLiteral("review/start");
    params = thread;
    params["target"] = Json{{"type", "uncommittedChanges"}};
  } else {
    method = QStringLiteral("turn/start");
    params = turnParams(message, folders);
  }
  const bool slash = method != QLatin1String("turn/start");
  QPointer<CodexChat> self(this);
  std::exception_ptr failure;
  Json answer;
  try {
    answer = co_await peer_->request(method, params);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    turnStartFailed(id, failure, slash ? std::nullopt : folders);
  } else {
    turnStartAnswered(id, answer, slash ? std::nullopt : folders);
  }
  starting_ = false;
  changed();
}

void CodexChat::turnStartAnswered(const QString& id, const Json& answer, const std::optional<QStringList>& folders) {
  auto started = jsonText(jsonAt(jsonAt(answer, "turn"), "id"));
  if (started && started != lastTurn_ && !turn_) turn_ = started;
  delivered(id, ChatDelivery::sent);
  if (folders) {
    folders_ = *folders;
    if (wantedFolders_ == folders) wantedFolders_.reset();
  }
}

void CodexChat::turnStartFailed(const QString& id, const std::exception_ptr& failure,
                                const std::optional<QStringList>& folders) {
  if (isTimeout(failure)) {
    delivered(id, ChatDelivery::failed, noAnswerInTime());
    return;
  }
  const QString text = describeRpcError(failure);
  delivered(id, ChatDelivery::failed, text);
  static const QRegularExpression roots(QStringLiteral("runtime_?workspace_?roots"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (folders && wantedFolders_ == folders && roots.match(text).hasMatch()) {
    wantedFolders_.reset();
    QStringList refused;
    for (const QString& folder : *folders) {
      if (!folders_.contains(folder)) refused.append(folder);
    }
    add(ChatNotice{local(),
                   QStringLiteral("Codex did not take ") + refused.join(QStringLiteral(", ")) +
                       QStringLiteral(", so the chat keeps the folders it had."),
                   true});
  }
}

QCoro::Task<> CodexChat::steer(QString text, QList<ChatAttachment> attachments) {
  if (!turn_) {
    co_await send(std::move(text), std::move(attachments));
    co_return;
  }
  text = text.trimmed();
  if ((text.isEmpty() && attachments.isEmpty()) || !alive_) co_return;
  const QString id = addUserText(text, attachments, false);
  co_await steerInto(id, *turn_);
}

QCoro::Task<> CodexChat::steerInto(QString id, QString turnId) {
  const ChatText* entry = transcript_.find<ChatText>(id);
  if (!entry) co_return;
  Json params = Json::object();
  params["threadId"] = toStd(sessionId_.value_or(QString()));
  params["input"] = input(*entry);
  params["expectedTurnId"] = toStd(turnId);
  delivered(id, ChatDelivery::sending);
  changed();
  QPointer<CodexChat> self(this);
  std::exception_ptr failure;
  try {
    co_await peer_->request(QStringLiteral("turn/steer"), params);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    delivered(id, ChatDelivery::sent);
    changed();
  } else if (isRpcError(failure)) {
    steerRefused(id);
  } else {
    // No answer in time or Codex gone: the message must not stay "sending"; it fails and can be
    // sent again.
    delivered(id, ChatDelivery::failed, isTimeout(failure) ? noAnswerInTime() : describeRpcError(failure));
    changed();
  }
}

void CodexChat::steerRefused(const QString& id) {
  if (!alive_ || !transcript_.find<ChatText>(id)) return;
  if (turn_ || starting_) {
    moveToEnd(id, ChatTextChange{.delivery = ChatDelivery::sent, .queued = true});
    queue_.append(id);
    changed();
    return;
  }
  moveToEnd(id, ChatTextChange{.delivery = ChatDelivery::sent, .queued = false});
  [[maybe_unused]] auto starting = startTurn(id);
}

void CodexChat::moveToEnd(const QString& id, const ChatTextChange& change) {
  const ChatText* entry = transcript_.find<ChatText>(id);
  if (!entry) return;
  const ChatText moved = entry->copy(change);
  transcript_.remove(id);
  add(moved);
}

void CodexChat::sendQueued(const QString& id) {
  queue_.removeAll(id);
  if (!transcript_.find<ChatText>(id)) return;
  moveToEnd(id, ChatTextChange{.queued = false});
  [[maybe_unused]] auto starting = startTurn(id);
}

QCoro::Task<> CodexChat::sendNow(QString id) {
  if (!turn_ || !alive_ || queue_.removeAll(id) == 0) co_return;
  moveToEnd(id, ChatTextChange{.queued = false});
  co_await steerInto(id, *turn_);
}

QCoro::Task<> CodexChat::sendHeld(QString id) {
  const ChatText* entry = transcript_.find<ChatText>(id);
  if (!alive_ || !entry || !queue_.contains(id) || !entry->held || entry->role != ChatRole::user) co_return;
  put(entry->copy(ChatTextChange{.held = false}));
  changed();
  if (!turn_ && !starting_) sendQueued(id);
}

QCoro::Task<> CodexChat::retry(QString id) {
  const ChatText* entry = transcript_.find<ChatText>(id);
  if (!alive_ || turn_ || starting_ || !entry || entry->role != ChatRole::user ||
      entry->delivery != ChatDelivery::failed) {
    co_return;
  }
  moveToEnd(id, ChatTextChange{.delivery = ChatDelivery::sending});
  co_await startTurn(id);
}

QCoro::Task<std::optional<QString>> CodexChat::addFolder(QString path) {
  if (!alive_) co_return cannotAddFolder();
  QStringList wanted = wantedFolders_ ? *wantedFolders_ : folders_;
  wanted.append(path);
  wantedFolders_ = wanted;
  add(ChatNotice{local(), QStringLiteral("Codex gets ") + path +
                              QStringLiteral(" with your next message and can read and write it from then on.")});
  changed();
  co_return std::nullopt;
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
  if (!alive_) return;
  if (const auto next = nextQueued(transcript_.entries(), queue_)) sendQueued(*next);
}

}  // namespace vexa
