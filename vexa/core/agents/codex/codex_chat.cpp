#include "vexa/core/agents/codex/codex_chat.h"

#include <QPointer>
#include <QRegularExpression>

namespace vexa {

namespace {

bool sayIncludes(const std::exception_ptr& error, const char* words) {
  try {
    std::rethrow_exception(error);
  } catch (const RpcError& rpc) {
    return rpc.message().contains(QLatin1String(words));
  } catch (...) {
    return false;
  }
}

QString failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const StateError& state) {
    return QStringLiteral("Bad state: ") + state.message();
  } catch (const Failure& failure) {
    return failure.toString();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  }
}

Json initializeParams() {
  return Json{{"clientInfo", {{"name", "vexa"}, {"version", "0.1.0"}}}, {"capabilities", {{"experimentalApi", true}}}};
}

std::optional<QString> versionIn(const QString& userAgent) {
  static const QRegularExpression version(QStringLiteral("/(\\d+\\.\\d+\\.\\d+[^ ]*)"));
  const auto match = version.match(userAgent);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

Json threadStartParams(const QString& cwd, const std::optional<Json>& config, const QStringList& extra,
                       bool ephemeral) {
  Json params{{"cwd", toStd(cwd)}};
  if (config) params["config"] = *config;
  if (!extra.isEmpty()) {
    Json roots = Json::array({toStd(cwd)});
    for (const QString& folder : extra) roots.push_back(toStd(folder));
    params["runtimeWorkspaceRoots"] = roots;
  }
  if (ephemeral) params["ephemeral"] = true;
  return params;
}

// Waits for a request whose answer and failure do not matter.
QCoro::Task<> ignoring(QCoro::Task<Json> request) {
  try {
    co_await std::move(request);
  } catch (...) {
  }
}

QList<ChatCommand> builtInCommands() {
  return {{QStringLiteral("compact"), QStringLiteral("Compact the conversation to free context"), std::nullopt,
           QStringLiteral("/")},
          {QStringLiteral("review"), QStringLiteral("Review the uncommitted changes"), std::nullopt,
           QStringLiteral("/")}};
}

}  // namespace

QStringList CodexChat::argumentsFor(bool side) {
  QStringList arguments{QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("stdio://")};
  if (side) {
    arguments << QStringLiteral("-c") << QStringLiteral("mcp_servers.vexa.enabled=false") << QStringLiteral("-c")
              << QStringLiteral("mcp_servers.vexa.command=\"vexa-disabled\"");
  }
  return arguments;
}

QCoro::Task<std::unique_ptr<CodexChat>> CodexChat::start(QString cwd, QString executable, StartOptions options) {
  auto process = AgentProcess::start(executable, argumentsFor(options.side.has_value()),
                                     processOptions(cwd, options.environment, options.clock));
  std::unique_ptr<CodexChat> chat(new CodexChat(cwd, std::move(process), options));
  co_await chat->openOrClose(chat->open(std::move(options)));
  co_return chat;
}

CodexChat::CodexChat(QString cwd, std::unique_ptr<AgentProcess> process, const StartOptions& options)
    : RpcChat(std::move(cwd), std::move(process), false, options.clock),
      hooks_(options.hooks ? options.hooks : std::make_shared<CodexChatHooks>()) {
  connect(peer_.get(), &JsonRpcPeer::notified, this, &CodexChat::notified);
  connect(peer_.get(), &JsonRpcPeer::requested, this, &CodexChat::requested);
}

std::optional<QString> CodexChat::cannotAddFolder() const {
  if (alive_) return std::nullopt;
  return QStringLiteral("Codex has stopped. Resume the chat to add a folder.");
}

ChatMcpReconnect CodexChat::mcpReconnect() const { return ChatMcpReconnect::server; }

// ---- opening ----

QCoro::Task<> CodexChat::open(StartOptions options) {
  const Json hello = co_await peer_->request(QStringLiteral("initialize"), initializeParams());
  version_ = versionIn(jsonText(jsonAt(hello, "userAgent")).value_or(QString()));
  peer_->notify(QStringLiteral("initialized"));
  const QStringList extra = extraFolders(options.folders);
  const Json startParams = threadStartParams(cwd_, options.config, extra, options.ephemeral);
  Json answer;
  bool fresh = false;
  bool noRollout = false;
  if (options.fork) {
    answer = co_await forkThread(*options.fork, forkConfig(options), options.side);
  } else if (options.resume) {
    std::exception_ptr failure;
    try {
      answer = co_await peer_->request(QStringLiteral("thread/resume"), resumeParams(options));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!sayIncludes(failure, "no rollout found")) resumeFailed(failure);
      answer = co_await peer_->request(QStringLiteral("thread/start"), startParams);
      fresh = true;
      noRollout = true;
    }
  } else {
    answer = co_await peer_->request(QStringLiteral("thread/start"), startParams);
    fresh = true;
  }
  opened(answer, options, extra, fresh, noRollout);
}

QStringList CodexChat::extraFolders(const QStringList& folders) const {
  QStringList extra;
  for (const QString& folder : folders) {
    if (folder != cwd_) extra.append(folder);
  }
  return extra;
}

std::optional<Json> CodexChat::forkConfig(const StartOptions& options) {
  if (!options.side) return options.config;
  // A side chat's Codex must not start this application's helper again.
  Json copy = options.config ? *options.config : Json::object();
  Json servers = copy.contains("mcp_servers") && copy["mcp_servers"].is_object() ? copy["mcp_servers"] : Json::object();
  servers["vexa"] = Json{{"enabled", false}, {"command", "vexa-disabled"}};
  copy["mcp_servers"] = servers;
  return copy;
}

Json CodexChat::resumeParams(const StartOptions& options) const {
  Json params{{"threadId", toStd(*options.resume)}, {"cwd", toStd(cwd_)}};
  if (options.config) params["config"] = *options.config;
  return params;
}

void CodexChat::resumeFailed(const std::exception_ptr& failure) {
  if (sayIncludes(failure, "active writer")) throw CodexTaskOpenElsewhere();
  std::rethrow_exception(failure);
}

void CodexChat::opened(const Json& answer, const StartOptions& options, const QStringList& extra, bool fresh,
                       bool noRollout) {
  const Json& thread = jsonAt(answer, "thread");
  const auto threadId = jsonText(jsonAt(thread, "id"));
  if (!threadId) throw StateError(QStringLiteral("Codex did not return a thread."));
  if (options.ephemeral && jsonAt(thread, "ephemeral") != Json(true)) {
    throw StateError(QStringLiteral("This Codex would save a task to read its MCP servers. Update Codex to change "
                                    "them here, or change them from a Codex chat."));
  }
  if (options.resume && !fresh && !options.fork && *threadId != *options.resume) {
    throw StateError(QStringLiteral("Codex opened another task than the one asked for."));
  }
  sessionId_ = threadId;
  if (!options.resume && options.name && !options.name->trimmed().isEmpty()) {
    [[maybe_unused]] auto naming = ignoring(peer_->request(
        QStringLiteral("thread/name/set"), Json{{"threadId", toStd(*sessionId_)}, {"name", toStd(*options.name)}}));
  }
  if (auto cli = jsonText(jsonAt(thread, "cliVersion"))) version_ = cli;
  const Json& roots = jsonAt(answer, "runtimeWorkspaceRoots");
  if (roots.is_array()) {
    folders_.clear();
    for (const Json& root : roots) {
      auto folder = jsonText(root);
      if (folder && *folder != cwd_ && !folders_.contains(*folder)) folders_.append(*folder);
    }
  } else {
    folders_ = fresh ? extra : QStringList();
  }
  QStringList missing;
  for (const QString& folder : extra) {
    if (!folders_.contains(folder)) missing.append(folder);
  }
  if (!missing.isEmpty()) wantedFolders_ = folders_ + missing;
  if (auto name = jsonText(jsonAt(answer, "model"))) model_ = name;
  if (auto reasoning = jsonText(jsonAt(answer, "reasoningEffort"))) effort_ = reasoning;
  commands_ = builtInCommands();
  [[maybe_unused]] auto learning = learn();
  [[maybe_unused]] auto reading = account();
  if (noRollout) {
    add(ChatNotice{local(), QStringLiteral("The task had no messages yet, so Codex started a new one here.")});
  } else if (options.fork && options.side) {
    add(ChatNotice{local(), QStringLiteral("Side chat: a copy of this chat up to its last finished turn. Not saved.")});
  } else if (options.resume || options.fork) {
    history(thread);
    if (options.fork) {
      add(ChatNotice{local(), options.fork->turnId
                                  ? QStringLiteral("Forked in vexa")
                                  : QStringLiteral("Continued in vexa as a copy; the original task stays as it is")});
    }
  }
  changed();
}

QCoro::Task<Json> CodexChat::forkThread(const CodexFork& fork, std::optional<Json> config,
                                        std::optional<QString> side) {
  Json answer = co_await peer_->request(QStringLiteral("thread/fork"), forkParams(fork, config, side.has_value()));
  const QString id = forkedThread(answer, fork, side.has_value());
  if (side) co_await peer_->request(QStringLiteral("thread/inject_items"), injectParams(id, *side));
  checkForkPoint(answer, fork);
  co_return answer;
}

Json CodexChat::forkParams(const CodexFork& fork, const std::optional<Json>& config, bool side) const {
  Json params = Json::object();
  params["threadId"] = toStd(fork.threadId);
  if (fork.turnId) params["lastTurnId"] = toStd(*fork.turnId);
  params["cwd"] = toStd(cwd_);
  if (config) params["config"] = *config;
  if (side) params["ephemeral"] = true;
  return params;
}

QString CodexChat::forkedThread(const Json& answer, const CodexFork& fork, bool side) {
  const Json& thread = jsonAt(answer, "thread");
  const auto id = jsonText(jsonAt(thread, "id"));
  if (!id) throw StateError(QStringLiteral("Codex did not return a thread."));
  if (*id == fork.threadId) throw StateError(QStringLiteral("Codex opened the task itself, not a copy of it."));
  if (side && jsonAt(thread, "ephemeral") != Json(true)) {
    throw StateError(QStringLiteral("This Codex would save the side chat as a task. Update Codex to open side chats."));
  }
  return *id;
}

Json CodexChat::injectParams(const QString& threadId, const QString& side) {
  Json text = Json::object();
  text["type"] = "input_text";
  text["text"] = toStd(side);
  Json item = Json::object();
  item["type"] = "message";
  item["role"] = "developer";
  item["content"] = Json::array({text});
  Json params = Json::object();
  params["threadId"] = toStd(threadId);
  params["items"] = Json::array({item});
  return params;
}

void CodexChat::checkForkPoint(const Json& answer, const CodexFork& fork) {
  const Json& thread = jsonAt(answer, "thread");
  if (!fork.turnId || !jsonAt(thread, "turns").is_array()) return;
  std::optional<QString> last;
  for (const Json& turn : jsonAt(thread, "turns")) {
    if (auto turnId = jsonText(jsonAt(turn, "id"))) last = turnId;
  }
  if (last && *last != *fork.turnId) {
    throw StateError(QStringLiteral("This Codex copies whole tasks only, so the copy it made (%1) holds later "
                                    "turns too. Update Codex to fork from a reply.")
                         .arg(jsonText(jsonAt(thread, "name")).value_or(jsonText(jsonAt(thread, "id")).value_or(QString()))));
  }
}

QCoro::Task<> CodexChat::account() {
  QPointer<CodexChat> self(this);
  Json answer;
  try {
    answer = co_await peer_->request(QStringLiteral("account/read"), Json::object());
  } catch (...) {
    co_return;
  }
  if (!self) co_return;
  accountRead(answer);
}

void CodexChat::accountRead(const Json& answer) {
  signedOut_.reset();
  if (jsonAt(answer, "requiresOpenaiAuth") == Json(true) && jsonAt(answer, "account").is_null()) {
    signedOut_ = QStringLiteral("Codex is signed out. Sign in with `codex login` in a terminal, then send.");
  }
  changed();
}

QCoro::Task<> CodexChat::learn() {
  QPointer<CodexChat> self(this);
  Json answer;
  try {
    answer = co_await peer_->request(QStringLiteral("model/list"), Json::object());
  } catch (...) {
    co_return;
  }
  if (!self) co_return;
  hooks_->models(answer);
  changed();
}

void CodexChat::history(const Json& thread) {
  const Json& turns = jsonAt(thread, "turns");
  if (!turns.is_array()) return;
  for (const Json& turn : turns) {
    const Json& items = jsonAt(turn, "items");
    if (!items.is_array()) continue;
    const auto turnId = jsonText(jsonAt(turn, "id"));
    for (const Json& item : items) {
      if (!item.is_object()) continue;
      if (auto entry = entryOf(item, true, transcript_.entries())) add(*entry);
      const auto id = jsonText(jsonAt(item, "id"));
      if (jsonText(jsonAt(item, "type")) == QStringLiteral("agentMessage") && id && turnId) {
        turnOfReply_.insert(*id, *turnId);
      }
    }
  }
}

// ---- the end ----

void CodexChat::processEnded(std::exception_ptr cause) {
  alive_ = false;
  expireOpen();
  turn_.reset();
  starting_ = false;
  turnStarted_ = false;
  interruptWanted_ = false;
  if (!closed_) {
    addStopNotice(cause ? QStringLiteral("Codex stopped: ") + failureText(cause)
                        : QStringLiteral("Codex stopped. Resume the session to continue."));
  }
  changed();
}

QCoro::Task<> CodexChat::interrupt() {
  if (!alive_ || !running()) co_return;
  if (!turn_ || !turnStarted_) {
    interruptWanted_ = true;
    co_return;
  }
  co_await interruptTurn(*turn_);
}

Json CodexChat::interruptParams(const QString& turnId) const {
  return Json{{"threadId", toStd(sessionId_.value_or(QString()))}, {"turnId", toStd(turnId)}};
}

QCoro::Task<> CodexChat::interruptTurn(QString turnId) {
  QPointer<CodexChat> self(this);
  std::exception_ptr failure;
  const Json params = interruptParams(turnId);
  try {
    co_await peer_->request(QStringLiteral("turn/interrupt"), params);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !self) co_return;
  interruptFailed(turnId, failure);
}

void CodexChat::interruptFailed(const QString& turnId, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RpcError& rpc) {
    // The turn ended meanwhile: nothing was left to stop.
    if (rpc.code() == -32600 && turn_ != turnId) return;
  } catch (...) {
  }
  add(ChatNotice{local(), QStringLiteral("Codex did not stop the turn: ") + failureText(failure), true});
  changed();
}

std::optional<QString> CodexChat::forkPointOf(const QString& id) const {
  if (!endsTurn(id)) return std::nullopt;
  auto it = turnOfReply_.find(id);
  if (it == turnOfReply_.end()) return std::nullopt;
  return *it;
}

// ---- cards ----

void CodexChat::expire(const QString& id) {
  openRequests_.remove(id);
  answers_.remove(id);
  formFields_.remove(id);
  if (const ChatApproval* approval = transcript_.find<ChatApproval>(id); approval && !approval->decision) {
    put(approval->decide(ChatDecision::expired));
  } else if (const ChatQuestion* question = transcript_.find<ChatQuestion>(id); question && !question->reply) {
    put(question->close(ChatReply::expired));
  } else if (const ChatForm* form = transcript_.find<ChatForm>(id); form && !form->action && !form->expired) {
    put(form->close(std::nullopt, true));
  }
}

void CodexChat::expireOpen() {
  const QStringList open = openRequests_.keys();
  for (const QString& id : open) expire(id);
}

}  // namespace vexa
