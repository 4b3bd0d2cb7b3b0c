#include "vexa/core/agents/codex/codex_chat.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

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
  AgentProcess::Options processOptions;
  processOptions.workingDirectory = cwd;
  processOptions.environment = options.environment;
  processOptions.clock = options.clock;
  auto process = AgentProcess::start(executable, argumentsFor(options.side.has_value()), processOptions);
  std::unique_ptr<CodexChat> chat(new CodexChat(cwd, std::move(process), options));
  std::exception_ptr failure;
  try {
    co_await chat->open(std::move(options));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await chat->close();
    std::rethrow_exception(failure);
  }
  co_return chat;
}

CodexChat::CodexChat(QString cwd, std::unique_ptr<AgentProcess> process, const StartOptions& options)
    : clock_(options.clock ? *options.clock : systemClock()),
      hooks_(options.hooks ? options.hooks : std::make_shared<CodexChatHooks>()),
      cwd_(std::move(cwd)),
      process_(std::move(process)),
      changes_(clock_) {
  connect(&changes_, &ChatChanges::notice, this, &AgentChat::changed);
  peer_ = std::make_unique<JsonRpcPeer>(*process_, JsonRpcPeer::Options{false, options.clock});
  connect(peer_.get(), &JsonRpcPeer::notified, this, &CodexChat::notified);
  connect(peer_.get(), &JsonRpcPeer::requested, this, &CodexChat::requested);
  QPointer<CodexChat> self(this);
  peer_->done().then([self, done = peer_->done()] {
    if (self) self->processEnded(done.result());
  });
}

CodexChat::~CodexChat() {
  disconnect(&changes_, nullptr, this, nullptr);
  changes_.close();
  if (peer_) disconnect(peer_.get(), nullptr, this, nullptr);
}

std::optional<qint64> CodexChat::pid() const {
  if (!alive_ || !process_) return std::nullopt;
  return process_->pid();
}

std::optional<QString> CodexChat::agentVersion() const {
  if (!cliVersion_) return std::nullopt;
  return QStringLiteral("Codex ") + *cliVersion_;
}

std::optional<QString> CodexChat::cannotAddFolder() const {
  if (alive_) return std::nullopt;
  return QStringLiteral("Codex has stopped. Resume the chat to add a folder.");
}

ChatMcpReconnect CodexChat::mcpReconnect() const { return ChatMcpReconnect::server; }

void CodexChat::announce() { changes_.immediate(); }

void CodexChat::changed() { changes_.immediate(); }

QString CodexChat::local() {
  return QStringLiteral("local:%1:%2").arg(++localCount_).arg(QRandomGenerator::global()->bounded(1 << 30));
}

void CodexChat::add(ChatEntry entry) {
  transcript_.append(std::move(entry));
  if (transcript_.size() > kMaxEntries) transcript_.removeAt(0);
}

void CodexChat::put(ChatEntry entry) {
  if (!transcript_.replace(entry)) add(std::move(entry));
}

// ---- opening ----

QCoro::Task<> CodexChat::open(StartOptions options) {
  const Json hello = co_await peer_->request(QStringLiteral("initialize"), initializeParams());
  cliVersion_ = versionIn(textOf(at(hello, "userAgent")).value_or(QString()));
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
  const Json& thread = at(answer, "thread");
  const auto threadId = textOf(at(thread, "id"));
  if (!threadId) throw StateError(QStringLiteral("Codex did not return a thread."));
  if (options.ephemeral && at(thread, "ephemeral") != Json(true)) {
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
  if (auto cli = textOf(at(thread, "cliVersion"))) cliVersion_ = cli;
  const Json& roots = at(answer, "runtimeWorkspaceRoots");
  if (roots.is_array()) {
    folders_.clear();
    for (const Json& root : roots) {
      auto folder = textOf(root);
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
  if (auto name = textOf(at(answer, "model"))) model_ = name;
  if (auto reasoning = textOf(at(answer, "reasoningEffort"))) effort_ = reasoning;
  commands_ = builtInCommands();
  [[maybe_unused]] auto learning = learn();
  [[maybe_unused]] auto reading = account();
  if (noRollout) {
    add(ChatNotice{local(), QStringLiteral("The task had no messages yet, so Codex started a new one here.")});
  } else if (options.fork && options.side) {
    add(ChatNotice{local(), QStringLiteral("Side chat: a copy of this chat up to its last finished turn. Not saved.")});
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
  const Json& thread = at(answer, "thread");
  const auto id = textOf(at(thread, "id"));
  if (!id) throw StateError(QStringLiteral("Codex did not return a thread."));
  if (*id == fork.threadId) throw StateError(QStringLiteral("Codex opened the task itself, not a copy of it."));
  if (side && at(thread, "ephemeral") != Json(true)) {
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
  const Json& thread = at(answer, "thread");
  if (!fork.turnId || !at(thread, "turns").is_array()) return;
  std::optional<QString> last;
  for (const Json& turn : at(thread, "turns")) {
    if (auto turnId = textOf(at(turn, "id"))) last = turnId;
  }
  if (last && *last != *fork.turnId) {
    throw StateError(QStringLiteral("This Codex copies whole tasks only, so the copy it made (%1) holds later "
                                    "turns too. Update Codex to fork from a reply.")
                         .arg(textOf(at(thread, "name")).value_or(textOf(at(thread, "id")).value_or(QString()))));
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
  if (at(answer, "requiresOpenaiAuth") == Json(true) && at(answer, "account").is_null()) {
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

// ---- the end ----

void CodexChat::processEnded(std::exception_ptr cause) {
  if (!alive_) return;
  alive_ = false;
  expireOpen();
  turn_.reset();
  starting_ = false;
  turnStarted_ = false;
  interruptWanted_ = false;
  if (!closed_) {
    const QString id = local();
    add(ChatNotice{id,
                   cause ? QStringLiteral("Codex stopped: ") + failureText(cause)
                         : QStringLiteral("Codex stopped. Resume the session to continue."),
                   true});
    [[maybe_unused]] auto explaining = explain(id);
  }
  changed();
}

QCoro::Task<> CodexChat::explain(QString noticeId) {
  QPointer<CodexChat> self(this);
  AgentProcess* process = process_.get();
  const std::optional<int> code = co_await process->exitCodeWithin(Millis(2000));
  if (!self || closed_) co_return;
  const QStringList errors = process->lastErrors();
  if (!code && errors.isEmpty()) co_return;
  explained(noticeId, code, errors);
}

void CodexChat::explained(const QString& noticeId, std::optional<int> code, const QStringList& errors) {
  const ChatNotice* notice = transcript_.find<ChatNotice>(noticeId);
  if (!notice) return;
  QString text = notice->text;
  const QString stopped = QStringLiteral("Codex stopped");
  if (code) text.replace(text.indexOf(stopped), stopped.size(), stopped + QStringLiteral(" with exit code %1").arg(*code));
  for (const QString& line : errors) text += QLatin1Char('\n') + line;
  put(ChatNotice{noticeId, text, true});
  changed();
}

QCoro::Task<> CodexChat::close() {
  if (closed_) co_return;
  closed_ = true;
  changes_.flush();
  alive_ = false;
  expireOpen();
  disconnect(peer_.get(), nullptr, this, nullptr);
  peer_->close();
  QPointer<CodexChat> self(this);
  co_await process_->end();
  if (!self) co_return;
  changed();
  changes_.close();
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
  const ChatApproval* approval = transcript_.find<ChatApproval>(id);
  if (approval && !approval->decision) put(approval->decide(ChatDecision::expired));
}

void CodexChat::expireOpen() {
  const QStringList open = openRequests_.keys();
  for (const QString& id : open) expire(id);
}

}  // namespace vexa
