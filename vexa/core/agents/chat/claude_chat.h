#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "vexa/core/agents/chat/agent_process.h"
#include "vexa/core/agents/chat/chat_changes.h"
#include "vexa/core/agents/chat/task_traces.h"
#include "vexa/core/agents/rpc/agent_lines.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/agent_chat.h"

namespace vexa {

// What a Claude Code chat hands to the subsystems that are not built yet (usage, spend and rate
// limits; MCP servers; models). The defaults ignore it.
class ClaudeChatHooks {
 public:
  virtual ~ClaudeChatHooks() = default;
  // A "rate_limit_info" value of the stream.
  virtual void rateLimit(const Json& info) {}
  // An assistant line whose usage counts as spend (subagent: it came from a subagent).
  virtual void spent(const Json& line, bool subagent) {}
  // The "mcp_servers" of the "init" line.
  virtual void mcpServers(const Json& servers) {}
};

// How a Claude Code chat starts.
struct ClaudeStartOptions {
  bool agentCredit = true;
  // Variables to add or override.
  QList<std::pair<QString, QString>> environment{};
  QStringList folders{};
  bool fork = false;
  QList<ChatEntry> history{};
  std::optional<QString> mcpConfig{};
  std::optional<QString> name{};
  bool persist = true;
  std::optional<QString> resume{};
  std::optional<QString> resumeAt{};
  std::optional<QString> side{};
  Clock* clock = nullptr;
  std::shared_ptr<ClaudeChatHooks> hooks{};
};

// One live Claude Code session shown as a chat: `claude` in print mode with streaming JSON on
// both pipes. Everything runs on the thread that made it.
class ClaudeChat : public AgentChat {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxEntries = 2000;
  static constexpr qsizetype kMaxLine = 16777216;

  using StartOptions = ClaudeStartOptions;

  // Checks the ids (ArgumentError "A Claude Code chat needs a session ID.") and starts the
  // program (ProcessStartError when it cannot start).
  static std::unique_ptr<ClaudeChat> start(const QString& cwd, const QString& executable,
                                           const QString& sessionId, StartOptions options = {});
  // The command line and environment start uses, for the same options.
  static QStringList argumentsFor(const QString& cwd, const QString& sessionId,
                                  const StartOptions& options);
  static QList<std::pair<QString, QString>> environmentFor(
      const QList<std::pair<QString, QString>>& parent, const QList<std::pair<QString, QString>>& extra,
      bool forChat);
  // A chat over another line channel (a recorded stream, a relay): lines go to `write`, output
  // comes through receiveOutput and outputEnded.
  static std::unique_ptr<ClaudeChat> over(const QString& cwd, const QString& sessionId,
                                          std::function<bool(const QString&)> write,
                                          StartOptions options = {});
  ~ClaudeChat() override;

  // The program's standard output as it arrives, and its end.
  void receiveOutput(const QByteArray& chunk);
  void outputEnded();

  // ---- AgentChat ----
  AgentProvider provider() const override { return AgentProvider::claudeCode; }
  std::optional<QString> sessionId() const override { return sessionId_; }
  QString cwd() const override { return cwd_; }
  std::optional<qint64> pid() const override;
  bool alive() const override { return alive_; }
  bool running() const override { return running_; }
  std::optional<QString> agentVersion() const override { return version_; }
  std::optional<QString> signedOut() const override { return signedOut_; }
  void announce() override;
  QCoro::Task<> close() override;
  ChatEntryList entries() const override { return transcript_.entries(); }

  QCoro::Task<> send(QString text, QList<ChatAttachment> attachments = {}) override;
  bool canSteer() const override { return true; }
  QCoro::Task<> steer(QString text, QList<ChatAttachment> attachments) override;
  QCoro::Task<> interrupt() override;
  QCoro::Task<> retry(QString id) override;
  void editQueued(const QString& id, const QString& text) override;
  void moveQueued(const QString& id, int by) override;
  void unqueue(const QString& id) override;
  QCoro::Task<> sendHeld(QString id) override;
  QCoro::Task<> sendNow(QString id) override;
  void restoreQueued(const QList<ChatDraft>& messages) override;
  std::optional<QString> forkPointOf(const QString& id) const override;
  std::optional<QString> rowOf(const QString& id) const;
  const QStringList& queue() const { return queue_; }

  void answer(const QString& id, ChatDecision decision,
              std::optional<QString> message = std::nullopt) override;
  void approvePlan(const QString& id, std::optional<ChatPermissionMode> mode) override;
  bool declineTakesMessage() const override { return true; }
  void reply(const QString& id, const ChatAnswers& answers, std::optional<QString> note,
             bool skip) override;
  void submit(const QString& id, ChatFormAction action, const Json& values) override;

  QList<ChatModel> models() const override;
  std::optional<QString> model() const override;
  QCoro::Task<> setModel(QString model) override;
  std::optional<QString> effort() const override { return effort_; }
  QCoro::Task<> setEffort(QString effort) override;
  std::optional<ChatPermissionMode> permissionMode() const override { return permissionMode_; }
  QList<ChatPermissionMode> permissionModes() const override;
  QCoro::Task<> setPermissionMode(ChatPermissionMode mode) override;
  bool planning() const override { return permissionMode_ == ChatPermissionMode::plan; }
  bool canPlan() const override { return true; }
  void setPlanning(bool on) override;

  std::optional<ChatLimit> usageLimit() const override { return std::nullopt; }
  std::optional<ChatContext> context() const override { return std::nullopt; }
  std::optional<ChatSpend> spend() const override { return std::nullopt; }
  std::optional<long long> staleContext() const override { return std::nullopt; }

  QList<ChatTask> tasks() const override;
  QList<ChatTask> finishedTasks() const override;
  std::optional<ChatTaskDetail> taskDetail(const QString& taskId) const override;
  QCoro::Task<ChatTaskOutput> taskOutput(QString id) override;
  QCoro::Task<> stopTask(QString id) override;
  QMap<QString, QString> mcpNotes() const override { return {}; }
  QSet<ChatMcpAction> mcpActions() const override { return {}; }
  ChatMcpReconnect mcpReconnect() const override { return ChatMcpReconnect::server; }
  QList<ChatCommand> commands() const override { return commands_; }
  QStringList folders() const override { return folders_ + addedFolders_; }
  std::optional<QString> cannotAddFolder() const override;
  QCoro::Task<std::optional<QString>> addFolder(QString folder) override;

  // The version below which Claude Code takes no flag settings (efforts, folders) while it runs.
  static bool olderThan(const QString& version);
  // Short sessions that learn what an installation offers; never persisted, always closed.
  static QCoro::Task<QList<ChatModel>> listModels(QString folder, QString executable, QString sessionId);
  static QCoro::Task<QList<ChatSkill>> listSkills(QString folder, QString executable, QString sessionId);
  // The environment without an API key the user declined in Claude Code.
  static QList<std::pair<QString, QString>> withoutDeclinedKey(QList<std::pair<QString, QString>> environment);
  // Claude Code's global configuration file for a session's environment.
  static QString globalConfig(const QList<std::pair<QString, QString>>& environment);
  static Json folderSettings(const QStringList& folders);

  // Sends a control request and waits at most 20 s for its answer: absent on a time-out, a
  // refusal (told to `refused` as a sentence) or when the session ends first.
  QCoro::Task<std::optional<Json>> request(Json body,
                                           std::function<void(QString)> refused = {});

  // The tool entry a call is shown as (also the base of approval cards and subagent steps).
  static ChatTool toolEntry(const QString& id, const QString& name, const Json& input,
                            const QString& output = {},
                            ChatToolStatus status = ChatToolStatus::running);
  // Text of a content value: a string, or the lines of a list of blocks.
  static QString textOf(const Json& content);
  // At most 3 images of a content list.
  static QList<QByteArray> imagesOf(const Json& content);
  // Long outputs keep their end, with a note after it.
  static QString cutOutput(const QString& text);
  // Terminal text without escape sequences and control characters, trimmed; absent when empty.
  static std::optional<QString> clean(const Json& value);
  static QStringList linesOf(const QString& text);

 private:
  struct OpenRequest {
    QStringList directories;
    Json input;
    QString requestId;
    Json rules;  // the suggested "allow" rules (a list)
    QString tool;
  };
  struct OpenForm {
    QList<ChatField> fields;
    QString requestId;
  };
  struct RetryState {
    long long attempt = 0;
    QString noticeId;
    QString reason;
  };

  ClaudeChat(QString cwd, QString sessionId, const StartOptions& options);
  void setUp(const StartOptions& options);

  // ---- the line protocol ----
  void receive(const QString& line);
  void dispatch(const Json& message);
  bool emitLine(const Json& message);
  void changed();
  QString local();
  static QString uuid4();
  void add(ChatEntry entry);
  void put(ChatEntry entry);
  QCoro::Task<> learn();
  QCoro::Task<> learnModels();
  bool flagSettings() const;
  QCoro::Task<bool> lists(QString folder);
  void answered(const Json& message);
  void endRequests();
  void init(const Json& message);
  void assistantLine(const Json& message);
  void result(const Json& message);
  void finish(const Json* result);
  void state(const QString& state);
  void retrying(const Json& message);
  void failed(const Json& message);
  void ended();
  QCoro::Task<> explain(QString noticeId);
  void idle();
  void stopTimedOut();
  std::optional<QString> commandOf(const std::optional<QString>& toolUseId) const;

  // ---- transcript ----
  bool streamed(const Json& event);
  void assistant(const Json& message, const Json& uuid);
  qsizetype blockIndex(const QString& messageId, const QString& type, qsizetype position,
                       qsizetype count);
  bool append(const QString& id, const QString& piece);
  bool named(const QString& key, const QString& input);
  ChatEntry entryFor(const QString& id, const QString& name, const Json& input,
                     const QString& output = {}, ChatToolStatus status = ChatToolStatus::running);
  void keepLatestImages();

  // ---- tools ----
  void toolResults(const Json& message, const Json& toolUseResult);
  void task(const QString& name, const Json& input, const Json* structured, const QString& text);

  // ---- sending ----
  void sendUser(const QString& id);
  void emitUser(const QString& id, bool steered);
  void deliver(const QString& id, ChatDelivery delivery, std::optional<QString> failure);
  void next();
  void lifecycle(const Json& message);
  ChatText userMessage(const QString& text, const QList<ChatAttachment>& attachments, bool queued);

  // ---- requests ----
  void controlRequest(const Json& message);
  bool elicitation(const QString& requestId, const Json& request);
  void respond(const QString& requestId, Json response);
  void replyLater(const QString& id, const ChatAnswers& answers, const std::optional<QString>& note,
                  bool skip);
  void expire(const QString& id);
  void expireOpen();
  void expireReopened();
  void cancelRequest(const QString& requestId);

  // ---- tasks ----
  bool taskFrame(const Json& message);
  bool subagent(const Json& message);
  void taskEnded(const QString& taskId, ChatTaskEnd end, std::optional<QString> summary);

  Clock& clock_;
  std::shared_ptr<ClaudeChatHooks> hooks_;
  QString cwd_;
  QString sessionId_;
  std::unique_ptr<AgentProcess> process_;
  std::function<bool(const QString&)> write_;
  ChatChanges changes_;
  QStringList folders_;
  ChatTranscript transcript_;
  QStringList queue_;
  QHash<QString, QString> sending_;  // uuid -> entry id
  QSet<QString> steered_;
  QHash<QString, QString> uuids_;  // entry id -> transcript row
  QHash<QString, OneShot<std::optional<Json>>> pending_;
  QHash<QString, std::function<void(QString)>> refusals_;
  QList<std::pair<QString, OpenRequest>> openRequests_;
  QList<std::pair<QString, OpenForm>> openForms_;
  std::optional<QString> cutOffQuestion_;
  QHash<QString, ChatPermissionMode> planModes_;
  std::optional<QString> signedOut_;
  std::optional<ChatPermissionMode> permissionMode_;
  QList<ChatCommand> commands_;
  std::optional<QString> version_;
  std::optional<QString> model_;
  std::optional<QString> reportedModel_;
  QList<ChatModel> models_;
  QList<std::pair<QString, QString>> resolvedModels_;
  std::optional<QString> effort_;
  QStringList addedFolders_;
  bool addingFolder_ = false;
  bool running_ = false;
  bool alive_ = true;
  bool closed_ = false;
  bool stopping_ = false;
  bool stateEvents_ = false;
  bool runningSeen_ = false;
  bool signInFailed_ = false;
  std::optional<QString> errorResult_;
  std::optional<QString> lastFailure_;
  std::optional<RetryState> retry_;
  std::unique_ptr<ClockTimer> stopTimer_;
  std::unique_ptr<ClockTimer> idleTimer_;
  std::optional<WallTime> idleSince_;
  bool subscribed_ = false;
  int localCount_ = 0;

  // Output not yet split into lines; an over-long line is dropped.
  AgentLines lines_{{[this](const QString& line) { receive(line); }, {}}, kMaxLine};

  // Streamed messages.
  std::optional<QString> streamId_;
  QHash<QString, QMap<qsizetype, QString>> blockTypes_;
  QHash<QString, QSet<qsizetype>> usedBlocks_;
  QHash<QString, QString> toolInputs_;
  QHash<QString, QString> toolIds_;
  QHash<QString, std::pair<QString, Json>> taskCalls_;

  // The task-list plan.
  QList<std::pair<QString, ChatPlanStep>> taskSteps_;
  std::optional<QString> taskPlanId_;

  // Background tasks.
  QList<std::pair<QString, ChatTask>> runningTasks_;
  QList<std::pair<QString, ChatTask>> finishedTasks_;
  TaskTraces traces_;
};

// The folders whose Claude Code task output files may be read.
extern std::function<QStringList()> claudeTaskRoots;
// A background shell's output from its file, only inside Claude Code's own temporary folder.
QCoro::Task<ChatTaskOutput> readClaudeTaskOutput(QString path, QString sessionId, QString taskId);

}  // namespace vexa
