#pragma once

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "vexa/core/agents/acp/acp_agents.h"
#include "vexa/core/agents/rpc/rpc_chat.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/agent_chat.h"

namespace vexa {


struct AcpStartOptions {
  // Variables added to the application's own environment.
  QList<std::pair<QString, QString>> environment{};
  Clock* clock = nullptr;
};

// One live ACP session shown as a chat. Everything runs on the thread that made it.
class AcpChat : public RpcChat {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kSessionTimeout{60};
  static constexpr std::chrono::seconds kPromptTimeout{2592000};

  // Starts the agent and opens a session; when opening fails the chat is closed (its process
  // ended) and the failure passes on unchanged.
  static QCoro::Task<std::unique_ptr<AcpChat>> start(AcpAgent agent, QString cwd, QString executable,
                                                     AcpStartOptions options = {});
  ~AcpChat() override { stopWaiting(); }

  AgentProvider provider() const override { return AgentProvider::acp; }
  QString label() const override { return agent_.label; }
  std::optional<QString> sessionId() const override { return sessionId_; }
  bool running() const override { return turn_.has_value(); }
  std::optional<QString> signedOut() const override { return std::nullopt; }

  QCoro::Task<> send(QString text, QList<ChatAttachment> attachments = {}) override;
  bool canSteer() const override { return false; }
  QCoro::Task<> interrupt() override;
  QCoro::Task<> retry(QString) override { co_return; }
  QCoro::Task<> sendHeld(QString) override { co_return; }
  QCoro::Task<> sendNow(QString) override { co_return; }
  std::optional<QString> forkPointOf(const QString&) const override { return std::nullopt; }
  QList<ChatCommand> commands() const override { return commands_; }
  // "-" before every old line and "+" before every new line between the equal ends of two texts.
  static QString diffOf(const QString& before, const QString& after);
  // The text of a content block, or absent for what has none (images, audio).
  static std::optional<QString> textOf(const Json& block);

  void answer(const QString& id, ChatDecision decision, std::optional<QString> message = std::nullopt) override;
  bool declineTakesMessage() const override { return false; }
  void reply(const QString&, const ChatAnswers&, std::optional<QString>, bool) override {}
  void submit(const QString&, ChatFormAction, const Json&) override {}

  std::optional<QString> model() const override { return std::nullopt; }
  QCoro::Task<> setModel(QString) override { co_return; }
  std::optional<QString> effort() const override { return std::nullopt; }
  QCoro::Task<> setEffort(QString) override { co_return; }
  std::optional<ChatPermissionMode> permissionMode() const override { return std::nullopt; }
  QCoro::Task<> setPermissionMode(ChatPermissionMode) override { co_return; }
  bool planning() const override { return false; }
  bool canPlan() const override { return false; }
  void setPlanning(bool) override {}
  std::optional<ChatLimit> usageLimit() const override { return std::nullopt; }
  std::optional<ChatContext> context() const override { return std::nullopt; }
  std::optional<ChatSpend> spend() const override { return std::nullopt; }
  std::optional<long long> staleContext() const override { return std::nullopt; }
  QList<ChatTask> finishedTasks() const override { return {}; }
  QMap<QString, QString> mcpNotes() const override { return {}; }
  QSet<ChatMcpAction> mcpActions() const override { return {}; }
  ChatMcpReconnect mcpReconnect() const override { return ChatMcpReconnect::server; }

 private:
  struct Option {
    QString id;
    QString kind;
  };

  AcpChat(AcpAgent agent, QString cwd, std::unique_ptr<AgentProcess> process, const AcpStartOptions& options);
  QCoro::Task<> open();
  QString signInMessage() const;
  Json sessionParams() const;
  void cancelTurn();
  void next();
  void opened(const Json& session);
  QCoro::Task<> prompt(QString entryId);
  void prompted(const QString& entryId, const Json& answer);
  void promptFailed(const QString& entryId, const std::exception_ptr& failure);
  Json promptParams(const QString& entryId) const;
  void endTurn(std::optional<ChatToolStatus> status);
  void notified(const RpcNotification& notification);
  bool updated(const Json& update, bool deliveredNow);
  void requested(const RpcRequest& request);
  void refuse(const RpcRequest& request);
  ChatTool tool(const QString& toolCallId, const Json& update) const;
  // Marks the running turn's message sent once the agent is heard; true when it changed.
  bool delivered(const QString& turn);
  // A notice shown once per chat for each key.
  void say(const QString& key, const QString& text);
  void cannotShow(const Json& block);
  QString planId() const;
  void cancelOpen();
  void expire(const QString& id);
  void expireOpen();
  QString agentName() const override { return agent_.label; }
  void processEnded(std::exception_ptr cause) override;
  void closing() override { cancelOpen(); }
  QString addUserText(const QString& text, const QList<ChatAttachment>& attachments);

  AcpAgent agent_;
  QList<std::pair<QString, Json>> requests_;  // card id -> the agent's request id, in order
  QHash<QString, QList<Option>> optionsOf_;
  std::optional<QString> sessionId_;
  std::optional<QString> turn_;
  std::optional<QString> textId_;
  std::optional<QString> thoughtId_;
  QHash<QString, QString> modes_;  // mode id -> name
  QList<ChatCommand> commands_;
  QSet<QString> said_;
  std::optional<QString> messageId_;
  bool heard_ = false;
};

}  // namespace vexa
