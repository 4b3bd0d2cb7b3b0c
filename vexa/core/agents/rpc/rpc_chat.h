#pragma once

#include <QList>
#include <QString>
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "vexa/core/agents/chat/agent_process.h"
#include "vexa/core/agents/chat/chat_changes.h"
#include "vexa/core/agents/rpc/json_rpc_peer.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/agent_chat.h"

namespace vexa {

// A member of a JSON object, or null when the object or the member is missing.
const Json& jsonAt(const Json& object, const char* key);
// A JSON string's text; absent for anything else.
std::optional<QString> jsonText(const Json& value);

// A chat with an agent program that speaks JSON-RPC over its standard streams: the process, the
// peer, the transcript and the notice of the program's end, shared by the Codex and ACP chats.
// Everything runs on the thread that made it.
class RpcChat : public AgentChat {
  Q_OBJECT

 public:
  static constexpr qsizetype kMaxEntries = 2000;

  ~RpcChat() override;

  QString cwd() const override { return cwd_; }
  std::optional<qint64> pid() const override;
  bool alive() const override { return alive_; }
  std::optional<QString> agentVersion() const override;
  void announce() override { changes_.immediate(); }
  QCoro::Task<> close() override;
  ChatEntryList entries() const override { return transcript_.entries(); }

  void unqueue(const QString& id) override;
  void editQueued(const QString& id, const QString& text) override;
  void moveQueued(const QString& id, int by) override;
  void restoreQueued(const QList<ChatDraft>& messages) override;

 protected:
  RpcChat(QString cwd, std::unique_ptr<AgentProcess> process, bool versioned, Clock* clock);

  static AgentProcess::Options processOptions(const QString& cwd,
                                              const QList<std::pair<QString, QString>>& environment, Clock* clock);
  // Awaits the opening; when it fails the chat is closed (its process ended) and the failure
  // passes on unchanged.
  QCoro::Task<> openOrClose(QCoro::Task<> opening);

  // The program's name in sentences ("Codex", "Gemini").
  virtual QString agentName() const = 0;
  // The peer ended (cause null for an orderly end) while the chat was alive.
  virtual void processEnded(std::exception_ptr cause) = 0;
  // Before the chat closes: what waits for an answer expires.
  virtual void closing() {}

  // For the destructor of a chat that was not closed: what waits on the peer fails now, while the
  // whole chat still stands, so no coroutine waits on a chat that is gone.
  void stopWaiting();

  // Adds a "<agent> stopped" notice and later names the exit code and the last error lines in it.
  void addStopNotice(const QString& text);

  QString local();
  void add(ChatEntry entry);
  void put(ChatEntry entry);
  void changed() { changes_.immediate(); }

  Clock& clock_;
  QString cwd_;
  std::unique_ptr<AgentProcess> process_;
  std::unique_ptr<JsonRpcPeer> peer_;
  ChatChanges changes_;
  ChatTranscript transcript_;
  QStringList queue_;  // ids of user messages waiting for the running turn to end, in order
  std::optional<QString> version_;
  bool alive_ = true;
  bool closed_ = false;

 private:
  QCoro::Task<> explain(QString noticeId);
  void explained(const QString& noticeId, std::optional<int> code, const QStringList& errors);

  int localCount_ = 0;
};

}  // namespace vexa
