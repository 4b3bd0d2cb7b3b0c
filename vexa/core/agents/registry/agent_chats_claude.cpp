// The parts of the registry that start Claude Code itself (kept apart from the journal's records,
// whose process record shares a name with the agent process class).
#include <QCoroTask>
#include <QDir>
#include <QScopeGuard>
#include <QUuid>

#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa/core/agents/registry/agent_chats.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

QString AgentRuns::newSessionId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// ---- starting ----

QCoro::Task<AgentChat*> AgentChats::claude(QString folder, QString executable, std::optional<ChatPermissionMode> mode,
                                           ClaudeChatRequest request) {
  if (request.resume && !request.fork) {
    if (AgentChat* live = chats_.value(*request.resume); live && live->alive()) co_return live;
  }
  const bool resumed = request.resume.has_value();
  // No conditional expressions of class type in this coroutine: g++ 12 destroys their temporaries twice.
  QString sessionId;
  if (request.fork || !resumed) {
    sessionId = AgentRuns::newSessionId();
  } else {
    sessionId = request.resume->toLower();
  }
  starting_.insert(sessionId);
  QPointer<AgentChats> self(this);
  // The id leaves the starting set however the start ends.
  const auto leave = qScopeGuard([self, sessionId] {
    if (self) self->starting_.remove(sessionId);
  });

  std::optional<QString> resumedId;
  if (resumed) resumedId = request.resume;
  const Environment login = co_await loginFor(AgentProvider::claudeCode, folder, resumedId, request.account);
  if (!self) throw StateError(QStringLiteral("vexa is closing."));
  ClaudeChat::StartOptions options;
  options.agentCredit = false;
  if (deps_.agentCredit) options.agentCredit = deps_.agentCredit();
  for (auto it = login.constBegin(); it != login.constEnd(); ++it) options.environment.append({it.key(), it.value()});
  options.folders = request.folders;
  options.fork = request.fork && resumed;
  options.mcpConfig = request.mcpConfig;
  if (!resumed) {
    if (request.title) {
      options.name = nameOf(request.title);
    } else {
      options.name = nameOf(request.task);
    }
  }
  options.resume = request.resume;
  options.clock = deps_.clock;
  QString startId = sessionId;
  if (resumed && !request.fork) startId = *request.resume;
  std::unique_ptr<ClaudeChat> started = ClaudeChat::start(folder, executable, startId, options);
  if (!login.isEmpty() && !logins_.contains(sessionId)) logins_.insert(sessionId, login);
  QString titleText;
  if (request.title) {
    titleText = *request.title;
  } else if (request.task) {
    titleText = *request.task;
  }
  QString message;
  if (request.task) message = *request.task;
  AgentChat* chat = co_await registerChat(sessionId, started.release(), titleText, message,
                                          request.attachments, request.effort, request.group, request.model, mode, resumed);
  co_return chat;
}

QCoro::Task<QList<ChatModel>> AgentChats::loadModels(AgentProvider provider, QString executable,
                                                     std::optional<QString> version) {
  const QList<ChatModel> cached = modelsOf(provider, version);
  if (!cached.isEmpty()) co_return cached;
  if (modelLoads_.contains(provider)) {
    const auto pending = modelLoads_.value(provider);
    co_return co_await pending;
  }
  OneShot<QList<ChatModel>> load;
  modelLoads_.insert(provider, load);
  QPointer<AgentChats> self(this);
  QList<ChatModel> result;
  try {
    // Codex lists its models through its own client, which this registry does not start.
    QList<ChatModel> listed;
    if (provider == AgentProvider::claudeCode) {
      listed = co_await ClaudeChat::listModels(QDir::tempPath(), executable, AgentRuns::newSessionId());
    }
    if (self) {
      if (!listed.isEmpty() && modelsOf(provider, version).isEmpty()) {
        ModelCache cache;
        cache.models = listed;
        cache.version = version;
        models_.insert(provider, cache);
      }
      result = modelsOf(provider, version);
    }
  } catch (...) {
    result = {};
  }
  if (self) modelLoads_.remove(provider);
  load.complete(result);
  co_return result;
}

QCoro::Task<QList<ChatSkill>> AgentChats::loadSkills(AgentProvider provider, QString executable, QString folder) {
  if (provider != AgentProvider::claudeCode) co_return {};
  try {
    co_return co_await ClaudeChat::listSkills(QDir::tempPath(), executable, AgentRuns::newSessionId());
  } catch (...) {
    co_return {};
  }
}

}  // namespace vexa
