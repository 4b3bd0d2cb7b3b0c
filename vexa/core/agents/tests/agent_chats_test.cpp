// The chat registry with the real `claude` program against the loopback fake model, in a real git
// worktree: starting, turns and their snapshots, journal records, queued messages across a restart.
#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/chat_queue_store.h"
#include "vexa/core/agents/registry/agent_chats.h"
#include "vexa/core/agents/tests/fake_messages_api.h"
#include "vexa/core/agents/tests/loopback_only.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/activity/agent_run_record.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

using testing::git;
using testing::waitUntil;

QString claudeProgram() {
  const QString native = QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/@anthropic-ai/claude-code-linux-x64/claude");
  if (QFileInfo(native).isExecutable()) return native;
  return QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/@anthropic-ai/claude-code/bin/claude.exe");
}

// The journal kept in memory: every event in order, and the records they make.
class MemoryJournal : public AgentJournal {
 public:
  QCoro::Task<bool> writes() override { co_return true; }
  std::optional<AgentRunRecord> record(const QString& runId) const override {
    if (!records_.contains(runId)) return std::nullopt;
    return records_.value(runId);
  }
  QList<AgentRunRecord> records() const override { return records_.values(); }
  QCoro::Task<> submit(AgentEvent event) override {
    events << event;
    const std::string type = event.type.toStdString();
    if (type == "launched") {
      AgentRunRecord record;
      record.runId = event.runId;
      record.attemptId = event.attemptId;
      record.attempt = event.payload["attempt"].get<long long>();
      record.origin = AgentOrigin::discovered;
      record.cwd = event.payload["cwd"].get<QString>();
      record.task = event.payload["task"].get<QString>();
      records_.insert(event.runId, record);
    } else if (records_.contains(event.runId)) {
      AgentRunRecord& record = records_[event.runId];
      if (type == "sessionIdentified") {
        record.identity = AgentSessionIdentity{AgentProvider::claudeCode, QStringLiteral("local"), std::nullopt,
                                               event.payload["providerSessionId"].get<QString>()};
      } else if (type == "processObserved") {
        record.process.state =
            event.payload["state"] == "alive" ? AgentProcessState::alive : AgentProcessState::exited;
      } else if (type == "activityObserved") {
        record.activity.source = QStringLiteral("agent-chat");
      } else if (type == "forgotten") {
        records_.remove(event.runId);
      }
    }
    co_return;
  }
  // "type" or "type phase turn" of every event of a run.
  QStringList sequence(const QString& runId) const {
    QStringList out;
    for (const AgentEvent& event : events) {
      if (event.runId != runId) continue;
      QString line = event.type;
      if (event.type == QLatin1String("activityObserved")) {
        line += QLatin1Char(' ') + event.payload["phase"].get<QString>() + QLatin1Char(' ') +
                event.payload["turnId"].get<QString>();
      }
      if (event.type == QLatin1String("processObserved")) line += QLatin1Char(' ') + event.payload["state"].get<QString>();
      out << line;
    }
    return out;
  }
  QList<AgentEvent> events;

 private:
  QMap<QString, AgentRunRecord> records_;
};

// Pins a snapshot as a commit under a ref of its own, through the git runner.
class GitSnapshotRefs : public SnapshotRefs {
 public:
  explicit GitSnapshotRefs(GitService& git) : git_(git) {}
  QString chatKey(const QString& provider, const std::optional<QString>& login, const QString& sessionId) const override {
    return provider + QLatin1Char('-') + sessionId + (login ? QStringLiteral("-") + sha256Hex(login->toUtf8()).left(8) : QString());
  }
  QCoro::Task<> pinChat(QString root, QString key, QString tree, WallTime, std::optional<QString> head,
                        bool resumed) override {
    QStringList commit{QStringLiteral("commit-tree"), tree, QStringLiteral("-m"), QStringLiteral("chat start")};
    if (head) commit << QStringLiteral("-p") << *head;
    const QString id = co_await git_.text(root, std::move(commit));
    QStringList update{QStringLiteral("update-ref"),
                       QStringLiteral("refs/vexa/chats/") + (resumed ? QStringLiteral("resume/") : QStringLiteral("start/")) + key,
                       id};
    co_await git_.run(root, std::move(update));
    pinned << key;
  }
  QStringList pinned;

 private:
  GitService& git_;
};

class AgentChatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::inLoopbackOnlyNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
    if (!QFileInfo(claudeProgram()).isExecutable()) GTEST_SKIP() << "testing/npm is not installed";
    root = QDir(dir.path()).canonicalPath();
    testing::makeGitRepository(root + "/main");
    git(root + "/main", {"worktree", "add", "-q", "-b", "task", root + "/task"});
    worktree = root + "/task";
    QDir().mkpath(root + "/home");
    QDir().mkpath(root + "/config");
    env.emplace_back(std::make_unique<testing::ScopedEnv>("ANTHROPIC_BASE_URL", api.baseUrl()));
    env.emplace_back(std::make_unique<testing::ScopedEnv>("ANTHROPIC_API_KEY", "sk-ant-test-dummy"));
    env.emplace_back(std::make_unique<testing::ScopedEnv>("CLAUDE_CONFIG_DIR", root + "/config"));
    env.emplace_back(std::make_unique<testing::ScopedEnv>("HOME", root + "/home"));
    env.emplace_back(std::make_unique<testing::ScopedEnv>("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"));
    env.emplace_back(std::make_unique<testing::ScopedEnv>("DISABLE_AUTOUPDATER", "1"));
    makeRegistry();
  }
  void TearDown() override {
    if (registry) {
      registry->dispose();
      testing::waitFor(registry->queuesWritten());
      testing::waitFor(registry->settled());
    }
  }
  void makeRegistry() {
    registry = std::make_unique<AgentChats>(AgentChats::Dependencies{
        &journal, &queues, &snapshots, &refs, [] { return false; }, [] { return true; }, nullptr});
  }
  AgentChat* start(const QString& task, ClaudeChatRequest request = {}) {
    request.task = task;
    return testing::waitFor(registry->claude(worktree, claudeProgram(), ChatPermissionMode::manual, request));
  }
  template <typename T>
  static const T* lastOf(const AgentChat& chat) {
    const ChatEntryList entries = chat.entries();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
      if (const T* entry = entries[i].as<T>()) return entry;
    }
    return nullptr;
  }

  QTemporaryDir dir;
  QString root;
  QString worktree;
  testing::FakeMessagesApi api;
  std::vector<std::unique_ptr<testing::ScopedEnv>> env;
  MemoryJournal journal;
  GitService service;
  TurnSnapshots snapshots{service};
  GitSnapshotRefs refs{service};
  std::shared_ptr<StoreKey> key = StoreKey::fixed(randomBytes(32));
  ChatQueueStore queues{dir.path() + QStringLiteral("/chat-queue"), key};
  std::unique_ptr<AgentChats> registry;
};

TEST_F(AgentChatsTest, AChatRunsATurnWithSnapshotsAndJournalRecords) {
  const QByteArray index = testing::runOrFail("cat", {git(worktree, {"rev-parse", "--git-path", "index"})}, worktree);
  AgentChat* chat = start(QStringLiteral("Say hello\nplease"));
  ASSERT_TRUE(chat);
  const QString id = *chat->sessionId();
  EXPECT_EQ(registry->of(id), chat);
  EXPECT_EQ(registry->titleOf(id), QStringLiteral("Say hello"));
  EXPECT_TRUE(registry->owns(id));
  EXPECT_EQ(registry->loginOf(id), Environment());

  // The task is the first message; the reply arrives and the turn is filed when it stops running.
  ASSERT_TRUE(waitUntil([&] { auto* t = lastOf<ChatText>(*chat); return t && t->role == ChatRole::assistant && !chat->running(); },
                        std::chrono::seconds(90)));
  EXPECT_EQ(lastOf<ChatText>(*chat)->text, QStringLiteral("Hello from the fake model."));
  ASSERT_TRUE(waitUntil([&] { return registry->turnClosed(chat).has_value(); }));
  testing::waitFor(*registry->turnClosed(chat));

  const auto start = registry->chatStart(chat);
  ASSERT_TRUE(start);
  EXPECT_FALSE(start->resumed);
  const auto first = testing::waitFor(start->snapshot);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->root, worktree);
  EXPECT_EQ(first->tree, git(worktree, {"rev-parse", "HEAD^{tree}"}));
  ASSERT_TRUE(waitUntil([&] { return !refs.pinned.isEmpty(); }));
  EXPECT_EQ(git(worktree, {"rev-parse", "refs/vexa/chats/start/" + refs.pinned.first() + "^{tree}"}), first->tree);
  EXPECT_TRUE(registry->turnStart(chat, start->message));
  EXPECT_TRUE(registry->turnEnd(chat, start->message));
  EXPECT_TRUE(chat->turnChanges().value(start->message).files.isEmpty());

  // A second turn whose tool writes a file: waits for approval, then shows the file as changed.
  testing::waitFor(chat->send(QStringLiteral("TOOL: echo made > made.txt")));
  ASSERT_TRUE(waitUntil([&] { auto* c = lastOf<ChatApproval>(*chat); return c && !c->decision; }, std::chrono::seconds(60)));
  ASSERT_TRUE(waitUntil([&] { return registry->attentionCount() == 1; }));
  chat->answer(lastOf<ChatApproval>(*chat)->id, ChatDecision::accept);
  ASSERT_TRUE(waitUntil([&] { return !chat->running() && QFile::exists(worktree + "/made.txt"); }, std::chrono::seconds(60)));
  QString second;
  for (const ChatEntry& entry : chat->entries()) {
    if (const auto* text = entry.as<ChatText>(); text && text->role == ChatRole::user) second = text->id;
  }
  ASSERT_TRUE(waitUntil([&] { return chat->turnChanges().contains(second); }, std::chrono::seconds(60)));
  const ChatTurnChanges changes = chat->turnChanges().value(second);
  ASSERT_EQ(changes.files.size(), 1);
  EXPECT_EQ(changes.files[0].path, QStringLiteral("made.txt"));
  EXPECT_EQ(changes.files[0].status, QStringLiteral("A"));
  EXPECT_EQ(registry->attentionCount(), 0);
  EXPECT_EQ(testing::runOrFail("cat", {git(worktree, {"rev-parse", "--git-path", "index"})}, worktree), index)
      << "the worktree's index is untouched by every snapshot";

  testing::waitFor(registry->close(id));
  EXPECT_EQ(registry->of(id), nullptr);
  EXPECT_EQ(registry->titleOf(id), QStringLiteral("Say hello")) << "a closed chat's title stays known";
  const QStringList sequence = journal.sequence(AgentChats::runIdOf(id, AgentProvider::claudeCode));
  EXPECT_EQ(sequence, (QStringList{"launched", "sessionIdentified", "processObserved alive", "activityObserved idle 0",
                                   "activityObserved working 1", "activityObserved responseReady 1",
                                   "activityObserved working 2", "activityObserved waitingForApproval 2",
                                   "activityObserved working 3", "activityObserved responseReady 3",
                                   "processObserved exited", "forgotten"}));
}

TEST_F(AgentChatsTest, QueuedMessagesSurviveARestartOfTheRegistry) {
  AgentChat* chat = start(QStringLiteral("HANG"));
  const QString id = *chat->sessionId();
  ASSERT_TRUE(waitUntil([&] { return chat->running(); }, std::chrono::seconds(60)));
  testing::waitFor(chat->send(QStringLiteral("first queued")));
  testing::waitFor(chat->send(QStringLiteral("[vexa · from a loop]\nrelayed, never kept")));
  testing::waitFor(chat->send(QStringLiteral("second queued")));
  registry->dispose();
  testing::waitFor(registry->queuesWritten());
  testing::waitFor(registry->settled());
  const auto saved = testing::waitFor(queues.load(id));
  ASSERT_EQ(saved.size(), 2);
  EXPECT_EQ(saved[0].text, QStringLiteral("first queued"));
  EXPECT_EQ(saved[1].text, QStringLiteral("second queued"));

  // The next run of the application resumes the chat: both come back, held.
  ASSERT_TRUE(waitUntil([&] { return registry->sessionIds().isEmpty(); }));
  makeRegistry();
  ClaudeChatRequest resume;
  resume.resume = id;
  resume.title = QStringLiteral("Resumed");
  AgentChat* again = testing::waitFor(registry->claude(worktree, claudeProgram(), std::nullopt, resume));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sessionId(), id);
  QStringList held;
  ASSERT_TRUE(waitUntil([&] {
    held.clear();
    for (const ChatEntry& entry : again->entries()) {
      if (const auto* text = entry.as<ChatText>(); text && text->held) held << text->text;
    }
    return held.size() == 2;
  }, std::chrono::seconds(60)));
  EXPECT_EQ(held, (QStringList{"first queued", "second queued"}));
  // Resuming a live chat starts nothing new.
  EXPECT_EQ(testing::waitFor(registry->claude(worktree, claudeProgram(), std::nullopt, resume)), again);
  // Dropping one writes the shorter queue.
  for (const ChatEntry& entry : again->entries()) {
    if (const auto* text = entry.as<ChatText>(); text && text->held && text->text == QLatin1String("first queued")) {
      again->unqueue(text->id);
      break;
    }
  }
  testing::waitFor(registry->queuesWritten());
  ASSERT_TRUE(waitUntil([&] { return testing::waitFor(queues.load(id)).size() == 1; }));
}

TEST_F(AgentChatsTest, ModelsAndSkillsComeFromAShortSession) {
  // Both probes run the real program in the temporary folder and leave no session file behind.
  const QList<ChatModel> models = testing::waitFor(registry->loadModels(AgentProvider::claudeCode, claudeProgram(), QStringLiteral("2.0.0")));
  EXPECT_EQ(registry->modelsOf(AgentProvider::claudeCode, QStringLiteral("2.0.0")), models);
  if (!models.isEmpty()) {
    EXPECT_TRUE(registry->modelsOf(AgentProvider::claudeCode, QStringLiteral("2.0.1")).isEmpty())
        << "models read from another version do not count";
  }
  const QList<ChatSkill> skills = testing::waitFor(registry->loadSkills(AgentProvider::claudeCode, claudeProgram(), worktree));
  EXPECT_FALSE(skills.isEmpty());
  for (const ChatSkill& skill : skills) EXPECT_EQ(skill.scope, SkillScope::outside);
  EXPECT_TRUE(testing::waitFor(registry->loadSkills(AgentProvider::codex, claudeProgram(), worktree)).isEmpty());
}

TEST(AgentChatsNames, TitlesAndRunIds) {
  EXPECT_EQ(AgentChats::runIdOf("x", AgentProvider::claudeDesktop), QStringLiteral("codex:x"));
  EXPECT_EQ(AgentChats::runIdOf("x", AgentProvider::acp), QStringLiteral("acp:x"));
  EXPECT_EQ(AgentRuns::newSessionId().size(), 36);
  EXPECT_NE(AgentRuns::newSessionId(), AgentRuns::newSessionId());
}

}  // namespace
}  // namespace vexa
