// The spine of a Claude Code chat: command line, environment, the line protocol and its dispatch,
// control requests, the states of a turn and the end of the session.
#include "vexa/core/agents/chat/claude_chat.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUtf8StringView>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

constexpr Millis kRequestWait{20000};
constexpr Millis kStopWait{3000};

const QRegularExpression& uuidPattern() {
  static const QRegularExpression pattern(QStringLiteral(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\z"));
  return pattern;
}

bool isUuid(const std::optional<QString>& text) {
  return text && uuidPattern().match(*text).hasMatch();
}

void setVariable(QList<std::pair<QString, QString>>& environment, const QString& name,
                 const QString& value) {
  for (auto& entry : environment) {
    if (entry.first == name) {
      entry.second = value;
      return;
    }
  }
  environment.append({name, value});
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<QString> textAt(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return fromStd(value->get<std::string>());
}

}  // namespace

// ---- start ----

QList<std::pair<QString, QString>> ClaudeChat::environmentFor(
    const QList<std::pair<QString, QString>>& parent,
    const QList<std::pair<QString, QString>>& extra, bool forChat) {
  QList<std::pair<QString, QString>> environment;
  if (forChat) setVariable(environment, QStringLiteral("CLAUDE_CODE_ENABLE_TODO_TOOLS"), QStringLiteral("1"));
  for (const auto& [name, value] : withoutHostSession(parent)) setVariable(environment, name, value);
  for (const auto& [name, value] : withoutHostSession(extra)) setVariable(environment, name, value);
  if (forChat) {
    setVariable(environment, QStringLiteral("CLAUDE_CODE_EMIT_SESSION_STATE_EVENTS"), QStringLiteral("1"));
  }
  return environment;
}

QStringList ClaudeChat::argumentsFor(const QString& cwd, const QString& sessionId,
                                     const StartOptions& options) {
  QStringList arguments{QStringLiteral("-p"),
                        QStringLiteral("--input-format"),
                        QStringLiteral("stream-json"),
                        QStringLiteral("--output-format"),
                        QStringLiteral("stream-json"),
                        QStringLiteral("--verbose"),
                        QStringLiteral("--include-partial-messages"),
                        QStringLiteral("--permission-prompt-tool"),
                        QStringLiteral("stdio")};
  if (options.fork) {
    arguments << QStringLiteral("--resume") << *options.resume;
    if (options.resumeAt) arguments << QStringLiteral("--resume-session-at") << *options.resumeAt;
    arguments << QStringLiteral("--fork-session") << QStringLiteral("--session-id") << sessionId;
  } else if (!options.resume) {
    arguments << QStringLiteral("--session-id") << sessionId;
    if (options.name && !options.name->trimmed().isEmpty()) {
      arguments << QStringLiteral("--name") << *options.name;
    }
  } else {
    arguments << QStringLiteral("--resume") << *options.resume;
  }
  if (options.mcpConfig) arguments << QStringLiteral("--mcp-config") << *options.mcpConfig;
  for (const QString& folder : options.folders) {
    if (folder != cwd) arguments << QStringLiteral("--add-dir") << folder;
  }
  if (!options.persist || options.side) arguments << QStringLiteral("--no-session-persistence");
  if (options.side) {
    arguments << QStringLiteral("--append-system-prompt") << *options.side
              << QStringLiteral("--system-prompt-snapshot") << QStringLiteral("off");
  }
  if (!options.agentCredit) {
    arguments << QStringLiteral("--settings")
              << QStringLiteral(R"({"attribution":{"commit":"","pr":""}})");
  }
  return arguments;
}

namespace {

QString checkedSession(const QString& sessionId, const ClaudeChat::StartOptions& options) {
  const QString session = !options.fork && options.resume ? *options.resume : sessionId;
  const bool valid = isUuid(session) && (!options.fork || isUuid(options.resume)) &&
                     (!options.resumeAt || (options.fork && isUuid(options.resumeAt))) &&
                     (!options.side || options.fork);
  if (!valid) {
    throw ArgumentError(QStringLiteral("A Claude Code chat needs a session ID."),
                        QStringLiteral("sessionId"), sessionId);
  }
  return session;
}

}  // namespace

std::unique_ptr<ClaudeChat> ClaudeChat::start(const QString& cwd, const QString& executable,
                                              const QString& sessionId, StartOptions options) {
  const QString session = checkedSession(sessionId, options);
  const auto environment = withoutDeclinedKey(environmentFor(processEnvironment(), options.environment, true));
  AgentProcess::Options processOptions{.workingDirectory = cwd,
                                       .environment = environment,
                                       .includeParentEnvironment = false,
                                       .clock = options.clock};
  auto process = AgentProcess::start(executable, argumentsFor(cwd, session, options),
                                     std::move(processOptions));
  std::unique_ptr<ClaudeChat> chat(new ClaudeChat(cwd, session, options));
  AgentProcess* raw = process.get();
  chat->process_ = std::move(process);
  chat->write_ = [raw](const QString& line) { return raw->writeln(line); };
  connect(raw, &AgentProcess::output, chat.get(), &ClaudeChat::receiveOutput);
  connect(raw, &AgentProcess::outputEnded, chat.get(), &ClaudeChat::outputEnded);
  chat->setUp(options);
  return chat;
}

std::unique_ptr<ClaudeChat> ClaudeChat::over(const QString& cwd, const QString& sessionId,
                                             std::function<bool(const QString&)> write,
                                             StartOptions options) {
  const QString session = checkedSession(sessionId, options);
  std::unique_ptr<ClaudeChat> chat(new ClaudeChat(cwd, session, options));
  chat->write_ = std::move(write);
  chat->setUp(options);
  return chat;
}

ClaudeChat::ClaudeChat(QString cwd, QString sessionId, const StartOptions& options)
    : clock_(options.clock ? *options.clock : systemClock()),
      hooks_(options.hooks ? options.hooks : std::make_shared<ClaudeChatHooks>()),
      cwd_(std::move(cwd)),
      sessionId_(std::move(sessionId)),
      changes_(clock_) {
  connect(&changes_, &ChatChanges::notice, this, &AgentChat::changed);
  for (const QString& folder : options.folders) {
    if (folder != cwd_ && !folders_.contains(folder)) folders_.append(folder);
  }
}

void ClaudeChat::setUp(const StartOptions& options) {
  for (const ChatEntry& entry : options.history) {
    add(entry);
    if (const auto* question = entry.as<ChatQuestion>(); question && !question->reply && question->reopened) {
      cutOffQuestion_ = question->id;
    }
    if (const auto* text = entry.as<ChatText>()) {
      if (!idleSince_ || text->time > *idleSince_) idleSince_ = text->time;
    }
  }
  if (options.side) {
    add(ChatNotice{local(), QStringLiteral("Side chat: a copy of this chat up to its last finished turn. Not saved.")});
  } else if (options.fork) {
    add(ChatNotice{local(), QStringLiteral("A copy, continued in vexa. The original session is unchanged.")});
  }
  [[maybe_unused]] auto learning = learn();
}

ClaudeChat::~ClaudeChat() {
  // Nobody hears of a chat that is going; coroutines still waiting on it see it gone.
  disconnect(&changes_, nullptr, this, nullptr);
  changes_.close();
  if (process_) disconnect(process_.get(), nullptr, this, nullptr);
  // Requests still waiting end now, so no coroutine waits on a chat that is gone.
  alive_ = false;
  endRequests();
}

std::optional<qint64> ClaudeChat::pid() const {
  if (!alive_ || !process_) return std::nullopt;
  return process_->pid();
}

// ---- helpers ----

QString ClaudeChat::local() {
  return QStringLiteral("local:%1:%2").arg(++localCount_).arg(QRandomGenerator::global()->bounded(1 << 30));
}

QString ClaudeChat::uuid4() {
  QByteArray bytes = randomBytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  const QString hex = QString::fromLatin1(bytes.toHex());
  return QStringLiteral("%1-%2-%3-%4-%5")
      .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

void ClaudeChat::add(ChatEntry entry) {
  transcript_.append(std::move(entry));
  if (transcript_.size() > kMaxEntries) transcript_.removeAt(0);
}

void ClaudeChat::put(ChatEntry entry) {
  if (!transcript_.replace(entry)) add(std::move(entry));
}

void ClaudeChat::changed() { changes_.immediate(); }

void ClaudeChat::announce() { changes_.immediate(); }

bool ClaudeChat::emitLine(const Json& message) {
  if (!alive_) return false;
  if (!write_ || !write_(dumpJsonText(message))) {
    ended();
    return false;
  }
  return true;
}

std::optional<QString> ClaudeChat::commandOf(const std::optional<QString>& toolUseId) const {
  if (!toolUseId) return std::nullopt;
  const auto* tool = transcript_.find<ChatTool>(*toolUseId);
  if (!tool || tool->kind != ChatToolKind::command) return std::nullopt;
  return tool->title;
}

// ---- reading ----

void ClaudeChat::receiveOutput(const QByteArray& chunk) {
  QPointer<ClaudeChat> self(this);
  lines_.feed(chunk, [&] { return !self.isNull(); });
}

void ClaudeChat::outputEnded() {
  lines_.finish();
  ended();
}

void ClaudeChat::receive(const QString& line) {
  // Malformed bytes were read as U+FFFD: one of them does not end the chat.
  if (line.isEmpty()) return;
  const QByteArray bytes = line.toUtf8();
  const Json message = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return;
  dispatch(message);
}

void ClaudeChat::dispatch(const Json& message) {
  const QString type = textAt(message, "type").value_or(QString());
  const Json* parent = member(message, "parent_tool_use_id");
  const bool fromSubagent = parent && !parent->is_null();
  if (type == QLatin1String("system")) {
    if (taskFrame(message)) {
      changed();
      return;
    }
    const QString subtype = textAt(message, "subtype").value_or(QString());
    if (subtype == QLatin1String("session_state_changed")) {
      state(textAt(message, "state").value_or(QString()));
    } else if (subtype == QLatin1String("api_retry")) {
      retrying(message);
    } else {
      if (auto mode = textAt(message, "permissionMode")) {
        if (auto known = chatPermissionModeOf(*mode)) permissionMode_ = known;
      }
      if (subtype == QLatin1String("init")) init(message);
    }
    changed();
  } else if (type == QLatin1String("rate_limit_event")) {
    if (const Json* info = member(message, "rate_limit_info")) hooks_->rateLimit(*info);
    changed();
  } else if (fromSubagent && (type == QLatin1String("stream_event") ||
                              type == QLatin1String("assistant") || type == QLatin1String("user"))) {
    if (type == QLatin1String("stream_event")) return;
    if (type == QLatin1String("assistant")) hooks_->spent(message, true);
    if (subagent(message)) changed();
  } else if (type == QLatin1String("stream_event")) {
    const Json* event = member(message, "event");
    if (event && streamed(*event) && alive_ && !closed_) {
      changes_.streaming();
    } else {
      changed();
    }
  } else if (type == QLatin1String("assistant")) {
    assistantLine(message);
    changed();
  } else if (type == QLatin1String("user")) {
    static const Json none;
    const Json* inner = member(message, "message");
    const Json* result = member(message, "tool_use_result");
    toolResults(inner ? *inner : none, result ? *result : none);
    changed();
  } else if (type == QLatin1String("command_lifecycle")) {
    lifecycle(message);
    changed();
  } else if (type == QLatin1String("result")) {
    result(message);
  } else if (type == QLatin1String("control_response")) {
    answered(message);
  } else if (type == QLatin1String("control_request")) {
    controlRequest(message);
    changed();
  } else if (type == QLatin1String("control_cancel_request")) {
    if (auto id = textAt(message, "request_id")) cancelRequest(*id);
    changed();
  }
}

void ClaudeChat::init(const Json& message) {
  if (auto version = textAt(message, "claude_code_version")) version_ = version;
  if (auto session = textAt(message, "session_id"); isUuid(session)) sessionId_ = *session;
  if (auto model = textAt(message, "model")) reportedModel_ = model;
  if (const Json* servers = member(message, "mcp_servers")) hooks_->mcpServers(*servers);
  const Json* slash = member(message, "slash_commands");
  const std::pair<const char*, const char*> builtIn[] = {
      {"compact", "Compact the conversation to free context"},
      {"init", "Write CLAUDE.md for this project"}};
  for (const auto& [name, description] : builtIn) {
    if (!slash || !slash->is_array()) break;
    bool listed = false;
    for (const Json& item : *slash) listed = listed || (item.is_string() && item.get<std::string>() == name);
    const QString named = QString::fromLatin1(name);
    const bool known = std::any_of(commands_.cbegin(), commands_.cend(),
                                   [&named](const ChatCommand& command) { return command.name == named; });
    if (listed && !known) {
      commands_.append(ChatCommand{named, QString::fromLatin1(description), std::nullopt, QStringLiteral("/")});
    }
  }
}

void ClaudeChat::assistantLine(const Json& message) {
  const std::optional<QString> error = textAt(message, "error");
  if (error == QLatin1String("authentication_failed")) {
    signedOut_ = QStringLiteral(
        "Claude Code's sign-in no longer works. Sign in again with `claude auth login` in a "
        "terminal, then retry.");
    signInFailed_ = true;
  }
  if (textAt(message, "api_error") == QLatin1String("usage_limit_reached")) {
    if (const Json* params = member(message, "api_error_params"); params && params->is_object()) {
      if (const Json* info = member(*params, "rate_limit_info")) hooks_->rateLimit(*info);
    }
  }
  static const Json none;
  const Json* inner = member(message, "message");
  if (!error) {
    hooks_->spent(message, false);
    const Json* uuid = member(message, "uuid");
    assistant(inner ? *inner : none, uuid ? *uuid : none);
  } else {
    failed(inner ? *inner : none);
  }
}

void ClaudeChat::failed(const Json& message) {
  if (!message.is_object()) return;
  const Json* content = member(message, "content");
  const QString text = textOf(content ? *content : Json()).trimmed();
  if (text.isEmpty()) return;
  lastFailure_ = text;
  add(ChatNotice{local(), text, true});
}

// ---- control requests ----

QCoro::Task<std::optional<Json>> ClaudeChat::request(Json body, std::function<void(QString)> refused) {
  if (!alive_) co_return std::nullopt;
  const QString id = QStringLiteral("vexa-") + local();
  OneShot<std::optional<Json>> answer;
  pending_.insert(id, answer);
  if (refused) refusals_.insert(id, std::move(refused));
  Json line = Json::object();
  line["type"] = "control_request";
  line["request_id"] = toStd(id);
  line["request"] = std::move(body);
  emitLine(line);
  QPointer<ClaudeChat> self(this);
  clock_.after(kRequestWait).then([self, id, answer]() mutable {
    if (!self) return;
    auto it = self->pending_.find(id);
    if (it == self->pending_.end() || !it->sameAs(answer)) return;
    self->pending_.erase(it);
    self->refusals_.remove(id);
    answer.complete(std::nullopt);
  });
  std::optional<Json> result = co_await answer;
  co_return result;
}

void ClaudeChat::answered(const Json& message) {
  const Json* response = member(message, "response");
  if (!response || !response->is_object()) return;
  const QString id = textAt(*response, "request_id").value_or(QString());
  auto refused = refusals_.take(id);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  OneShot<std::optional<Json>> answer = *it;
  pending_.erase(it);
  if (answer.isCompleted()) return;
  const bool success = textAt(*response, "subtype") == QLatin1String("success");
  if (!success && refused) {
    const Json* error = member(*response, "error");
    refused(clean(error ? *error : Json()).value_or(QStringLiteral("Claude Code refused it.")));
  }
  if (!success) {
    answer.complete(std::nullopt);
    return;
  }
  const Json* inner = member(*response, "response");
  answer.complete(std::optional<Json>(inner && inner->is_object() ? *inner : Json::object()));
}

void ClaudeChat::endRequests() {
  auto pending = std::exchange(pending_, {});
  refusals_.clear();
  for (auto& answer : pending) answer.complete(std::nullopt);
}

QCoro::Task<> ClaudeChat::learn() {
  QPointer<ClaudeChat> self(this);
  Json body = Json::object();
  body["subtype"] = "initialize";
  const std::optional<Json> answer = co_await request(std::move(body));
  if (!self || !answer) co_return;
  const Json* account = member(*answer, "account");
  if (account && account->is_object()) {
    if (member(*account, "subscriptionType")) subscribed_ = true;
    const auto provider = textAt(*account, "apiProvider");
    if ((!provider || provider == QLatin1String("firstParty")) &&
        textAt(*account, "tokenSource") == QLatin1String("none") && !member(*account, "apiKeySource") &&
        !member(*account, "subscriptionType") && !member(*account, "email")) {
      signedOut_ = QStringLiteral(
          "Claude Code is not signed in. Sign in with `claude auth login` in a terminal, then send.");
      changed();
    }
  }
  if (const Json* commands = member(*answer, "commands"); commands && commands->is_array()) {
    QList<ChatCommand> list;
    for (const Json& item : *commands) {
      auto name = textAt(item, "name");
      if (!name) continue;
      ChatCommand command{*name, textAt(item, "description").value_or(QString()), std::nullopt,
                          QStringLiteral("/")};
      if (auto hint = textAt(item, "argumentHint"); hint && !hint->isEmpty()) command.hint = hint;
      list.append(command);
    }
    commands_ = list;
    changed();
  }
  co_await learnModels();
}

// ---- turns ----

void ClaudeChat::idle() {
  idleSince_ = clock_.now();
  if (!idleTimer_) idleTimer_ = clock_.makeTimer(false, [this] { changed(); });
  idleTimer_->start(subscribed_ ? Millis(3600000) : Millis(300000));
}

void ClaudeChat::result(const Json& message) {
  idle();
  const bool isError = jsonBool(message, "is_error").value_or(false);
  errorResult_ = isError ? textAt(message, "result") : std::nullopt;
  if (!isError) {
    signedOut_.reset();
    signInFailed_ = false;
  }
  finish(&message);
  if (!stateEvents_) next();
}

void ClaudeChat::finish(const Json* result) {
  if (stopTimer_) stopTimer_->stop();
  taskPlanId_.reset();
  blockTypes_.clear();
  usedBlocks_.clear();
  const bool stopped = stopping_;
  running_ = stopping_ = runningSeen_ = false;
  if (retry_) {
    const QString times = retry_->attempt == 1 ? QStringLiteral("once")
                                               : QStringLiteral("%1 times").arg(retry_->attempt);
    put(ChatNotice{retry_->noticeId, QStringLiteral("Claude Code retried %1 after %2").arg(times, retry_->reason)});
    retry_.reset();
  }
  if (stopped) {
    add(ChatNotice{local(), QStringLiteral("You stopped the turn")});
  } else if (result && jsonBool(*result, "is_error").value_or(false)) {
    const QString text = textAt(*result, "result").value_or(
        textAt(*result, "subtype").value_or(QStringLiteral("error")));
    if (text != lastFailure_) add(ChatNotice{local(), QStringLiteral("The turn failed: ") + text, true});
  }
  lastFailure_.reset();
  expireOpen();
  const ChatEntryList entries = transcript_.entries();
  for (const ChatEntry& entry : entries) {
    if (const auto* text = entry.as<ChatText>(); text && text->streaming) {
      put(text->copy({.streaming = false}));
    } else if (const auto* tool = entry.as<ChatTool>(); tool && tool->status == ChatToolStatus::running) {
      put(tool->copy(std::nullopt, std::nullopt,
                     stopped ? ChatToolStatus::failed : ChatToolStatus::completed));
    }
  }
  changed();
}

void ClaudeChat::state(const QString& state) {
  stateEvents_ = true;
  if (state == QLatin1String("running")) {
    runningSeen_ = true;
    expireReopened();
    if (!running_) {
      signInFailed_ = false;
      errorResult_.reset();
      running_ = true;
      stopping_ = false;
    }
  } else if (state == QLatin1String("idle")) {
    if (!running_) {
      next();
    } else if (runningSeen_) {
      finish(nullptr);
      next();
    }
  }
}

void ClaudeChat::retrying(const Json& message) {
  const long long attempt = jsonInt(message, "attempt").value_or(retry_ ? retry_->attempt + 1 : 1);
  const auto error = textAt(message, "error");
  const auto status = jsonInt(message, "error_status");
  QString reason;
  if (error && status) {
    reason = QStringLiteral("%1 (%2)").arg(*error).arg(*status);
  } else if (error) {
    reason = *error;
  } else if (status) {
    reason = QStringLiteral("error %1").arg(*status);
  } else {
    reason = QStringLiteral("an API error");
  }
  const QString id = retry_ ? retry_->noticeId : local();
  retry_ = RetryState{attempt, id, reason};
  QString text = QStringLiteral("Retrying after %1 · attempt %2").arg(reason).arg(attempt);
  if (auto most = jsonInt(message, "max_retries")) text += QStringLiteral(" of %1").arg(*most);
  put(ChatNotice{id, text});
}

// ---- the end ----

void ClaudeChat::ended() {
  if (!alive_) return;
  alive_ = false;
  if (stopTimer_) stopTimer_->stop();
  running_ = false;
  expireOpen();
  endRequests();
  for (const auto& task : QList(runningTasks_)) taskEnded(task.first, ChatTaskEnd::unknown, std::nullopt);
  for (auto it = sending_.cbegin(); it != sending_.cend(); ++it) {
    deliver(it.value(), ChatDelivery::failed, QStringLiteral("Claude Code stopped before taking it"));
  }
  sending_.clear();
  if (!closed_) {
    const QString id = local();
    add(ChatNotice{id, QStringLiteral("Claude Code stopped. Resume the session to continue."), true});
    [[maybe_unused]] auto explaining = explain(id);
  }
  changed();
}

QCoro::Task<> ClaudeChat::explain(QString noticeId) {
  if (!process_) co_return;
  QPointer<ClaudeChat> self(this);
  AgentProcess* process = process_.get();
  const std::optional<int> code = co_await process->exitCodeWithin(Millis(2000));
  if (!self || self->closed_) co_return;
  const QStringList errors = process->lastErrors();
  if (!code && errors.isEmpty()) co_return;
  QString text = QStringLiteral("Claude Code stopped");
  if (code) text += QStringLiteral(" with exit code %1").arg(*code);
  text += QStringLiteral(". Resume the session to continue.");
  for (const QString& line : errors) text += QLatin1Char('\n') + line;
  put(ChatNotice{noticeId, text, true});
  changed();
}

QCoro::Task<> ClaudeChat::interrupt() {
  if (!running_ || !alive_) co_return;
  stopping_ = true;
  Json line = Json::object();
  line["type"] = "control_request";
  line["request_id"] = toStd(QStringLiteral("interrupt-") + local());
  line["request"] = Json{{"subtype", "interrupt"}};
  emitLine(line);
  if (!stopTimer_) stopTimer_ = clock_.makeTimer(false, [this] { stopTimedOut(); });
  stopTimer_->start(kStopWait);
}

void ClaudeChat::stopTimedOut() {
  if (!alive_ || !running_ || !stopping_) return;
  add(ChatNotice{local(),
                 QStringLiteral("Claude Code did not stop the turn, so vexa ended it. Resume the session to go on."),
                 true});
  changed();
  [[maybe_unused]] auto closing = close();
}

QCoro::Task<> ClaudeChat::close() {
  if (closed_) co_return;
  closed_ = true;
  changes_.flush();
  if (idleTimer_) idleTimer_->stop();
  if (stopTimer_) stopTimer_->stop();
  alive_ = running_ = false;
  expireOpen();
  endRequests();
  QPointer<ClaudeChat> self(this);
  if (process_) {
    disconnect(process_.get(), nullptr, this, nullptr);
    co_await process_->end();
    if (!self) co_return;
  }
  changes_.immediate();
  changes_.close();
}

// ---- settings the other parts own; what the turn needs of them ----

void ClaudeChat::setPlanning(bool on) {
  [[maybe_unused]] auto changing =
      setPermissionMode(on ? ChatPermissionMode::plan : ChatPermissionMode::manual);
}

}  // namespace vexa
