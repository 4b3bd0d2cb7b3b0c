#include "vexa/core/agents/registry/agent_chats.h"

#include <QCoroTask>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUuid>

#include "vexa/core/agents/chat/chat_queue_store.h"
#include "vexa_chat/src/activity/agent_run_record.h"
#include "vexa/core/agents/runs/agent_cli.h"
#include "vexa_chat/src/activity/iso_time.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

const QRegularExpression& relayHeader() {
  static const QRegularExpression pattern(QStringLiteral("^\\[vexa · [^\\]\\r\\n]{1,200}\\]\\z"));
  return pattern;
}

QString micros(WallTime at) { return QString::number(at.time_since_epoch().count()); }

}  // namespace

AgentChats::AgentChats(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      clock_(deps_.clock ? *deps_.clock : systemClock()),
      writerId_(QStringLiteral("agent-chat-") + randomHex(4)) {}

AgentChats::~AgentChats() {
  for (AgentChat* chat : std::as_const(chats_)) delete chat;
}

// ---- names ----

QString AgentChats::title(const QString& text) {
  const QString line = text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
  return line.size() > 80 ? line.left(79) + QStringLiteral("…") : line;
}

std::optional<QString> AgentChats::nameOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString name = title(*text);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

QString AgentChats::runIdOf(const QString& sessionId, AgentProvider provider) {
  switch (provider) {
    case AgentProvider::claudeCode:
      return QStringLiteral("claude:") + sessionId;
    case AgentProvider::acp:
      return QStringLiteral("acp:") + sessionId;
    default:
      return QStringLiteral("codex:") + sessionId;
  }
}

AgentChat* AgentChats::of(const QString& sessionId) const { return chats_.value(sessionId); }

std::optional<QString> AgentChats::titleOf(const QString& sessionId) const {
  const auto it = titles_.constFind(sessionId);
  if (it == titles_.constEnd()) return std::nullopt;
  return *it;
}

bool AgentChats::owns(const QString& sessionId) const {
  return chats_.contains(sessionId) || starting_.contains(sessionId);
}

std::optional<QString> AgentChats::idOf(const AgentChat* chat) const {
  for (auto it = chats_.constBegin(); it != chats_.constEnd(); ++it) {
    if (it.value() == chat) return it.key();
  }
  return std::nullopt;
}

void AgentChats::dismissInterrupted(std::optional<QString> sessionId) {
  if (sessionId) {
    interrupted_.removeIf([&](const InterruptedChat& entry) { return entry.sessionId == *sessionId; });
  } else {
    interrupted_.clear();
  }
  if (!closing_) emit changed();
}

// ---- logins ----

std::optional<Environment> AgentChats::loginOf(const QString& sessionId) const {
  const auto it = logins_.constFind(sessionId.toLower());
  if (it != logins_.constEnd()) return *it;
  if (chats_.contains(sessionId) || chats_.contains(sessionId.toLower())) return Environment();
  return std::nullopt;
}

QCoro::Task<Environment> AgentChats::loginFor(AgentProvider provider, QString folder, std::optional<QString> sessionId,
                                              std::optional<Environment> picked) {
  if (!sessionId) {
    if (picked) co_return *picked;
    if (environmentFor) co_return environmentFor(provider);
    co_return Environment();
  }
  const QString key = sessionId->toLower();
  if (!logins_.contains(key)) {
    Environment holding;
    if (environmentHolding) holding = co_await environmentHolding(provider, *sessionId, folder);
    logins_.insert(key, holding);
    co_return holding;
  }
  const Environment remembered = logins_.value(key);
  if (chatLogin) co_return chatLogin(provider, remembered);
  co_return remembered;
}

std::optional<Environment> AgentChats::readableLoginOf(const QString& sessionId, AgentProvider provider) const {
  const auto login = loginOf(sessionId);
  if (!login || login->isEmpty() || !chatLogin) return login;
  try {
    chatLogin(provider, *login);
    return login;
  } catch (const StateError&) {
    return std::nullopt;
  }
}

bool AgentChats::usableLogin(AgentProvider provider, const std::optional<Environment>& login) const {
  if (!login || login->isEmpty() || !chatLogin) return true;
  try {
    chatLogin(provider, *login);
    return true;
  } catch (const StateError&) {
    return false;
  }
}

// ---- models and skills ----

namespace {

bool otherVersions(const std::optional<QString>& a, const std::optional<QString>& b) {
  if (!a || !b) return false;
  return AgentReleases::compare(*a, *b) != std::optional<int>(0);
}

}  // namespace

QList<ChatModel> AgentChats::modelsOf(AgentProvider provider, const std::optional<QString>& version) const {
  const auto it = models_.constFind(provider);
  if (it == models_.constEnd() || otherVersions(it->version, version)) return {};
  return it->models;
}

void AgentChats::remember(const AgentChat* chat) {
  const QList<ChatModel> models = chat->models();
  if (models.isEmpty()) return;
  const auto version = AgentCli::versionIn(chat->agentVersion().value_or(QString()));
  const auto it = models_.constFind(chat->provider());
  if (it != models_.constEnd() && it->version && version &&
      AgentReleases::compare(*version, *it->version).value_or(0) < 0) {
    return;
  }
  models_.insert(chat->provider(), {models, version});
}

QCoro::Task<AgentChat*> AgentChats::registerChat(QString sessionId, AgentChat* chat, QString titleText, QString message,
                                                 QList<ChatAttachment> attachments, std::optional<QString> effort,
                                                 std::optional<QString> group, std::optional<QString> model,
                                                 std::optional<ChatPermissionMode> mode, bool resumed) {
  QPointer<AgentChats> self(this);
  QPointer<AgentChat> guard(chat);
  if (closing_) {
    co_await chat->close();
    delete chat;
    throw StateError(QStringLiteral("vexa is closing."));
  }
  if (AgentChat* earlier = chats_.take(sessionId)) {
    QObject::disconnect(watches_.take(sessionId));
    co_await earlier->close();
    earlier->deleteLater();
    if (!self) co_return nullptr;
  }
  chats_.insert(sessionId, chat);
  if (deps_.computerUse) chat->setComputerUse(deps_.computerUse(sessionId));
  order_.removeAll(sessionId);
  order_.append(sessionId);
  interrupted_.removeIf([&](const InterruptedChat& entry) { return entry.sessionId == sessionId; });
  providers_.insert(sessionId, chat->provider());
  titles_.insert(sessionId, title(titleText));
  if (group) groups_.insert(sessionId, *group);
  if (resumed) {
    resumed_.insert(sessionId);
  } else {
    resumed_.remove(sessionId);
  }
  QSet<QString>& seen = seen_[sessionId];
  for (const ChatEntry& entry : chat->entries()) {
    if (const auto* text = entry.as<ChatText>(); text && text->role == ChatRole::user) seen.insert(text->id);
  }
  [[maybe_unused]] auto restoring = restoreQueue(sessionId, chat, resumed);
  observeTurn(chat);
  watches_.insert(sessionId, connect(chat, &AgentChat::changed, this, [this, sessionId] { chatChanged(sessionId); }));
  co_await launched(sessionId, chat);
  if (!self || !guard) co_return nullptr;
  if (mode && chat->permissionModes().contains(*mode)) co_await chat->setPermissionMode(*mode);
  if (model && guard) co_await chat->setModel(*model);
  if (effort && guard) co_await chat->setEffort(*effort);
  if (!self || !guard) co_return nullptr;
  remember(chat);
  if (!closing_) emit changed();
  if (!message.trimmed().isEmpty() || !attachments.isEmpty()) {
    [[maybe_unused]] auto sending = chat->send(message, attachments);
  }
  co_return chat;
}

QCoro::Task<AgentChat*> AgentChats::attachHost(AgentChat* chat, Environment login, QString titleText) {
  const QString sessionId = chat->sessionId().value_or(QString());
  if (!login.isEmpty()) logins_.insert(sessionId.toLower(), login);
  if (chats_.value(sessionId) == chat) {
    titles_.insert(sessionId, title(titleText));
    if (!closing_) emit changed();
    co_return chat;
  }
  AgentChat* registered = co_await registerChat(sessionId, chat, titleText, QString(), {}, std::nullopt, std::nullopt,
                                                std::nullopt, std::nullopt, true);
  co_return registered;
}

// ---- opening and closing ----

QCoro::Task<> AgentChats::open() {
  AgentJournal* writable = co_await journal();
  if (!writable) co_return;
  for (const AgentRunRecord& record : writable->records()) {
    if (record.origin != AgentOrigin::discovered || !record.identity) continue;
    const QString sessionId = record.identity->providerSessionId;
    if (chats_.contains(sessionId)) continue;
    const bool registryRun = record.runId.startsWith(QStringLiteral("codex:")) || record.runId.startsWith(QStringLiteral("acp:")) ||
                             (record.runId.startsWith(QStringLiteral("claude:")) &&
                              record.activity.source.value_or(QString()).startsWith(QStringLiteral("agent-chat")));
    if (!registryRun) continue;
    const AgentActivityPhase phase = record.activity.phase;
    const bool busy = phase == AgentActivityPhase::working || phase == AgentActivityPhase::waitingForApproval ||
                      phase == AgentActivityPhase::waitingForInput;
    const bool listed = std::any_of(interrupted_.begin(), interrupted_.end(),
                                    [&](const InterruptedChat& entry) { return entry.sessionId == sessionId; });
    if (record.provider != AgentProvider::acp && record.process.state == AgentProcessState::alive && busy && !listed) {
      QString name = record.metadata.title.value_or(QString());
      if (name.isEmpty()) {
        if (record.task.trimmed().isEmpty()) {
          name = label(record.provider) + QStringLiteral(" chat");
        } else {
          name = title(record.task);
        }
      }
      InterruptedChat entry;
      entry.cwd = record.cwd;
      entry.provider = record.provider;
      entry.sessionId = sessionId;
      entry.title = name;
      interrupted_.append(entry);
    }
    providers_.insert(sessionId, record.provider);
    co_await ended(sessionId);
    providers_.remove(sessionId);
  }
  if (!interrupted_.isEmpty() && !closing_) emit changed();
}

QCoro::Task<> AgentChats::close(QString sessionId) {
  QPointer<AgentChats> self(this);
  AgentChat* chat = chats_.take(sessionId);
  order_.removeAll(sessionId);
  forgetTurns(sessionId);
  written_.remove(sessionId);
  untaken_.remove(sessionId);
  QObject::disconnect(watches_.take(sessionId));
  if (chat) {
    co_await chat->close();
    chat->deleteLater();
    if (!self) co_return;
  }
  co_await ended(sessionId);
  if (!self) co_return;
  phases_.remove(sessionId);
  if (!closing_) emit changed();
}

void AgentChats::dispose() {
  closing_ = true;
  for (const auto& connection : std::as_const(watches_)) QObject::disconnect(connection);
  watches_.clear();
  // Closed without waiting; each chat goes once its process ended.
  for (AgentChat* chat : std::as_const(chats_)) [[maybe_unused]] auto task = closeAndDelete(chat);
  chats_.clear();
  order_.clear();
}

QCoro::Task<> AgentChats::closeAndDelete(AgentChat* chat) {
  co_await chat->close();
  chat->deleteLater();
}

OneShot<> AgentChats::track() {
  work_.removeIf([](const OneShot<>& done) { return done.isCompleted(); });
  OneShot<> done;
  work_.append(done);
  return done;
}

QCoro::Task<> AgentChats::settled() {
  QPointer<AgentChats> self(this);
  while (self) {
    work_.removeIf([](const OneShot<>& done) { return done.isCompleted(); });
    if (work_.isEmpty()) co_return;
    const OneShot<> next = work_.first();
    co_await next;
  }
}

QCoro::Task<> AgentChats::queuesWritten() {
  if (!deps_.queues) co_return;
  co_await deps_.queues->idle();
}

// ---- change notices and the journal ----

void AgentChats::chatChanged(const QString& sessionId) {
  AgentChat* chat = chats_.value(sessionId);
  if (!chat) return;
  observeTurn(chat);
  followTurns(sessionId, chat);
  keepQueue(sessionId, chat);
  remember(chat);
  [[maybe_unused]] auto reporting = report(sessionId, chat);
  if (!closing_) emit changed();
}

QCoro::Task<AgentJournal*> AgentChats::journal() {
  if (!deps_.journal) co_return nullptr;
  const bool writes = co_await deps_.journal->writes();
  co_return writes ? deps_.journal : nullptr;
}

std::optional<AgentRunRecord> AgentChats::recordOf(const QString& sessionId) const {
  if (!deps_.journal) return std::nullopt;
  return deps_.journal->record(runIdOf(sessionId, providers_.value(sessionId, AgentProvider::codex)));
}

QCoro::Task<> AgentChats::submit(QString type, Json payload, std::optional<AgentRunRecord> record,
                                 std::optional<QString> runId, std::optional<QString> attemptId) {
  AgentJournal* writable = co_await journal();
  if (!writable) co_return;
  ++sequence_;
  AgentEvent event;
  event.eventId = writerId_ + QLatin1Char(':') + QString::number(sequence_);
  if (runId) {
    event.runId = *runId;
  } else if (record) {
    event.runId = record->runId;
  }
  if (attemptId) {
    event.attemptId = *attemptId;
  } else if (record) {
    event.attemptId = record->attemptId;
  }
  event.type = type;
  event.sourceInstanceId = writerId_;
  event.sourceSequence = sequence_;
  event.receivedAt = clock_.now();
  event.payload = std::move(payload);
  co_await writable->submit(std::move(event));
}

QCoro::Task<> AgentChats::launched(QString sessionId, AgentChat* chat) {
  QPointer<AgentChats> self(this);
  QPointer<AgentChat> guard(chat);
  if (!co_await journal()) co_return;
  if (!self || !guard) co_return;
  const auto record = recordOf(sessionId);
  if (record && record->origin != AgentOrigin::discovered) co_return;
  const AgentProvider provider = chat->provider();
  Json payload = Json::object();
  long long attempt = 1;
  if (record) attempt = record->attempt + 1;
  payload["attempt"] = attempt;
  payload["provider"] = toStd(toStored(provider));
  payload["origin"] = "discovered";
  payload["cwd"] = toStd(chat->cwd());
  payload["task"] = toStd(titles_.value(sessionId));
  payload["created"] = toStd(formatIsoTime(clock_.now()));
  QStringList capabilities{QStringLiteral("activityObservation"), QStringLiteral("processObservation"),
                           QStringLiteral("resume")};
  payload["capabilities"] = toStd(capabilities.join(QLatin1Char(',')));
  payload["capabilitiesVersion"] = 3;
  co_await submit(QStringLiteral("launched"), std::move(payload), std::nullopt, runIdOf(sessionId, provider),
                  QStringLiteral("chat-") + micros(clock_.now()));
  if (!self || !guard) co_return;
  const auto now = recordOf(sessionId);
  if (!now) co_return;
  if (!now->identity) {
    Json identity = Json::object();
    identity["provider"] = toStd(toStored(provider));
    identity["hostId"] = "local";
    identity["providerSessionId"] = toStd(sessionId);
    co_await submit(QStringLiteral("sessionIdentified"), std::move(identity), now);
  }
  Json alive = Json::object();
  alive["state"] = "alive";
  co_await submit(QStringLiteral("processObserved"), std::move(alive), recordOf(sessionId));
  if (!self || !guard) co_return;
  phases_.remove(sessionId);
  co_await report(sessionId, chat);
}

long long AgentChats::turnCount(const QString& sessionId, AgentActivityPhase phase) {
  if (phase == AgentActivityPhase::working) return ++turnCounts_[sessionId];
  return turnCounts_.value(sessionId, 0);
}

QCoro::Task<> AgentChats::report(QString sessionId, QPointer<AgentChat> chat) {
  if (!chat) co_return;
  if (!recordOf(sessionId)) co_return;
  if (!chat->alive()) {
    co_await ended(sessionId);
    co_return;
  }
  if (!co_await journal() || !chat) co_return;
  std::optional<AgentActivityPhase> previous;
  if (phases_.contains(sessionId)) previous = phases_.value(sessionId);
  AgentActivityPhase phase;
  bool approval = false;
  for (const ChatEntry& entry : chat->entries()) {
    if (const auto* card = entry.as<ChatApproval>(); card && !card->decision) approval = true;
  }
  if (approval) {
    phase = AgentActivityPhase::waitingForApproval;
  } else if (chat->waiting()) {
    phase = AgentActivityPhase::waitingForInput;
  } else if (chat->running() || !chat->tasks().isEmpty()) {
    phase = AgentActivityPhase::working;
  } else if (!previous || *previous == AgentActivityPhase::idle) {
    phase = AgentActivityPhase::idle;
  } else {
    phase = AgentActivityPhase::responseReady;
  }
  if (previous == phase) co_return;
  phases_.insert(sessionId, phase);
  refreshAttention();
  Json payload = Json::object();
  payload["phase"] = toStd(toStored(phase));
  payload["turnId"] = toStd(QString::number(turnCount(sessionId, phase)));
  co_await submit(QStringLiteral("activityObserved"), std::move(payload), recordOf(sessionId));
}

QCoro::Task<> AgentChats::ended(QString sessionId) {
  phases_.remove(sessionId);
  refreshAttention();
  QPointer<AgentChats> self(this);
  if (!co_await journal() || !self) co_return;
  const auto record = recordOf(sessionId);
  if (!record || record->origin != AgentOrigin::discovered) co_return;
  if (record->process.state == AgentProcessState::alive) {
    Json exited = Json::object();
    exited["state"] = "exited";
    co_await submit(QStringLiteral("processObserved"), std::move(exited), record);
    if (!self) co_return;
  }
  if (const auto now = recordOf(sessionId)) co_await submit(QStringLiteral("forgotten"), Json::object(), now);
}

void AgentChats::refreshAttention() {
  int count = 0;
  if (deps_.chatNotifications && deps_.chatNotifications()) {
    for (const AgentActivityPhase phase : std::as_const(phases_)) {
      if (phase == AgentActivityPhase::waitingForApproval || phase == AgentActivityPhase::waitingForInput) ++count;
    }
  }
  if (count == attentionCount_) return;
  attentionCount_ = count;
  emit attentionChanged(count);
}

// ---- turns ----

void AgentChats::observeTurn(const AgentChat* chat) {
  const bool running = chat->running();
  auto it = turnTimes_.find(chat);
  if (it != turnTimes_.end() && it->first == running) return;
  if (it == turnTimes_.end()) {
    turnTimes_.insert(chat, {running, TurnTimes{}});
    QObject::connect(chat, &QObject::destroyed, this, [this, chat] { turnTimes_.remove(chat); });
    return;
  }
  const WallTime now = clock_.now();
  it->first = running;
  if (running) {
    it->second.started = now;
    it->second.ended.reset();
  } else {
    it->second.ended = now;
  }
}

TurnTimes AgentChats::turnTimesOf(const AgentChat* chat) const { return turnTimes_.value(chat).second; }

OneShot<std::optional<TurnSnapshot>> AgentChats::snapshot(const QString& folder) {
  OneShot<std::optional<TurnSnapshot>> shot;
  if (!deps_.snapshots) {
    shot.complete(std::nullopt);
    return shot;
  }
  auto take = [](TurnSnapshots* snapshots, QString where, OneShot<std::optional<TurnSnapshot>> out,
                 OneShot<> done) -> QCoro::Task<> {
    std::optional<TurnSnapshot> result;
    try {
      result = co_await snapshots->take(where);
    } catch (...) {
      result.reset();
    }
    out.complete(result);
    done.complete();
  };
  [[maybe_unused]] auto task = take(deps_.snapshots, folder, shot, track());
  return shot;
}

void AgentChats::followTurns(const QString& sessionId, AgentChat* chat) {
  QSet<QString>& seen = seen_[sessionId];
  for (const ChatEntry& entry : chat->entries()) {
    const auto* text = entry.as<ChatText>();
    if (!text || text->role != ChatRole::user || text->queued || text->delivery == ChatDelivery::failed ||
        seen.contains(text->id)) {
      continue;
    }
    seen.insert(text->id);
    const auto shot = snapshot(chat->cwd());
    if (!startSnapshots_.contains(sessionId)) {
      startSnapshots_.insert(sessionId, shot);
      startMessages_.insert(sessionId, text->id);
      [[maybe_unused]] auto pinning = pinChatStart(sessionId, chat, shot);
    }
    if (openTurns_.contains(sessionId)) {
      [[maybe_unused]] auto closing = closeTurn(sessionId, chat, openTurns_.value(sessionId), shot, track());
    }
    openTurns_.insert(sessionId, OpenTurn{shot, text->id});
  }
  if (wasRunning_.value(sessionId) && !chat->running()) {
    if (openTurns_.contains(sessionId)) {
      const OpenTurn turn = openTurns_.take(sessionId);
      OneShot<> filed = track();
      turnClosings_.insert(sessionId, filed);
      [[maybe_unused]] auto closing = closeTurn(sessionId, chat, turn, snapshot(chat->cwd()), filed);
    }
  }
  wasRunning_.insert(sessionId, chat->running());
}

QCoro::Task<> AgentChats::closeTurn(QString sessionId, QPointer<AgentChat> chat, OpenTurn turn,
                                    OneShot<std::optional<TurnSnapshot>> end, OneShot<> filed) {
  QPointer<AgentChats> self(this);
  const auto done = qScopeGuard([filed]() mutable { filed.complete(); });
  const std::optional<TurnSnapshot> before = co_await turn.before;
  const std::optional<TurnSnapshot> after = co_await end;
  if (!self || !chat || !before || !after || before->root != after->root) co_return;
  const QSet<QString> edited = editedIn(chat, turn.message, after->root);
  ChatTurnChanges changes;
  try {
    changes = co_await deps_.snapshots->diff(*before, *after, edited);
  } catch (...) {
    co_return;
  }
  if (!self || !chat || chats_.value(sessionId) != chat) co_return;
  turnStarts_[sessionId].insert(turn.message, *before);
  turnEnds_[sessionId].insert(turn.message, *after);
  chat->setTurnChanges(turn.message, changes);
  const auto start = startSnapshots_.constFind(sessionId);
  if (start != startSnapshots_.constEnd() && !start->sameAs(turn.before)) {
    const auto startShot = *start;
    const std::optional<TurnSnapshot> first = co_await startShot;
    if (self && chat && first && first->root == after->root) {
      try {
        const QSet<QString> sinceEdited = editedIn(chat, std::nullopt, after->root);
        const ChatTurnChanges since = co_await deps_.snapshots->diff(*first, *after, sinceEdited);
        if (self && chat && chats_.value(sessionId) == chat) {
          QSet<QString> paths = sinceEdited;
          for (const ChatTurnChanges& each : chat->turnChanges()) {
            for (const ChatTurnFile& file : each.files) {
              paths.insert(file.path);
              if (file.oldPath) paths.insert(*file.oldPath);
            }
          }
          chat->setSinceStart(since.within(paths));
        }
      } catch (...) {
      }
    }
  }
  if (chat) chat->announce();
}

QSet<QString> AgentChats::editedIn(const AgentChat* chat, const std::optional<QString>& messageId,
                                   const QString& root) const {
  QSet<QString> out;
  const PathStyle& paths = PathStyle::system();
  bool collecting = !messageId;
  for (const ChatEntry& entry : chat->entries()) {
    if (const auto* text = entry.as<ChatText>(); text && text->role == ChatRole::user && !text->queued) {
      if (messageId) {
        if (collecting) break;
        if (text->id == *messageId) collecting = true;
      }
      continue;
    }
    if (!collecting) continue;
    const auto* tool = entry.as<ChatTool>();
    if (!tool || tool->kind != ChatToolKind::fileChange || tool->status != ChatToolStatus::completed) continue;
    for (const ChatFileChange& file : tool->files) {
      const QString absolute = paths.isAbsolute(file.path) ? file.path : paths.join(chat->cwd(), file.path);
      if (paths.same(absolute, root)) continue;
      if (const auto inside = paths.inside(root, absolute)) out.insert(paths.portable(*inside));
    }
  }
  return out;
}

QCoro::Task<> AgentChats::pinChatStart(QString sessionId, QPointer<AgentChat> chat,
                                       OneShot<std::optional<TurnSnapshot>> start) {
  QPointer<AgentChats> self(this);
  OneShot<> tracked = track();
  const auto done = qScopeGuard([tracked]() mutable { tracked.complete(); });
  const std::optional<TurnSnapshot> snapshot = co_await start;
  if (!self || !chat || !snapshot || !deps_.refs || chats_.value(sessionId) != chat) co_return;
  const auto login = loginOf(sessionId);
  std::optional<QString> first;
  if (login && !login->isEmpty()) first = login->first();
  QString chatId = sessionId;
  if (const auto reported = chat->sessionId()) chatId = *reported;
  const QString key = deps_.refs->chatKey(toStored(chat->provider()), first, chatId);
  try {
    co_await deps_.refs->pinChat(snapshot->root, key, snapshot->tree, snapshot->at, snapshot->head,
                                 resumed_.contains(sessionId));
  } catch (...) {
  }
}

std::optional<TurnSnapshot> AgentChats::turnStart(const AgentChat* chat, const QString& messageId) const {
  const auto id = idOf(chat);
  if (!id || !turnStarts_.value(*id).contains(messageId)) return std::nullopt;
  return turnStarts_.value(*id).value(messageId);
}

std::optional<TurnSnapshot> AgentChats::turnEnd(const AgentChat* chat, const QString& messageId) const {
  const auto id = idOf(chat);
  if (!id || !turnEnds_.value(*id).contains(messageId)) return std::nullopt;
  return turnEnds_.value(*id).value(messageId);
}

std::optional<ChatStart> AgentChats::chatStart(const AgentChat* chat) const {
  const auto id = idOf(chat);
  if (!id || !startMessages_.contains(*id)) return std::nullopt;
  return ChatStart{startMessages_.value(*id), resumed_.contains(*id), startSnapshots_.value(*id)};
}

std::optional<OneShot<>> AgentChats::turnClosed(const AgentChat* chat) const {
  const auto id = idOf(chat);
  if (!id || !turnClosings_.contains(*id)) return std::nullopt;
  return turnClosings_.value(*id);
}

void AgentChats::forgetTurns(const QString& sessionId) {
  turnClosings_.remove(sessionId);
  seen_.remove(sessionId);
  openTurns_.remove(sessionId);
  wasRunning_.remove(sessionId);
  startSnapshots_.remove(sessionId);
  startMessages_.remove(sessionId);
  resumed_.remove(sessionId);
  turnStarts_.remove(sessionId);
  turnEnds_.remove(sessionId);
}

// ---- queued messages ----

QList<ChatText> AgentChats::queueOf(const AgentChat* chat) {
  QList<ChatText> out;
  for (const ChatEntry& entry : chat->entries()) {
    const auto* text = entry.as<ChatText>();
    if (!text || !text->queued) continue;
    const QString first = text->text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (relayHeader().match(first).hasMatch()) continue;
    out << *text;
  }
  return out;
}

QCoro::Task<> AgentChats::restoreQueue(QString sessionId, QPointer<AgentChat> chat, bool resumed) {
  written_.remove(sessionId);
  untaken_.remove(sessionId);
  if (!deps_.queues || !chat) co_return;
  if (!resumed) {
    restored(sessionId, chat, {});
    co_return;
  }
  QPointer<AgentChats> self(this);
  try {
    const QList<ChatText> saved = co_await deps_.queues->load(sessionId);
    if (self && chat) restored(sessionId, chat, saved);
  } catch (...) {
  }
}

void AgentChats::restored(const QString& sessionId, AgentChat* chat, const QList<ChatText>& saved) {
  if (chats_.value(sessionId) != chat) return;
  const qsizetype before = queueOf(chat).size();
  QList<ChatDraft> drafts;
  for (const ChatText& text : saved) drafts << ChatDraft{text.attachments, text.text};
  chat->restoreQueued(drafts);
  const QList<ChatText> queue = queueOf(chat);
  // What the chat did not take back stays saved, after the chat's own queue, in every later write.
  const qsizetype taken = std::clamp<qsizetype>(queue.size() - before, 0, saved.size());
  untaken_.insert(sessionId, saved.mid(taken));
  written_.insert(sessionId, queue.size() == saved.size() ? queue : QList<ChatText>());
  keepQueue(sessionId, chat);
}

void AgentChats::keepQueue(const QString& sessionId, const AgentChat* chat) {
  if (!deps_.queues || !written_.contains(sessionId)) return;
  const QList<ChatText> queue = queueOf(chat);
  if (queue == written_.value(sessionId)) return;
  written_.insert(sessionId, queue);
  deps_.queues->save(sessionId, queue + untaken_.value(sessionId));
}

}  // namespace vexa
