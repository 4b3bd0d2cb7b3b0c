#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "vexa/core/agents/rpc/rpc_chat.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/agent_chat.h"

namespace vexa {

// What a Codex chat hands to the subsystems not built yet (models, skills and rate limits). The
// defaults ignore it.
class CodexChatHooks {
 public:
  virtual ~CodexChatHooks() = default;
  // The answer of "model/list".
  virtual void models(const Json& answer) {}
  // The "total" of a token usage report of the chat's own thread.
  virtual void spent(const Json& total) {}
};

// Codex has the thread open in another application.
class CodexTaskOpenElsewhere : public StateError {
 public:
  CodexTaskOpenElsewhere()
      : StateError(QStringLiteral(
            "Codex has this task open in another app. Continue it there, or end it there first.")) {}
};

struct CodexFork {
  QString threadId;
  std::optional<QString> turnId{};
};

struct CodexStartOptions {
  std::optional<Json> config{};
  bool ephemeral = false;
  QStringList folders{};
  std::optional<CodexFork> fork{};
  std::optional<QString> name{};
  std::optional<QString> resume{};
  std::optional<QString> side{};
  // Variables added to the application's own environment.
  QList<std::pair<QString, QString>> environment{};
  Clock* clock = nullptr;
  std::shared_ptr<CodexChatHooks> hooks{};
};

// One live Codex session shown as a chat: the program's app-server mode over JSON-RPC on its
// standard streams. Everything runs on the thread that made it.
class CodexChat : public RpcChat {
  Q_OBJECT

 public:
  using StartOptions = CodexStartOptions;
  static constexpr qsizetype kMaxOutput = 65536;

  static QStringList argumentsFor(bool side);
  // Command output, tool results and diffs keep their last kMaxOutput characters.
  static QString cutOutput(const QString& text);
  // Starts the program and opens the thread; when opening fails the chat is closed (its process
  // ended) and the failure passes on unchanged.
  static QCoro::Task<std::unique_ptr<CodexChat>> start(QString cwd, QString executable, StartOptions options = {});
  ~CodexChat() override { stopWaiting(); }
  // ---- AgentChat ----
  AgentProvider provider() const override { return AgentProvider::codex; }
  std::optional<QString> sessionId() const override { return sessionId_; }
  bool running() const override { return turn_.has_value() || starting_; }
  std::optional<QString> signedOut() const override { return signedOut_; }

  QCoro::Task<> send(QString text, QList<ChatAttachment> attachments = {}) override;
  bool canSteer() const override { return true; }
  QCoro::Task<> steer(QString text, QList<ChatAttachment> attachments) override;
  QCoro::Task<> interrupt() override;
  QCoro::Task<> retry(QString id) override;
  QCoro::Task<> sendHeld(QString id) override;
  QCoro::Task<> sendNow(QString id) override;
  QCoro::Task<std::optional<QString>> addFolder(QString path) override;
  std::optional<QString> forkPointOf(const QString& id) const override;

  void answer(const QString& id, ChatDecision decision, std::optional<QString> message = std::nullopt) override;
  bool declineTakesMessage() const override { return false; }
  void reply(const QString& id, const ChatAnswers& answers, std::optional<QString> note, bool skip) override;
  void submit(const QString& id, ChatFormAction action, const Json& values) override;

  std::optional<QString> model() const override { return model_; }
  QCoro::Task<> setModel(QString) override { co_return; }
  std::optional<QString> effort() const override { return effort_; }
  QCoro::Task<> setEffort(QString) override { co_return; }
  std::optional<ChatPermissionMode> permissionMode() const override { return std::nullopt; }
  QCoro::Task<> setPermissionMode(ChatPermissionMode) override { co_return; }
  bool planning() const override { return false; }
  bool canPlan() const override { return false; }
  void setPlanning(bool) override {}

  std::optional<ChatLimit> usageLimit() const override { return std::nullopt; }
  std::optional<ChatContext> context() const override { return context_; }
  std::optional<ChatSpend> spend() const override { return std::nullopt; }
  std::optional<long long> staleContext() const override { return std::nullopt; }
  QList<ChatTask> finishedTasks() const override { return {}; }
  QMap<QString, QString> mcpNotes() const override { return {}; }
  QSet<ChatMcpAction> mcpActions() const override { return {}; }
  ChatMcpReconnect mcpReconnect() const override;
  QList<ChatCommand> commands() const override { return commands_; }
  QStringList folders() const override { return wantedFolders_ ? *wantedFolders_ : folders_; }
  std::optional<QString> cannotAddFolder() const override;

 private:
  CodexChat(QString cwd, std::unique_ptr<AgentProcess> process, const StartOptions& options);

  QCoro::Task<> open(StartOptions options);
  QStringList extraFolders(const QStringList& folders) const;
  static std::optional<Json> forkConfig(const StartOptions& options);
  Json resumeParams(const StartOptions& options) const;
  [[noreturn]] static void resumeFailed(const std::exception_ptr& failure);
  // The items of a resumed or copied thread's turns, as entries.
  void history(const Json& thread);
  void opened(const Json& answer, const StartOptions& options, const QStringList& extra, bool fresh, bool noRollout);
  QCoro::Task<Json> forkThread(const CodexFork& fork, std::optional<Json> config, std::optional<QString> side);
  Json forkParams(const CodexFork& fork, const std::optional<Json>& config, bool side) const;
  static QString forkedThread(const Json& answer, const CodexFork& fork, bool side);
  static Json injectParams(const QString& threadId, const QString& side);
  static void checkForkPoint(const Json& answer, const CodexFork& fork);
  Json interruptParams(const QString& turnId) const;
  Json input(const ChatText& message) const;
  Json turnParams(const ChatText& message, const std::optional<QStringList>& folders) const;
  QCoro::Task<> startTurn(QString id);
  void turnStartFailed(const QString& id, const std::exception_ptr& failure, const std::optional<QStringList>& folders);
  void turnStartAnswered(const QString& id, const Json& answer, const std::optional<QStringList>& folders);
  QCoro::Task<> steerInto(QString id, QString turnId);
  void steerRefused(const QString& id);
  void sendQueued(const QString& id);
  // Moves a message to the end of the entries as a copy with the change.
  void moveToEnd(const QString& id, const ChatTextChange& change);
  QCoro::Task<> account();
  void accountRead(const Json& answer);
  void interruptFailed(const QString& turnId, const std::exception_ptr& failure);
  QString addUserText(const QString& text, const QList<ChatAttachment>& attachments, bool queued);
  void delivered(const QString& id, ChatDelivery delivery, const std::optional<QString>& failure = std::nullopt);
  QCoro::Task<> learn();
  QCoro::Task<> interruptTurn(QString turnId);

  QString agentName() const override { return QStringLiteral("Codex"); }
  void processEnded(std::exception_ptr cause) override;
  void closing() override { expireOpen(); }

  void notified(const RpcNotification& notification);
  void itemNotified(const QString& method, const Json& params);
  void deltaNotified(const QString& method, const Json& params);
  void planUpdated(const Json& params);
  void usageUpdated(const Json& params);
  void turnStarted(const Json& turn);
  // The entry one item of Codex becomes, looking up its earlier version in `within` (the chat's
  // entries when absent); absent for items no entry shows.
  std::optional<ChatEntry> entryOf(const Json& item, bool completed,
                                   const std::optional<ChatEntryList>& within = std::nullopt) const;
  std::optional<ChatText> threadMessage(const Json& item, const QString& id) const;
  // Extends the entry of an item by a streamed delta; true when the change may be announced late.
  bool append(const Json& itemId, const Json& delta, const std::function<ChatEntry()>& make);
  void turnCompleted(const Json& turn);
  void errorNotified(const Json& params);
  void requested(const RpcRequest& request);
  void approvalRequested(const RpcRequest& request);
  bool questionRequested(const RpcRequest& request);
  bool elicitationRequested(const RpcRequest& request);
  // The command prefix an "always" answer would allow, when one is offered and safe.
  static std::optional<QStringList> prefixRuleOf(const Json& params);
  static QString permissionsOf(const Json& permissions);
  bool ofThisThread(const Json& params) const;

  void expire(const QString& id);
  void expireOpen();

  std::shared_ptr<CodexChatHooks> hooks_;
  QHash<QString, Json> openRequests_;  // card id -> the app-server's request id
  QHash<QString, Json> answers_;       // card id -> the permissions a permission request asks for
  QHash<QString, QList<ChatField>> formFields_;  // card id -> the fields of an open form
  QList<ChatCommand> commands_;
  std::optional<QString> model_;
  std::optional<QString> effort_;
  std::optional<QString> sessionId_;
  std::optional<QString> turn_;
  std::optional<QString> signedOut_;
  std::optional<QString> lastTurn_;
  std::optional<QString> turnError_;
  std::optional<QString> retry_;  // the retry notice of the running turn
  int retries_ = 0;
  std::optional<ChatContext> context_;
  QHash<QString, QString> turnOfReply_;
  QStringList folders_;
  std::optional<QStringList> wantedFolders_;
  bool starting_ = false;
  bool turnStarted_ = false;
  bool interruptWanted_ = false;
};

}  // namespace vexa
