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
  const Json& modes = jsonAt(jsonAt(session, "modes"), "availableModes");
  if (modes.is_array()) {
    for (const Json& mode : modes) {
      const auto modeId = jsonText(jsonAt(mode, "id"));
      const auto name = jsonText(jsonAt(mode, "name"));
      if (modeId && name) modes_.insert(*modeId, *name);
    }
  }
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
  thoughtId_.reset();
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
