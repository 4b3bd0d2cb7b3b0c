#include "vexa/core/agents/acp/acp_chat.h"

#include <QPointer>
#include <QRandomGenerator>

namespace vexa {

namespace {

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
  AgentProcess::Options processOptions;
  processOptions.workingDirectory = cwd;
  processOptions.environment = options.environment;
  processOptions.clock = options.clock;
  auto process = AgentProcess::start(executable, agent.arguments, processOptions);
  std::unique_ptr<AcpChat> chat(new AcpChat(std::move(agent), cwd, std::move(process), options));
  std::exception_ptr failure;
  try {
    co_await chat->open();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await chat->close();
    std::rethrow_exception(failure);
  }
  co_return chat;
}

AcpChat::AcpChat(AcpAgent agent, QString cwd, std::unique_ptr<AgentProcess> process, const AcpStartOptions& options)
    : agent_(std::move(agent)),
      clock_(options.clock ? *options.clock : systemClock()),
      cwd_(std::move(cwd)),
      process_(std::move(process)),
      changes_(clock_) {
  connect(&changes_, &ChatChanges::notice, this, &AgentChat::changed);
  peer_ = std::make_unique<JsonRpcPeer>(*process_, JsonRpcPeer::Options{true, options.clock});
  connect(peer_.get(), &JsonRpcPeer::notified, this, &AcpChat::notified);
  connect(peer_.get(), &JsonRpcPeer::requested, this, &AcpChat::requested);
  QPointer<AcpChat> self(this);
  peer_->done().then([self, done = peer_->done()] {
    if (self) self->stopped(done.result());
  });
}

AcpChat::~AcpChat() {
  disconnect(&changes_, nullptr, this, nullptr);
  changes_.close();
  if (peer_) disconnect(peer_.get(), nullptr, this, nullptr);
}

std::optional<qint64> AcpChat::pid() const {
  if (!alive_ || !process_) return std::nullopt;
  return process_->pid();
}

std::optional<QString> AcpChat::agentVersion() const {
  if (!version_) return std::nullopt;
  return agent_.label + QLatin1Char(' ') + *version_;
}

QString AcpChat::local() {
  return QStringLiteral("local:%1:%2").arg(++localCount_).arg(QRandomGenerator::global()->bounded(1 << 30));
}

void AcpChat::add(ChatEntry entry) {
  transcript_.append(std::move(entry));
  if (transcript_.size() > kMaxEntries) transcript_.removeAt(0);
}

void AcpChat::put(ChatEntry entry) {
  if (!transcript_.replace(entry)) add(std::move(entry));
}

// ---- opening ----

QCoro::Task<> AcpChat::open() {
  const Json hello = co_await peer_->request(QStringLiteral("initialize"), initializeParams());
  version_ = textOf(at(at(hello, "agentInfo"), "version"));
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
  const auto id = textOf(at(session, "sessionId"));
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
  const QString reason = textOf(at(answer, "stopReason")).value_or(QString());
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
  while (!running() && alive_ && !queue_.isEmpty()) {
    const QString id = queue_.takeFirst();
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
      textOf(at(notification.params, "sessionId")) != sessionId_) {
    return;
  }
  const Json& update = at(notification.params, "update");
  const QString kind = textOf(at(update, "sessionUpdate")).value_or(QString());
  heard_ = true;
  if (kind == QLatin1String("agent_message_chunk")) {
    const Json& content = at(update, "content");
    const auto chunk = textOf(at(content, "text"));
    if (!chunk) return;
    const auto message = textOf(at(update, "messageId"));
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
  const auto id = textOf(at(update, "toolCallId"));
  if (!id) return;
  const ChatTool* known = transcript_.find<ChatTool>(*id);
  ChatTool tool = known ? *known : ChatTool{*id};
  if (auto title = textOf(at(update, "title"))) tool.title = *title;
  if (auto kind = textOf(at(update, "kind"))) tool.name = kind;
  if (auto status = textOf(at(update, "status"))) tool.status = toolStatusOf(*status, tool.status);
  const Json& content = at(update, "content");
  if (content.is_array()) {
    for (const Json& block : content) {
      if (auto text = textOf(at(at(block, "content"), "text"))) tool.output += *text;
    }
  }
  put(tool);
  textId_.reset();
  messageId_.reset();
}

void AcpChat::requested(const RpcRequest& request) {
  const Json& params = request.params;
  if (request.method != QLatin1String("session/request_permission") || !alive_ ||
      textOf(at(params, "sessionId")) != sessionId_) {
    peer_->respondError(request.id, -32601, QStringLiteral("vexa does not handle %1").arg(request.method));
    return;
  }
  const Json& call = at(params, "toolCall");
  if (textOf(at(call, "toolCallId"))) toolUpdate(call);
  ChatApproval card;
  card.id = local();
  card.kind = ChatApprovalKind::tool;
  card.time = clock_.now();
  card.tool = textOf(at(call, "title"));
  card.command = card.tool;
  card.asker = agent_.label;
  QList<Option> options;
  if (at(params, "options").is_array()) {
    for (const Json& option : at(params, "options")) {
      auto id = textOf(at(option, "optionId"));
      auto kind = textOf(at(option, "kind"));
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

void AcpChat::stopped(std::exception_ptr cause) {
  if (!alive_) return;
  expireOpen();
  alive_ = false;
  endTurn(std::nullopt);
  if (!closed_) {
    const QString id = local();
    add(ChatNotice{id,
                   cause ? agent_.label + QStringLiteral(" stopped: ") + failureText(cause)
                         : agent_.label + QStringLiteral(" stopped. Start a new chat to continue."),
                   true});
    [[maybe_unused]] auto explaining = explain(id);
  }
  changed();
}

QCoro::Task<> AcpChat::explain(QString noticeId) {
  QPointer<AcpChat> self(this);
  AgentProcess* process = process_.get();
  const std::optional<int> code = co_await process->exitCodeWithin(Millis(2000));
  if (!self || closed_) co_return;
  const QStringList errors = process->lastErrors();
  if (!code && errors.isEmpty()) co_return;
  explained(noticeId, code, errors);
}

void AcpChat::explained(const QString& noticeId, std::optional<int> code, const QStringList& errors) {
  const ChatNotice* notice = transcript_.find<ChatNotice>(noticeId);
  if (!notice) return;
  QString text = notice->text;
  const QString stopped = agent_.label + QStringLiteral(" stopped");
  if (code) text.replace(text.indexOf(stopped), stopped.size(), stopped + QStringLiteral(" with exit code %1").arg(*code));
  for (const QString& line : errors) text += QLatin1Char('\n') + line;
  put(ChatNotice{noticeId, text, true});
  changed();
}

QCoro::Task<> AcpChat::close() {
  if (closed_) co_return;
  closed_ = true;
  changes_.flush();
  cancelOpen();
  alive_ = false;
  disconnect(peer_.get(), nullptr, this, nullptr);
  peer_->close();
  QPointer<AcpChat> self(this);
  co_await process_->end();
  if (!self) co_return;
  changed();
  changes_.close();
}

}  // namespace vexa
