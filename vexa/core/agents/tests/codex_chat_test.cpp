// The Codex chat against the real `codex` app-server and a loopback fake of the Responses API,
// and against the stand-in agent for what the real program cannot be made to do.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/codex/codex_chat.h"
#include "vexa/core/agents/tests/fake_responses_api.h"
#include "vexa/core/agents/tests/loopback_only.h"

namespace vexa {
namespace {

using testing::waitFor;
using testing::waitUntil;

template <typename T>
const T* lastOf(const AgentChat& chat) {
  const ChatEntryList entries = chat.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    if (const T* entry = entries[i].as<T>()) return entry;
  }
  return nullptr;
}

bool runs(qint64 pid) { return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }

struct ModelsSeen : CodexChatHooks {
  Json answer;
  void models(const Json& models) override { answer = models; }
};

QString codexProgram() { return QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/.bin/codex"); }

std::unique_ptr<CodexChat> started(const QString& cwd, const QString& executable, CodexChat::StartOptions options) {
  return testing::waitFor(CodexChat::start(cwd, executable, std::move(options)));
}

TEST(CodexChatTest, ATurnWithApprovalsAndAnInterruptAgainstTheRealProgram) {
  if (!testing::inLoopbackOnlyNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
  if (!QFileInfo(codexProgram()).isExecutable()) GTEST_SKIP() << "testing/npm is not installed";
  testing::FakeResponsesApi api;
  QTemporaryDir home;
  QTemporaryDir work;
  QFile config(home.filePath(QStringLiteral("config.toml")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(QStringLiteral("model = \"fake-model\"\nmodel_provider = \"fake\"\napproval_policy = \"on-request\"\n"
                              "sandbox_mode = \"read-only\"\n[model_providers.fake]\nname = \"Fake\"\n"
                              "base_url = \"%1\"\nwire_api = \"responses\"\n")
                   .arg(api.baseUrl())
                   .toUtf8());
  config.close();
  auto seen = std::make_shared<ModelsSeen>();
  CodexChat::StartOptions options;
  options.environment = {{QStringLiteral("CODEX_HOME"), home.path()}, {QStringLiteral("HOME"), home.path()}};
  options.hooks = seen;
  options.folders = {work.path()};
  auto chat = started(work.path(), codexProgram(), options);

  ASSERT_TRUE(chat->sessionId());
  EXPECT_EQ(chat->agentVersion(), QStringLiteral("Codex 0.177.3"));
  EXPECT_EQ(chat->model(), QStringLiteral("fake-model"));
  EXPECT_EQ(chat->commands().size(), 2);
  EXPECT_TRUE(chat->folders().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return seen->answer.contains("data"); }, std::chrono::seconds(30)));
  EXPECT_FALSE(chat->signedOut());

  // Accepted: the command runs and the model hears its output.
  waitFor(chat->send(QStringLiteral("RUN: echo ran > accepted.txt")));
  ASSERT_TRUE(waitUntil([&] { auto* c = lastOf<ChatApproval>(*chat); return c && !c->decision; }, std::chrono::seconds(60)));
  EXPECT_TRUE(lastOf<ChatApproval>(*chat)->command->contains(QLatin1String("accepted.txt")));
  EXPECT_EQ(lastOf<ChatApproval>(*chat)->reason, QStringLiteral("The test asks to run it"));
  chat->answer(lastOf<ChatApproval>(*chat)->id, ChatDecision::accept);
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("accepted.txt"))));
  ASSERT_TRUE(lastOf<ChatTool>(*chat));
  EXPECT_EQ(lastOf<ChatTool>(*chat)->status, ChatToolStatus::completed);
  EXPECT_TRUE(lastOf<ChatText>(*chat)->text.startsWith(QLatin1String("Done: ")));
  EXPECT_FALSE(lastOf<ChatText>(*chat)->streaming);

  // Declined: nothing runs.
  waitFor(chat->send(QStringLiteral("RUN: echo no > declined.txt")));
  ASSERT_TRUE(waitUntil([&] { auto* c = lastOf<ChatApproval>(*chat); return c && !c->decision; }, std::chrono::seconds(60)));
  chat->answer(lastOf<ChatApproval>(*chat)->id, ChatDecision::decline);
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("declined.txt"))));
  EXPECT_EQ(lastOf<ChatApproval>(*chat)->decision, ChatDecision::decline);
  EXPECT_EQ(lastOf<ChatTool>(*chat)->status, ChatToolStatus::declined);

  // An interrupt ends a turn whose answer never finishes.
  waitFor(chat->send(QStringLiteral("HANG")));
  ASSERT_TRUE(waitUntil([&] { auto* t = lastOf<ChatText>(*chat); return t && t->streaming; }, std::chrono::seconds(60)));
  waitFor(chat->interrupt());
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(chat->alive());

  const qint64 pid = *chat->pid();
  waitFor(chat->close());
  EXPECT_FALSE(chat->pid());
  EXPECT_EQ(chat->cannotAddFolder(), QStringLiteral("Codex has stopped. Resume the chat to add a folder."));
  EXPECT_TRUE(waitUntil([&] { return !runs(pid); }, std::chrono::seconds(10)));
  for (const ChatEntry& entry : chat->entries()) {
    if (const auto* notice = entry.as<ChatNotice>()) {
      EXPECT_FALSE(notice->text.startsWith(QLatin1String("Codex stopped")));
    }
  }
}

// The stand-in plays the app-server: what it answers decides how the chat opens or stops.
struct StandIn {
  QTemporaryDir folder;
  explicit StandIn(const QStringList& script) {
    QFile file(folder.filePath(QStringLiteral("script")));
    if (file.open(QIODevice::WriteOnly)) file.write((script.join('\n') + '\n').toUtf8());
  }
};

const QString kHello = QStringLiteral(R"x(out {"id":1,"result":{"userAgent":"vexa/1.2.3-beta (Linux)"}})x");

TEST(CodexChatTest, OpeningFailuresCloseTheChat) {
  struct Case {
    const char* name;
    QStringList script;
    CodexChat::StartOptions options;
    QString failure;
  };
  CodexChat::StartOptions resume;
  resume.resume = QStringLiteral("t-1");
  CodexChat::StartOptions ephemeral;
  ephemeral.ephemeral = true;
  const Case cases[] = {
      {"no thread", {"read", kHello, "read", "read", R"(out {"id":2,"result":{}})", "read"}, {},
       "Codex did not return a thread."},
      {"another thread", {"read", kHello, "read", "read", R"(out {"id":2,"result":{"thread":{"id":"t-2"}}})", "read"},
       resume, "Codex opened another task than the one asked for."},
      {"open elsewhere",
       {"read", kHello, "read", "read", R"(out {"id":2,"error":{"code":-32600,"message":"thread has an active writer"}})", "read"},
       resume, "Codex has this task open in another app. Continue it there, or end it there first."},
      {"not ephemeral", {"read", kHello, "read", "read", R"(out {"id":2,"result":{"thread":{"id":"t"}}})", "read"},
       ephemeral,
       "This Codex would save a task to read its MCP servers. Update Codex to change them here, or change them from a Codex chat."},
      {"exits", {"read", "exit 3"}, {}, "The connection closed before initialize answered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standIn(c.script);
    try {
      started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), c.options);
      ADD_FAILURE() << "opened";
    } catch (const Failure& failure) {
      EXPECT_EQ(describeRpcError(std::current_exception()), c.failure);
    }
  }
}

TEST(CodexChatTest, ANewThreadWhenTheResumedOneHasNoRolloutAndAStopNotice) {
  StandIn standIn({"read", kHello, "read",
                   "read", R"(out {"id":2,"error":{"code":-32600,"message":"no rollout found for thread id t-1"}})",
                   "read", R"(out {"id":3,"result":{"thread":{"id":"t-9"},"model":"m"}})", "read", "read",
                   "err first", "err second", "exit 3"});
  CodexChat::StartOptions options;
  options.resume = QStringLiteral("t-1");
  options.folders = {standIn.folder.path(), QStringLiteral("/extra")};
  auto chat = started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), options);
  EXPECT_EQ(chat->sessionId(), QStringLiteral("t-9"));
  EXPECT_EQ(chat->agentVersion(), QStringLiteral("Codex 1.2.3-beta"));
  EXPECT_EQ(chat->folders(), QStringList{QStringLiteral("/extra")});
  // The stand-in may already have exited: the notice is the first entry, whatever follows.
  ASSERT_FALSE(chat->entries().isEmpty());
  ASSERT_TRUE(chat->entries()[0].as<ChatNotice>());
  EXPECT_EQ(chat->entries()[0].as<ChatNotice>()->text,
            QStringLiteral("The task had no messages yet, so Codex started a new one here."));
  ASSERT_TRUE(waitUntil([&] { return !chat->alive(); }));
  ASSERT_TRUE(waitUntil([&] {
    auto* notice = lastOf<ChatNotice>(*chat);
    return notice && notice->text.startsWith(QLatin1String("Codex stopped with exit code 3"));
  }));
  EXPECT_EQ(lastOf<ChatNotice>(*chat)->text,
            QStringLiteral("Codex stopped with exit code 3. Resume the session to continue.\nfirst\nsecond"));
  EXPECT_TRUE(lastOf<ChatNotice>(*chat)->error);
  waitFor(chat->close());
}

TEST(CodexChatTest, AFailedSteerLeavesItsMessageFailed) {
  struct Case {
    const char* name;
    QString end;  // what the app-server does with the steer
    QString failure;
  };
  const Case cases[] = {
      {"error answer", R"(out {"id":6,"error":{"code":-32600,"message":"no active turn"}})", "no active turn"},
      {"exit", "exit 1", "The connection closed before turn/steer answered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standIn({"read", kHello, "read", "read", R"(out {"id":2,"result":{"thread":{"id":"t"}}})", "read",
                     "read", "read", R"(out {"id":5,"result":{"turn":{"id":"u1"}}})",
                     R"(out {"method":"turn/started","params":{"threadId":"t","turn":{"id":"u1"}}})", "read", c.end,
                     "read"});
    auto chat = started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), {});
    testing::waitFor(chat->send(QStringLiteral("first")));
    ASSERT_TRUE(waitUntil([&] { return chat->running(); }));
    testing::waitFor(chat->steer(QStringLiteral("also this"), {}));
    const ChatText* steered = lastOf<ChatText>(*chat);
    ASSERT_TRUE(steered);
    EXPECT_EQ(steered->text, QStringLiteral("also this"));
    EXPECT_EQ(steered->delivery, ChatDelivery::failed);
    EXPECT_EQ(steered->failure, c.failure);
    testing::waitFor(chat->close());
  }
}

}  // namespace
}  // namespace vexa
