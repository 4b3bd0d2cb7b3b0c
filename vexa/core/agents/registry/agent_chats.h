#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/agents/turns/turn_snapshots.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_chat/src/chat/agent_chat.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class ChatQueueStore;
// The journal's record of one run (the chat library's AgentProcess, never the agent process
// class, goes with it).
struct AgentRunRecord;
enum class AgentActivityPhase;

// One event for the activity journal.
struct AgentEvent {
  QString eventId;
  QString runId;
  QString attemptId;
  QString type;
  QString source = QStringLiteral("provider");
  QString sourceInstanceId;
  long long sourceSequence = 0;
  WallTime receivedAt{};
  Json payload = Json::object();
  bool inboxEligible = true;
};

// The activity journal as the chat registry uses it (the journal itself is its own service).
class AgentJournal {
 public:
  virtual ~AgentJournal() = default;
  // Waits until the journal is open; whether this process writes it.
  virtual QCoro::Task<bool> writes() = 0;
  virtual std::optional<AgentRunRecord> record(const QString& runId) const = 0;
  virtual QList<AgentRunRecord> records() const = 0;
  // Raises when the journal refuses the event.
  virtual QCoro::Task<> submit(AgentEvent event) = 0;
};

// Pins snapshots in a repository so reviews and restores find them later (with the recovery copies).
class SnapshotRefs {
 public:
  virtual ~SnapshotRefs() = default;
  virtual QString chatKey(const QString& provider, const std::optional<QString>& login,
                          const QString& sessionId) const = 0;
  virtual QCoro::Task<> pinChat(QString root, QString key, QString tree, WallTime at, std::optional<QString> head,
                                bool resumed) = 0;
};

// Session ids of new agent sessions.
class AgentRuns {
 public:
  // A random version-4 UUID in lower case.
  static QString newSessionId();
};

// How a Claude Code chat is started through the registry.
struct ClaudeChatRequest {
  std::optional<Environment> account{};  // a login the user picked; absent for the default
  QList<ChatAttachment> attachments{};
  std::optional<QString> effort{};
  QStringList folders{};
  bool fork = false;
  std::optional<QString> group{};
  std::optional<QString> mcpConfig{};
  std::optional<QString> model{};
  std::optional<QString> resume{};
  std::optional<QString> task{};
  std::optional<QString> title{};
};

struct InterruptedChat {
  QString cwd;
  AgentProvider provider = AgentProvider::claudeCode;
  QString sessionId;
  QString title;
  bool operator==(const InterruptedChat&) const = default;
};

struct ChatStart {
  QString message;
  bool resumed = false;
  OneShot<std::optional<TurnSnapshot>> snapshot;
};

struct TurnTimes {
  std::optional<WallTime> ended;
  std::optional<WallTime> started;
};

// The one registry of the agent chats this application runs: starts, resumes and closes them,
// follows their turns with snapshots, keeps their queued messages across restarts and records
// what they do in the activity journal. Everything runs on the UI thread.
class AgentChats : public QObject {
  Q_OBJECT

 public:
  struct Dependencies {
    AgentJournal* journal = nullptr;
    ChatQueueStore* queues = nullptr;  // optional
    TurnSnapshots* snapshots = nullptr;
    SnapshotRefs* refs = nullptr;  // optional
    std::function<bool()> agentCredit;
    std::function<bool()> chatNotifications;
    // The computer-use allowances each registered chat answers its forms from; optional.
    std::function<std::shared_ptr<ComputerUseAllowances>(const QString& sessionId)> computerUse;
    Clock* clock = nullptr;
  };

  explicit AgentChats(Dependencies dependencies, QObject* parent = nullptr);
  ~AgentChats() override;

  QCoro::Task<> open();
  QCoro::Task<AgentChat*> claude(QString folder, QString executable, std::optional<ChatPermissionMode> mode,
                                 ClaudeChatRequest request);
  AgentChat* of(const QString& sessionId) const;
  std::optional<QString> titleOf(const QString& sessionId) const;
  QStringList sessionIds() const { return order_; }
  static QString runIdOf(const QString& sessionId, AgentProvider provider);
  bool owns(const QString& sessionId) const;
  QList<InterruptedChat> interrupted() const { return interrupted_; }
  void dismissInterrupted(std::optional<QString> sessionId = std::nullopt);
  QCoro::Task<> close(QString sessionId);
  // Takes over a chat that already runs (the registry owns it from now on) and registers it as
  // resumed, without a message; a chat registered already only gets the title.
  QCoro::Task<AgentChat*> attachHost(AgentChat* chat, Environment login, QString title);
  void dispose();
  // Completes once the queue store wrote everything.
  QCoro::Task<> queuesWritten();
  // Completes once no snapshot, diff or pin is under way, so the git runner may go.
  QCoro::Task<> settled();

  // ---- turns ----
  std::optional<TurnSnapshot> turnStart(const AgentChat* chat, const QString& messageId) const;
  std::optional<TurnSnapshot> turnEnd(const AgentChat* chat, const QString& messageId) const;
  std::optional<ChatStart> chatStart(const AgentChat* chat) const;
  std::optional<OneShot<>> turnClosed(const AgentChat* chat) const;
  TurnTimes turnTimesOf(const AgentChat* chat) const;

  // ---- attention ----
  int attentionCount() const { return attentionCount_; }
  void refreshAttention();
  QString writerId() const { return writerId_; }

  // ---- logins, models, skills ----
  std::optional<Environment> loginOf(const QString& sessionId) const;
  std::optional<Environment> readableLoginOf(const QString& sessionId, AgentProvider provider) const;
  QList<ChatModel> modelsOf(AgentProvider provider, const std::optional<QString>& version) const;
  QCoro::Task<QList<ChatModel>> loadModels(AgentProvider provider, QString executable, std::optional<QString> version);
  QCoro::Task<QList<ChatSkill>> loadSkills(AgentProvider provider, QString executable, QString folder);

  // The agent accounts' login lookups; unset, every login is usable and new chats use the default.
  std::function<Environment(AgentProvider)> environmentFor;
  std::function<QCoro::Task<Environment>(AgentProvider, QString, QString)> environmentHolding;
  // Raises StateError when the login is no longer listed or allowed.
  std::function<Environment(AgentProvider, const Environment&)> chatLogin;

 signals:
  void changed();
  void attentionChanged(int count);

 private:
  struct OpenTurn {
    OneShot<std::optional<TurnSnapshot>> before;
    QString message;
  };
  struct ModelCache {
    QList<ChatModel> models;
    std::optional<QString> version;
  };

  QCoro::Task<Environment> loginFor(AgentProvider provider, QString folder, std::optional<QString> sessionId,
                                    std::optional<Environment> picked);
  bool usableLogin(AgentProvider provider, const std::optional<Environment>& login) const;
  QCoro::Task<AgentChat*> registerChat(QString sessionId, AgentChat* chat, QString title, QString message,
                                       QList<ChatAttachment> attachments, std::optional<QString> effort,
                                       std::optional<QString> group, std::optional<QString> model,
                                       std::optional<ChatPermissionMode> mode, bool resumed);
  std::optional<QString> idOf(const AgentChat* chat) const;
  static QString title(const QString& text);
  static std::optional<QString> nameOf(const std::optional<QString>& text);

  // change notices, journal records, attention
  void chatChanged(const QString& sessionId);
  QCoro::Task<> launched(QString sessionId, AgentChat* chat);
  QCoro::Task<> report(QString sessionId, QPointer<AgentChat> chat);
  QCoro::Task<> ended(QString sessionId);
  QCoro::Task<> submit(QString type, Json payload, std::optional<AgentRunRecord> record,
                       std::optional<QString> runId = std::nullopt, std::optional<QString> attemptId = std::nullopt);
  std::optional<AgentRunRecord> recordOf(const QString& sessionId) const;
  QCoro::Task<AgentJournal*> journal();
  long long turnCount(const QString& sessionId, AgentActivityPhase phase);
  void remember(const AgentChat* chat);

  // turns
  void observeTurn(const AgentChat* chat);
  void followTurns(const QString& sessionId, AgentChat* chat);
  OneShot<std::optional<TurnSnapshot>> snapshot(const QString& folder);
  QCoro::Task<> closeTurn(QString sessionId, QPointer<AgentChat> chat, OpenTurn turn,
                          OneShot<std::optional<TurnSnapshot>> end, OneShot<> filed);
  QSet<QString> editedIn(const AgentChat* chat, const std::optional<QString>& messageId, const QString& root) const;
  QCoro::Task<> pinChatStart(QString sessionId, QPointer<AgentChat> chat, OneShot<std::optional<TurnSnapshot>> start);
  void forgetTurns(const QString& sessionId);

  // queued messages
  QCoro::Task<> restoreQueue(QString sessionId, QPointer<AgentChat> chat, bool resumed);
  void restored(const QString& sessionId, AgentChat* chat, const QList<ChatText>& saved);
  void keepQueue(const QString& sessionId, const AgentChat* chat);
  static QList<ChatText> queueOf(const AgentChat* chat);

  Dependencies deps_;
  Clock& clock_;
  QString writerId_;
  long long sequence_ = 0;

  QHash<QString, AgentChat*> chats_;
  QStringList order_;
  QHash<QString, QString> titles_;
  QHash<QString, AgentProvider> providers_;
  QHash<QString, Environment> logins_;
  QHash<QString, QString> groups_;
  QHash<QString, QMetaObject::Connection> watches_;
  QHash<QString, AgentActivityPhase> phases_;
  QHash<QString, long long> turnCounts_;
  QSet<QString> starting_;
  QList<InterruptedChat> interrupted_;
  bool closing_ = false;
  int attentionCount_ = 0;

  QHash<QString, QSet<QString>> seen_;
  QHash<QString, OpenTurn> openTurns_;
  QHash<QString, bool> wasRunning_;
  QHash<QString, OneShot<std::optional<TurnSnapshot>>> startSnapshots_;
  QHash<QString, QString> startMessages_;
  QSet<QString> resumed_;
  QHash<QString, QHash<QString, TurnSnapshot>> turnStarts_;
  QHash<QString, QHash<QString, TurnSnapshot>> turnEnds_;
  QHash<QString, OneShot<>> turnClosings_;
  QHash<const AgentChat*, std::pair<bool, TurnTimes>> turnTimes_;

  // Snapshots, turn closes and pins under way.
  QList<OneShot<>> work_;
  OneShot<> track();
  static QCoro::Task<> closeAndDelete(AgentChat* chat);

  QHash<QString, QList<ChatText>> written_;
  // Saved messages a resumed chat did not take back: kept after its own queue in every write.
  QHash<QString, QList<ChatText>> untaken_;

  QMap<AgentProvider, ModelCache> models_;
  QMap<AgentProvider, OneShot<QList<ChatModel>>> modelLoads_;
};

}  // namespace vexa
