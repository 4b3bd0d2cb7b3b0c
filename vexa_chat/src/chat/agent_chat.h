#pragma once

// The one interface through which the rest of the system sees a chat with a coding agent. The
// base keeps what a chat holds whatever its kind and implements the actions every kind shares;
// everything that talks to the agent is supplied by each kind.
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "vexa_chat/src/chat/skill_scope.h"
#include "vexa_chat/src/activity/agent_session_identity.h"
#include "vexa_chat/src/chat/chat_attachment.h"
#include "vexa_chat/src/chat/chat_entry.h"
#include "vexa_chat/src/chat/chat_mcp.h"
#include "vexa_chat/src/chat/chat_permission_mode.h"
#include "vexa_chat/src/chat/chat_spend.h"
#include "vexa_chat/src/chat/computer_use_allowances.h"

namespace vexa {

struct ChatTaskOutput {
  std::optional<QString> text{};
  bool cut = false;               // the output was cut short
  std::optional<QString> note{};    // why there is no output
  bool operator==(const ChatTaskOutput&) const = default;
};

struct ChatModel {
  QString id{};
  QString label{};
  std::optional<QString> description{};
  QStringList efforts{};
  std::optional<QString> defaultEffort{};
  bool isDefault = false;
  std::optional<QString> resolved{};  // the concrete model the agent resolves this entry to
  bool operator==(const ChatModel&) const = default;
};

struct ChatSkill {
  QString name{};
  SkillScope scope = SkillScope::outside;
  std::optional<QString> description{};
  bool enabled = true;
  bool operator==(const ChatSkill&) const = default;
};

struct ChatCommand {
  QString name{};
  QString description{};
  std::optional<QString> hint{};  // argument hint
  QString prefix{};               // "/" for commands, "$" for skills
  bool operator==(const ChatCommand&) const = default;
};

struct ChatMcpSignIn {
  std::optional<QString> page{};     // a link to open in the browser
  std::optional<QString> refused{};  // why no sign-in was started
  bool follows = false;            // the chat connects the server itself once signed in
  bool operator==(const ChatMcpSignIn&) const = default;

  static ChatMcpSignIn refusal(QString why) { return {std::nullopt, std::move(why), false}; }
};

// A suggested answer to the agent's last reply; it counts only while that reply is still last.
struct ChatReplySuggestion {
  QString replyId{};
  std::optional<QString> text{};
  bool operator==(const ChatReplySuggestion&) const = default;
};

// A message put aside, or waiting to be sent, with its attachments.
struct ChatDraft {
  QList<ChatAttachment> attachments{};
  QString text{};
  bool operator==(const ChatDraft&) const = default;
};

using ChatPlanComments = QList<std::pair<QString, QList<ChatPlanComment>>>;

class AgentChat : public QObject {
  Q_OBJECT

 public:
  explicit AgentChat(QObject* parent = nullptr);
  ~AgentChat() override;

  // ---- identity and life (each kind) ----
  virtual AgentProvider provider() const = 0;
  virtual std::optional<QString> sessionId() const = 0;
  virtual QString cwd() const = 0;
  virtual std::optional<qint64> pid() const = 0;
  virtual bool alive() const = 0;
  virtual bool running() const = 0;
  virtual std::optional<QString> agentVersion() const = 0;
  virtual std::optional<QString> signedOut() const = 0;
  // Emits one change notice at once.
  virtual void announce();
  virtual QCoro::Task<> close() = 0;

  // The display name of the chat's agent.
  virtual QString label() const;

  // ---- transcript (each kind) ----
  virtual ChatEntryList entries() const = 0;

  // ---- messages (each kind) ----
  // Queued while a turn runs; empty text without attachments is ignored.
  virtual QCoro::Task<> send(QString text, QList<ChatAttachment> attachments = {}) = 0;
  virtual bool canSteer() const = 0;
  virtual QCoro::Task<> interrupt() = 0;
  virtual QCoro::Task<> retry(QString id) = 0;
  virtual void editQueued(const QString& id, const QString& text) = 0;
  virtual void moveQueued(const QString& id, int by) = 0;
  virtual void unqueue(const QString& id) = 0;
  virtual QCoro::Task<> sendHeld(QString id) = 0;
  virtual QCoro::Task<> sendNow(QString id) = 0;
  // Messages that were queued when the chat was last closed come back as held messages.
  virtual void restoreQueued(const QList<ChatDraft>& messages) = 0;
  virtual std::optional<QString> forkPointOf(const QString& id) const = 0;

  // ---- cards (each kind) ----
  virtual void answer(const QString& id, ChatDecision decision,
                      std::optional<QString> message = std::nullopt) = 0;
  virtual bool declineTakesMessage() const = 0;
  virtual void reply(const QString& id, const ChatAnswers& answers, std::optional<QString> note,
                     bool skip) = 0;
  // values: an object of values by field name.
  virtual void submit(const QString& id, ChatFormAction action, const Json& values) = 0;

  // ---- settings (each kind) ----
  virtual std::optional<QString> model() const = 0;
  virtual QCoro::Task<> setModel(QString model) = 0;
  virtual std::optional<QString> effort() const = 0;
  virtual QCoro::Task<> setEffort(QString effort) = 0;
  virtual std::optional<ChatPermissionMode> permissionMode() const = 0;
  virtual QCoro::Task<> setPermissionMode(ChatPermissionMode mode) = 0;
  virtual bool planning() const = 0;
  virtual bool canPlan() const = 0;
  virtual void setPlanning(bool on) = 0;

  // ---- usage (each kind) ----
  virtual std::optional<ChatLimit> usageLimit() const = 0;
  virtual std::optional<ChatContext> context() const = 0;
  virtual std::optional<ChatSpend> spend() const = 0;
  // The context size when the chat should be compacted before its next message.
  virtual std::optional<long long> staleContext() const = 0;

  // ---- tasks and MCP state (each kind) ----
  virtual QList<ChatTask> finishedTasks() const = 0;
  virtual QMap<QString, QString> mcpNotes() const = 0;
  virtual QSet<ChatMcpAction> mcpActions() const = 0;
  virtual ChatMcpReconnect mcpReconnect() const = 0;

  // ---- optional capabilities: a kind that has one overrides it ----
  virtual QList<ChatPermissionMode> permissionModes() const { return {}; }
  virtual QList<ChatModel> models() const { return {}; }
  virtual QList<ChatUsageWindow> usageWindows() const { return {}; }
  virtual QList<ChatCommand> commands() const { return {}; }
  virtual QList<ChatTask> tasks() const { return {}; }  // running background tasks
  virtual QStringList folders() const { return {}; }
  virtual std::optional<QString> cannotAddFolder() const;
  // A refusal, or absent when added.
  virtual QCoro::Task<std::optional<QString>> addFolder(QString path);
  virtual QCoro::Task<ChatTaskOutput> taskOutput(QString id);
  virtual QCoro::Task<> stopTask(QString id);
  virtual QList<ChatMcpServer> mcpServers() const { return {}; }
  virtual QList<ChatMcpScope> mcpScopes() const { return {}; }
  virtual QSet<ChatMcpAction> mcpOffers(const ChatMcpServer& server) const;
  // The MCP actions answer a sentence for the user, or absent when done.
  virtual QCoro::Task<ChatMcpConfig> readMcp(QString name);
  virtual QCoro::Task<std::optional<QString>> saveMcp(ChatMcpConfig config,
                                                      std::optional<QString> oldName);
  virtual QCoro::Task<std::optional<QString>> removeMcp(QString name);
  virtual QCoro::Task<std::optional<QString>> toggleMcp(QString name, bool on);
  virtual QCoro::Task<ChatMcpSignIn> signInMcp(QString name);
  virtual QCoro::Task<std::optional<QString>> reconnectMcp(QString name);
  virtual bool compactFirst() const { return compactFirst_; }
  virtual void setCompactFirst(bool on);

  // ---- shared actions ----
  // Some card waits for the user.
  bool waiting() const;
  // The agent's last reply (an answer or a proposed plan), while idle.
  std::optional<QString> lastReply() const;
  // Whether the entry is an agent reply that ended its turn.
  bool endsTurn(const QString& id) const;
  virtual bool readOnlyTurn() const;

  void fill(const QString& text);
  // A sentence for the user when the attachment is refused or was changed; absent otherwise.
  virtual std::optional<QString> attach(const ChatAttachment& attachment);
  void detach(qsizetype index);
  // Takes the pending attachments for the message being sent.
  QList<ChatAttachment> takePending();

  void commentPlan(const QString& key, const ChatPlanComment& comment);
  void uncommentPlan(const QString& key, qsizetype index);
  QList<ChatPlanComment> takePlanComments(const QString& key);

  std::optional<ChatFormAction> formAnswer(const ChatForm& form) const;
  bool formAllowed(const ChatForm& form) const;
  // Remembers "allow for this chat" for a computer-use request and answers it.
  QCoro::Task<> allowFormForChat(QString id);

  virtual void approvePlan(const QString& id, std::optional<ChatPermissionMode> mode);
  virtual QCoro::Task<> preparePlan(QString id, std::optional<ChatPermissionMode> mode);
  // Into the running turn where the kind can; the base sends it as a message.
  virtual QCoro::Task<> steer(QString text, QList<ChatAttachment> attachments);
  virtual std::optional<ChatTaskDetail> taskDetail(const QString& taskId) const;

  // ---- base state ----
  const std::shared_ptr<ComputerUseAllowances>& computerUse() const { return computerUse_; }
  void setComputerUse(std::shared_ptr<ComputerUseAllowances> allowances);
  const QSet<QString>& allowing() const { return allowing_; }

  const QString& draft() const { return draft_; }
  // What the user typed; unlike fill, views showing an older revision keep their text.
  void setDraft(const QString& text) { draft_ = text; }
  int draftRevision() const { return draftRevision_; }

  const std::optional<ChatReplySuggestion>& replySuggestion() const { return replySuggestion_; }
  // Replaced whole; the suggester announces.
  void setReplySuggestion(std::optional<ChatReplySuggestion> suggestion);
  // The suggested text while its reply is still the last one.
  std::optional<QString> currentSuggestion() const;

  const QList<ChatAttachment>& pending() const { return pending_; }
  const ChatPlanComments& planComments() const { return planComments_; }
  QList<ChatPlanComment> planCommentsOf(const QString& key) const;

  const QList<ChatDraft>& savedForLater() const { return savedForLater_; }
  // Puts the message box aside with the pending attachments, which are cleared.
  void putAside(const QString& text);
  // Brings the newest draft back: its attachments become pending, its text is returned.
  std::optional<QString> bringBack();

  const QMap<QString, QString>& answeredBy() const { return answeredBy_; }
  void setAnsweredBy(const QString& id, const QString& who);
  void replaceAnsweredBy(QMap<QString, QString> answeredBy);

  const QMap<QString, ChatTurnChanges>& turnChanges() const { return turnChanges_; }
  void setTurnChanges(const QString& userMessageId, ChatTurnChanges changes);
  void replaceTurnChanges(QMap<QString, ChatTurnChanges> turnChanges);
  const std::optional<ChatTurnChanges>& sinceStart() const { return sinceStart_; }
  void setSinceStart(std::optional<ChatTurnChanges> changes);

  const QSet<QString>& hiddenMcpProblems() const { return hiddenMcpProblems_; }
  void hideMcpProblem(const QString& problem);

 signals:
  // One notice per change of the chat; it carries nothing.
  void changed();

 private:
  std::shared_ptr<ComputerUseAllowances> computerUse_{};
  QSet<QString> allowing_{};
  QString draft_{};
  int draftRevision_ = 0;
  std::optional<ChatReplySuggestion> replySuggestion_{};
  QList<ChatAttachment> pending_{};
  ChatPlanComments planComments_{};
  QList<ChatDraft> savedForLater_{};
  QMap<QString, QString> answeredBy_{};
  QMap<QString, ChatTurnChanges> turnChanges_{};
  std::optional<ChatTurnChanges> sinceStart_{};
  bool compactFirst_ = true;
  QSet<QString> hiddenMcpProblems_{};
};

}  // namespace vexa
