// The ACP chat against the ACP SDK's example agent, and against the stand-in agent for what a
// real agent cannot be made to do.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/acp/acp_chat.h"
#include "vexa/core/agents/tests/fake_gemini_api.h"
#include "vexa/core/agents/tests/loopback_only.h"

namespace vexa {
namespace {

using testing::waitUntil;

template <typename T>
const T* lastOf(const AgentChat& chat) {
  const ChatEntryList entries = chat.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    if (const T* entry = entries[i].as<T>()) return entry;
  }
  return nullptr;
}

bool hasNotice(const AgentChat& chat, const QString& start) {
  for (const ChatEntry& entry : chat.entries()) {
    if (const auto* notice = entry.as<ChatNotice>(); notice && notice->text.startsWith(start)) return true;
  }
  return false;
}

bool openCard(const AgentChat& chat) {
  const auto* card = lastOf<ChatApproval>(chat);
  return card && !card->decision;
}

const QString kExample =
    QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/@agentclientprotocol/sdk/dist/examples/agent.js");

TEST(AcpChatTest, TheSdkExampleAgentThroughPromptsPermissionsAndACancel) {
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  if (node.isEmpty() || !QFileInfo::exists(kExample)) GTEST_SKIP() << "node or testing/npm is not installed";
  QTemporaryDir work;
  auto chat = testing::waitFor(AcpChat::start({QStringLiteral("example"), QStringLiteral("Example"), QStringLiteral("example"), {kExample}},
                                              work.path(), node));
  ASSERT_TRUE(chat->sessionId());
  EXPECT_EQ(chat->provider(), AgentProvider::acp);

  struct Case {
    ChatDecision decision;
    ChatToolStatus edit;  // what becomes of the tool the permission was for
  };
  for (const Case& c : {Case{ChatDecision::accept, ChatToolStatus::completed}, Case{ChatDecision::decline, ChatToolStatus::running}}) {
    SCOPED_TRACE(toStored(c.decision).toStdString());
    testing::waitFor(chat->send(QStringLiteral("Change the file")));
    EXPECT_TRUE(chat->running());
    ASSERT_TRUE(waitUntil([&] { return openCard(*chat); }, std::chrono::seconds(60)));
    // Streamed text and a finished read came before the question.
    ASSERT_TRUE(lastOf<ChatText>(*chat));
    EXPECT_EQ(lastOf<ChatText>(*chat)->role, ChatRole::assistant);
    EXPECT_FALSE(lastOf<ChatText>(*chat)->text.isEmpty());
    chat->answer(lastOf<ChatApproval>(*chat)->id, c.decision);
    ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
    EXPECT_EQ(lastOf<ChatApproval>(*chat)->decision, c.decision);
    EXPECT_EQ(lastOf<ChatTool>(*chat)->status, c.edit);
    EXPECT_FALSE(lastOf<ChatText>(*chat)->streaming);
  }

  // A cancel while the agent thinks ends the turn as stopped.
  testing::waitFor(chat->send(QStringLiteral("Once more")));
  testing::waitFor(chat->interrupt());
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(hasNotice(*chat, QStringLiteral("Stopped.")));

  const qint64 pid = *chat->pid();
  testing::waitFor(chat->close());
  EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, std::chrono::seconds(10)));
  EXPECT_FALSE(hasNotice(*chat, QStringLiteral("Example stopped")));
}

struct StandIn {
  QTemporaryDir folder;
  explicit StandIn(const QStringList& script) {
    QFile file(folder.filePath(QStringLiteral("script")));
    if (file.open(QIODevice::WriteOnly)) file.write((script.join('\n') + '\n').toUtf8());
  }
};

const AcpAgent kGemini{QStringLiteral("gemini"), QStringLiteral("Gemini"), QStringLiteral("gemini"), {}};
const QString kHello = QStringLiteral(R"(out {"jsonrpc":"2.0","id":1,"result":{"agentInfo":{"version":"0.9"}}})");

TEST(AcpChatTest, OpeningFailuresAndAStop) {
  struct Case {
    const char* name;
    QStringList script;
    QString failure;
  };
  const Case cases[] = {
      {"sign in", {"read", kHello, "read", R"(out {"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"auth"}})", "read"},
       "Gemini asks you to sign in. Run gemini in a terminal and sign in there, then start the chat again; vexa uses "
       "your own login and signs in for no agent."},
      {"no session", {"read", kHello, "read", R"(out {"jsonrpc":"2.0","id":2,"result":{"sessionId":""}})", "read"},
       "Gemini did not open a session."},
      {"exits", {"read", "exit 2"}, "The connection closed before initialize answered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standIn(c.script);
    try {
      testing::waitFor(AcpChat::start(kGemini, standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN)));
      ADD_FAILURE() << "opened";
    } catch (const Failure&) {
      EXPECT_EQ(describeRpcError(std::current_exception()), c.failure);
    }
  }

  // A malformed byte is read as U+FFFD; then the agent dies mid-turn with error lines.
  StandIn standIn({"read", kHello, "read", R"(out {"jsonrpc":"2.0","id":2,"result":{"sessionId":"s"}})", "read",
                   "hex 7b226a736f6e727063223a22322e30222c226d6574686f64223a2273657373696f6e2f757064617465222c2270"
                   "6172616d73223a7b2273657373696f6e4964223a2273222c22757064617465223a7b2273657373696f6e557064"
                   "617465223a226167656e745f6d6573736167655f6368756e6b222c22636f6e74656e74223a7b2274797065223a"
                   "2274657874222c2274657874223a2261ff227d7d7d7d0a",
                   "err broken", "exit 4"});
  auto chat = testing::waitFor(AcpChat::start(kGemini, standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN)));
  EXPECT_EQ(chat->agentVersion(), QStringLiteral("Gemini 0.9"));
  testing::waitFor(chat->send(QStringLiteral("hi")));
  ASSERT_TRUE(waitUntil([&] { return hasNotice(*chat, QStringLiteral("Gemini stopped with exit code 4")); }));
  EXPECT_EQ(lastOf<ChatText>(*chat)->text, QStringLiteral("a\uFFFD"));
  EXPECT_EQ(lastOf<ChatNotice>(*chat)->text, QStringLiteral("Gemini stopped with exit code 4. Start a new chat to continue.\nbroken"));
  testing::waitFor(chat->close());
}

TEST(AcpChatTest, GeminiCliThroughPromptsPermissionsAndACancel) {
  if (!testing::inLoopbackOnlyNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
  const QString gemini = QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/.bin/gemini");
  if (!QFileInfo(gemini).isExecutable()) GTEST_SKIP() << "testing/npm is not installed";
  testing::FakeGeminiApi api;
  QTemporaryDir home;
  QTemporaryDir work;
  QDir(home.path()).mkpath(QStringLiteral(".gemini"));
  QFile settings(home.filePath(QStringLiteral(".gemini/settings.json")));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write(R"({"privacy":{"usageStatisticsEnabled":false}})");
  settings.close();
  AcpStartOptions options;
  options.environment = {{QStringLiteral("HOME"), home.path()},
                         {QStringLiteral("GEMINI_API_KEY"), QStringLiteral("fake-key")},
                         {QStringLiteral("GOOGLE_GEMINI_BASE_URL"), api.baseUrl()}};
  const AcpAgent agent = AcpAgent::known()[0];
  auto chat = testing::waitFor(AcpChat::start(agent, work.path(), gemini, options));
  ASSERT_TRUE(chat->sessionId());
  EXPECT_TRUE(chat->agentVersion()->startsWith(QLatin1String("Gemini CLI ")));

  testing::waitFor(chat->send(QStringLiteral("Say hello")));
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(120)));
  ASSERT_TRUE(lastOf<ChatText>(*chat));
  EXPECT_EQ(lastOf<ChatText>(*chat)->text, QStringLiteral("Hello from the fake Gemini."));

  struct Case {
    const char* name;
    QString file;
    std::optional<ChatDecision> decision;  // absent: the turn is cancelled while the card waits
  };
  const Case cases[] = {{"accept", "accepted.txt", ChatDecision::accept},
                        {"decline", "declined.txt", ChatDecision::decline},
                        {"cancel", "cancelled.txt", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::waitFor(chat->send(QStringLiteral("RUN: echo ran > ") + c.file));
    ASSERT_TRUE(waitUntil([&] { return openCard(*chat); }, std::chrono::seconds(120)));
    ASSERT_TRUE(lastOf<ChatTool>(*chat));
    EXPECT_TRUE(lastOf<ChatTool>(*chat)->title.contains(c.file));
    if (c.decision) {
      chat->answer(lastOf<ChatApproval>(*chat)->id, *c.decision);
    } else {
      testing::waitFor(chat->interrupt());
      EXPECT_EQ(lastOf<ChatApproval>(*chat)->decision, ChatDecision::expired);
    }
    ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(120)));
    EXPECT_EQ(QFile::exists(work.filePath(c.file)), c.decision == ChatDecision::accept);
  }
  EXPECT_TRUE(hasNotice(*chat, QStringLiteral("Stopped.")));
  const qint64 pid = *chat->pid();
  testing::waitFor(chat->close());
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
}

}  // namespace
}  // namespace vexa
