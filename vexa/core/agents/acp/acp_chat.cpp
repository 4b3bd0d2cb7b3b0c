#include "vexa/core/agents/acp/acp_chat.h"
#include "vexa/core/agents/chat/chat_queue.h"
#include "vexa/core/platform/local_paths.h"

#include <QPointer>

namespace vexa {

namespace {

Json initializeParams() {
  return Json{{"protocolVersion", 1},
              {"clientCapabilities", {{"fs", {{"readTextFile", false}, {"writeTextFile", false}}}, {"terminal", false}}},
              {"clientInfo", {{"name", "vexa"}, {"version", "0.1.0"}}}};
}

Json selected(const QString& optionId) {
  return Json{{"outcome", {{"outcome", "selected"}, {"optionId", toStd(optionId)}}}};
}

Json cancelled() { return Json{{"outcome", {{"outcome", "cancelled"}}}}; }

ChatToolStatus toolStatusOf(const QString& status, ChatToolStatus otherwise) {
  if (status == QLatin1String("completed")) return ChatToolStatus::completed;
  if (status == QLatin1String("failed")) return ChatToolStatus::failed;
  if (status == QLatin1String("pending") || status == QLatin1String("in_progress")) return ChatToolStatus::running;
  return otherwise;
}

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const RpcError& rpc) {
    return rpc.message();
  } catch (const Failure& failure) {
    return failure.toString();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  }
}

}  // namespace

QCoro::Task<std::unique_ptr<AcpChat>> AcpChat::start(AcpAgent agent, QString cwd, QString executable,
                                                     AcpStartOptions options) {
  // The agent's own folder first: npm and similar launchers find their runtime beside them.
  QList<std::pair<QString, QString>> environment = processEnvironment();
  for (const auto& entry : options.environment) environment.append(entry);
  std::optional<QString> home;
  std::optional<QString> searchPath;
  for (const auto& [name, value] : environment) {
    if (name == QLatin1String("HOME")) home = value;
    if (name == QLatin1String("PATH")) searchPath = value;
  }
  QList<std::pair<QString, QString>> variables = options.environment;
  if (LocalPaths::isAbsolute(executable)) {
    variables.append({QStringLiteral("PATH"), AcpAgent::pathFor(executable, home.value_or(QString()), searchPath)});
  }
  auto process = AgentProcess::start(executable, agent.arguments, processOptions(cwd, variables, options.clock));
  std::unique_ptr<AcpChat> chat(new AcpChat(std::move(agent), cwd, std::move(process), options));
  co_await chat->openOrClose(chat->open());
  co_return chat;
}

AcpChat::AcpChat(AcpAgent agent, QString cwd, std::unique_ptr<AgentProcess> process, const AcpStartOptions& options)
    : RpcChat(std::move(cwd), std::move(process), true, options.clock), agent_(std::move(agent)) {
  connect(peer_.get(), &JsonRpcPeer::notified, this, &AcpChat::notified);
  connect(peer_.get(), &JsonRpcPeer::requested, this, &AcpChat::requested);
}

// ---- opening ----

QCoro::Task<> AcpChat::open() {
  const Json hello = co_await peer_->request(QStringLiteral("initialize"), initializeParams());
  version_ = jsonText(jsonAt(jsonAt(hello, "agentInfo"), "version"));
  Json session;
  std::exception_ptr failure;
  const Json params = sessionParams();
  try {
    session = co_await peer_->request(QStringLiteral("session/new"), params, kSessionTimeout);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const RpcError& rpc) {
      if (rpc.code() == -32000) throw StateError(signInMessage());
      throw;
    }
  }
  opened(session);
}

Json AcpChat::sessionParams() const { return Json{{"cwd", toStd(cwd_)}, {"mcpServers", Json::array()}}; }

QString AcpChat::signInMessage() const {
  return agent_.label + QStringLiteral(" asks you to sign in. Run ") + agent_.command +
         QStringLiteral(" in a terminal and sign in there, then start the chat again; vexa uses your own login and "
                        "signs in for no agent.");
}

void AcpChat::opened(const Json& session) {
  const auto id = jsonText(jsonAt(session, "sessionId"));
  if (!id || id->isEmpty()) throw StateError(agent_.label + QStringLiteral(" did not open a session."));
  sessionId_ = id;
  changed();
}

// ---- turns ----

QCoro::Task<> AcpChat::send(QString text, QList<ChatAttachment> attachments) {
  text = text.trimmed();
  if ((text.isEmpty() && attachments.isEmpty()) || !alive_) co_return;
  const QString id = addUserText(text, attachments);
  if (running()) {
    queue_.append(id);
    changed();
    co_return;
  }
  [[maybe_unused]] auto prompting = prompt(id);
}

QString AcpChat::addUserText(const QString& text, const QList<ChatAttachment>& attachments) {
  const QString id = local();
  const bool queued = running();
  ChatText entry{id, queued ? ChatDelivery::sent : ChatDelivery::sending, std::nullopt, false, ChatRole::user, text,
                 clock_.now()};
  entry.queued = queued;
  entry.attachments = attachments;
  add(entry);
  return id;
}

Json AcpChat::promptParams(const QString& entryId) const {
  const ChatText* entry = transcript_.find<ChatText>(entryId);
  Json block{{"type", "text"}, {"text", toStd(entry ? ChatAttachment::message(entry->text, entry->attachments) : QString())}};
  return Json{{"sessionId", toStd(sessionId_.value_or(QString()))}, {"prompt", Json::array({block})}};
}

QCoro::Task<> AcpChat::prompt(QString entryId) {
  turn_ = entryId;
  heard_ = false;
  textId_.reset();
  messageId_.reset();
  changed();
  QPointer<AcpChat> self(this);
  const Json params = promptParams(entryId);
  Json answer;
  std::exception_ptr failure;
  try {
    answer = co_await peer_->request(QStringLiteral("session/prompt"), params, kPromptTimeout);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    promptFailed(entryId, failure);
  } else {
    prompted(entryId, answer);
  }
}

void AcpChat::prompted(const QString& entryId, const Json& answer) {
  transcript_.update<ChatText>(entryId, [](ChatText t) { return t.copy(ChatTextChange{.delivery = ChatDelivery::sent}); });
  const QString reason = jsonText(jsonAt(answer, "stopReason")).value_or(QString());
  if (reason == QLatin1String("cancelled")) {
    add(ChatNotice{local(), QStringLiteral("Stopped.")});
  } else if (reason == QLatin1String("max_tokens")) {
    add(ChatNotice{local(), agent_.label + QStringLiteral(" stopped: the reply reached its limit.")});
  } else if (reason == QLatin1String("max_turn_requests")) {
    add(ChatNotice{local(), agent_.label + QStringLiteral(" stopped: the turn reached its limit of model requests.")});
  } else if (reason == QLatin1String("refusal")) {
    add(ChatNotice{local(), agent_.label + QStringLiteral(" refused to go on."), true});
  }
  endTurn(reason == QLatin1String("cancelled") ? std::optional(ChatToolStatus::failed) : std::nullopt);
  changed();
  next();
}

void AcpChat::promptFailed(const QString& entryId, const std::exception_ptr& failure) {
  if (!alive_) return;
  const QString text = failureText(failure);
  if (heard_) {
    add(ChatNotice{local(), agent_.label + QStringLiteral(" stopped: ") + text, true});
  } else {
    transcript_.update<ChatText>(entryId, [&](ChatText t) {
      return t.copy(ChatTextChange{.delivery = ChatDelivery::failed, .failure = text});
    });
  }
  endTurn(ChatToolStatus::failed);
  changed();
  next();
}

void AcpChat::next() {
  while (!running() && alive_) {
    const auto nextId = nextQueued(transcript_.entries(), queue_);
    if (!nextId) return;
    const QString id = *nextId;
    queue_.removeAll(id);
    const ChatText* entry = transcript_.find<ChatText>(id);
    if (!entry) continue;
    ChatText sending = entry->copy(ChatTextChange{.delivery = ChatDelivery::sending, .queued = false});
    transcript_.remove(id);
    add(sending);
    [[maybe_unused]] auto prompting = prompt(id);
  }
}

void AcpChat::endTurn(std::optional<ChatToolStatus> status) {
  const ChatEntryList entries = transcript_.entries();
  for (const ChatEntry& entry : entries) {
    if (const auto* text = entry.as<ChatText>(); text && text->streaming) {
      transcript_.update<ChatText>(text->id, [](ChatText t) { return t.copy(ChatTextChange{.streaming = false}); });
    } else if (const auto* tool = entry.as<ChatTool>(); tool && status && tool->status == ChatToolStatus::running) {
      transcript_.update<ChatTool>(tool->id, [&](ChatTool t) {
        t.status = *status;
        return t;
      });
    }
  }
  cancelOpen();
  turn_.reset();
  textId_.reset();
  messageId_.reset();
}

QCoro::Task<> AcpChat::interrupt() {
  if (!alive_ || !running()) co_return;
  cancelTurn();
  cancelOpen();
  changed();
}

void AcpChat::cancelTurn() {
  peer_->notify(QStringLiteral("session/cancel"), Json{{"sessionId", toStd(sessionId_.value_or(QString()))}});
}

// ---- what the agent sends ----

void AcpChat::notified(const RpcNotification& notification) {
  if (notification.method != QLatin1String("session/update") ||
      jsonText(jsonAt(notification.params, "sessionId")) != sessionId_) {
    return;
  }
  const Json& update = jsonAt(notification.params, "update");
  const QString kind = jsonText(jsonAt(update, "sessionUpdate")).value_or(QString());
  heard_ = true;
  if (kind == QLatin1String("agent_message_chunk")) {
    const Json& content = jsonAt(update, "content");
    const auto chunk = jsonText(jsonAt(content, "text"));
    if (!chunk) return;
    const auto message = jsonText(jsonAt(update, "messageId"));
    if (!textId_ || (message && message != messageId_)) {
      textId_ = local();
      messageId_ = message;
      add(ChatText{*textId_, ChatDelivery::sent, std::nullopt, false, ChatRole::assistant, QString(), clock_.now()});
    }
    const bool streaming = running();
    transcript_.update<ChatText>(*textId_, [&](ChatText t) {
      t.text += *chunk;
      t.streaming = streaming;
      return t;
    });
    changes_.streaming();
  } else if (kind == QLatin1String("tool_call") || kind == QLatin1String("tool_call_update")) {
    toolUpdate(update);
    changed();
  }
}

void AcpChat::toolUpdate(const Json& update) {
  const auto id = jsonText(jsonAt(update, "toolCallId"));
  if (!id) return;
  const ChatTool* known = transcript_.find<ChatTool>(*id);
  ChatTool tool = known ? *known : ChatTool{*id};
  if (auto title = jsonText(jsonAt(update, "title"))) tool.title = *title;
  if (auto kind = jsonText(jsonAt(update, "kind"))) tool.name = kind;
  if (auto status = jsonText(jsonAt(update, "status"))) tool.status = toolStatusOf(*status, tool.status);
  const Json& content = jsonAt(update, "content");
  if (content.is_array()) {
    for (const Json& block : content) {
      if (auto text = jsonText(jsonAt(jsonAt(block, "content"), "text"))) tool.output += *text;
    }
  }
  put(tool);
  textId_.reset();
  messageId_.reset();
}

void AcpChat::requested(const RpcRequest& request) {
  const Json& params = request.params;
  if (request.method != QLatin1String("session/request_permission") || !alive_ ||
      jsonText(jsonAt(params, "sessionId")) != sessionId_) {
    peer_->respondError(request.id, -32601, QStringLiteral("vexa does not handle %1").arg(request.method));
    return;
  }
  const Json& call = jsonAt(params, "toolCall");
  if (jsonText(jsonAt(call, "toolCallId"))) toolUpdate(call);
  ChatApproval card;
  card.id = local();
  card.kind = ChatApprovalKind::tool;
  card.time = clock_.now();
  card.tool = jsonText(jsonAt(call, "title"));
  card.command = card.tool;
  card.asker = agent_.label;
  QList<Option> options;
  if (jsonAt(params, "options").is_array()) {
    for (const Json& option : jsonAt(params, "options")) {
      auto id = jsonText(jsonAt(option, "optionId"));
      auto kind = jsonText(jsonAt(option, "kind"));
      if (id && kind) options.append({*id, *kind});
    }
  }
  card.sessionAllowed = std::any_of(options.begin(), options.end(),
                                    [](const Option& o) { return o.kind == QLatin1String("allow_always"); });
  requests_.append({card.id, request.id});
  optionsOf_.insert(card.id, options);
  add(card);
  changed();
}

void AcpChat::answer(const QString& id, ChatDecision decision, std::optional<QString> message) {
  auto it = std::find_if(requests_.begin(), requests_.end(), [&](const auto& r) { return r.first == id; });
  const ChatApproval* card = transcript_.find<ChatApproval>(id);
  if (it == requests_.end() || !card || card->decision) return;
  const Json requestId = it->second;
  requests_.erase(it);
  const QList<Option> options = optionsOf_.take(id);
  const bool allow = decision != ChatDecision::decline;
  const QString wanted = !allow                                     ? QStringLiteral("reject_once")
                         : decision == ChatDecision::acceptForSession ? QStringLiteral("allow_always")
                                                                      : QStringLiteral("allow_once");
  auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.kind == wanted; });
  if (option == options.end() && allow) {
    option = std::find_if(options.begin(), options.end(), [](const Option& o) { return o.kind.startsWith(QLatin1String("allow")); });
  }
  peer_->respond(requestId, option == options.end() ? cancelled() : selected(option->id));
  put(card->decide(allow ? decision : ChatDecision::decline, message));
  changed();
}

void AcpChat::cancelOpen() {
  const auto open = std::exchange(requests_, {});
  for (const auto& [cardId, requestId] : open) {
    if (alive_) peer_->respond(requestId, cancelled());
    optionsOf_.remove(cardId);
    if (const ChatApproval* card = transcript_.find<ChatApproval>(cardId); card && !card->decision) {
      put(card->decide(ChatDecision::expired));
    }
  }
}

void AcpChat::expireOpen() {
  const bool wasAlive = alive_;
  alive_ = false;  // expired without an answer
  cancelOpen();
  alive_ = wasAlive;
}

// ---- the end ----

void AcpChat::processEnded(std::exception_ptr cause) {
  expireOpen();
  alive_ = false;
  endTurn(std::nullopt);
  if (!closed_) {
    addStopNotice(cause ? agent_.label + QStringLiteral(" stopped: ") + failureText(cause)
                        : agent_.label + QStringLiteral(" stopped. Start a new chat to continue."));
  }
  changed();
}

}  // namespace vexa
