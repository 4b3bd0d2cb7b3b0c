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

QStringList keptLines(const QTemporaryDir& folder) {
  QFile file(folder.filePath(QStringLiteral("kept")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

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

namespace vexa {
namespace {

QString update(const Json& body) {
  return QStringLiteral("out ") +
         dumpJsonText(Json{{"jsonrpc", "2.0"}, {"method", "session/update"}, {"params", {{"sessionId", "s"}, {"update", body}}}});
}

TEST(AcpChatTest, DiffOf) {
  struct Case {
    const char* before;
    const char* after;
    const char* diff;
  };
  const Case cases[] = {{"a\nb\nc", "a\nx\nc", "-b\n+x"}, {"", "n", "+n"}, {"same", "same", ""}, {"a\nb", "a", "-b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(AcpChat::diffOf(QString::fromUtf8(c.before), QString::fromUtf8(c.after)), QString::fromUtf8(c.diff));
  }
}

TEST(AcpChatTest, UpdatesBecomeEntriesAndWhatCannotBeShownIsNoticedOnce) {
  const Json image{{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "image"}, {"data", "AA=="}}}};
  const Json diffs = Json::array({Json{{"type", "diff"}, {"path", "/w/new.txt"}, {"newText", "n"}},
                                  Json{{"type", "diff"}, {"path", "/w/old.txt"}, {"oldText", ""}, {"newText", "x"}}});
  const Json permission{{"jsonrpc", "2.0"}, {"id", 0}, {"method", "session/request_permission"},
                        {"params", {{"sessionId", "s"},
                                    {"toolCall", {{"toolCallId", "e1"}}},
                                    {"options", Json::array({Json{{"optionId", "keep"}, {"kind", "allow_always"}},
                                                             Json{{"optionId", "no"}, {"kind", "reject_once"}}})}}}};
  StandIn standIn({"read", kHello, "read",
                   R"(out {"jsonrpc":"2.0","id":2,"result":{"sessionId":"s","modes":{"availableModes":[{"id":"plan","name":"Plan"}]}}})",
                   update({{"sessionUpdate", "agent_message_chunk"}, {"messageId", "m1"}, {"content", {{"type", "text"}, {"text", "a"}}}}),
                   update({{"sessionUpdate", "agent_message_chunk"}, {"messageId", "m1"},
                           {"content", {{"type", "resource_link"}, {"name", "a.md"}, {"uri", "file:///a.md"}}}}),
                   update({{"sessionUpdate", "agent_message_chunk"}, {"messageId", "m2"}, {"content", {{"type", "text"}, {"text", "b"}}}}),
                   update(image), update(image),
                   update({{"sessionUpdate", "agent_thought_chunk"}, {"content", {{"type", "text"}, {"text", "hmm"}}}}),
                   update({{"sessionUpdate", "tool_call"}, {"toolCallId", "t1"}, {"kind", "execute"}, {"title", "Check status"},
                           {"status", "pending"}, {"rawInput", {{"command", Json::array({"git", "status", "--short"})}}}}),
                   update({{"sessionUpdate", "tool_call_update"}, {"toolCallId", "t1"}, {"status", "completed"}}),
                   update({{"sessionUpdate", "tool_call"}, {"toolCallId", "e1"}, {"kind", "edit"}, {"title", "Edit"},
                           {"content", diffs}}),
                   update({{"sessionUpdate", "plan"}, {"entries", Json::array({Json{{"content", "one"}, {"status", "in_progress"}}})}}),
                   update({{"sessionUpdate", "available_commands_update"},
                           {"availableCommands", Json::array({Json{{"name", "memory"}, {"description", "Manage memory."},
                                                                   {"input", {{"hint", "what"}}}}})}}),
                   update({{"sessionUpdate", "current_mode_update"}, {"currentModeId", "plan"}}),
                   update({{"sessionUpdate", "something_new"}}),
                   R"(out {"jsonrpc":"2.0","id":7,"method":"fs/read_text_file","params":{"sessionId":"s","path":"/etc/hosts"}})",
                   R"(out {"jsonrpc":"2.0","id":8,"method":"fs/read_text_file","params":{"sessionId":"s","path":"/etc/hosts"}})",
                   "out " + dumpJsonText(permission), "keep", "keep", "keep", "read"});
  auto chat = testing::waitFor(AcpChat::start(kGemini, standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN)));
  ASSERT_TRUE(waitUntil([&] { return lastOf<ChatApproval>(*chat); }));
  QStringList seen;
  for (const ChatEntry& entry : chat->entries()) seen.append(entry.id());
  const ChatEntryList entries = chat->entries();
  ASSERT_EQ(entries.size(), 11) << seen.join(' ').toStdString();
  EXPECT_EQ(entries[0].as<ChatText>()->text, QStringLiteral("a[a.md](file:///a.md)"));
  EXPECT_EQ(entries[1].as<ChatText>()->text, QStringLiteral("b"));
  EXPECT_EQ(entries[2].as<ChatNotice>()->text, QStringLiteral("Gemini sent an image, which vexa cannot show."));
  EXPECT_EQ(entries[3].as<ChatReasoning>()->text, QStringLiteral("hmm"));
  const ChatTool* status = entries[4].as<ChatTool>();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->id, QStringLiteral("tool:t1"));
  EXPECT_EQ(status->kind, ChatToolKind::command);
  EXPECT_EQ(status->title, QStringLiteral("git status --short"));
  EXPECT_EQ(status->description, QStringLiteral("Check status"));
  EXPECT_EQ(status->name, QStringLiteral("execute"));
  EXPECT_EQ(status->status, ChatToolStatus::completed);
  const ChatTool* edit = entries[5].as<ChatTool>();
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->kind, ChatToolKind::fileChange);
  EXPECT_EQ(edit->files, (QList<ChatFileChange>{{"/w/new.txt", "add", "+n"}, {"/w/old.txt", "update", "+x"}}));
  ASSERT_TRUE(entries[6].as<ChatPlan>());
  EXPECT_EQ(entries[6].as<ChatPlan>()->id, QStringLiteral("plan:idle"));
  EXPECT_EQ(entries[6].as<ChatPlan>()->steps, (QList<ChatPlanStep>{{"one", ChatStepStatus::inProgress}}));
  EXPECT_EQ(chat->commands(), (QList<ChatCommand>{{"memory", "Manage memory.", QStringLiteral("what"), "/"}}));
  EXPECT_EQ(entries[7].as<ChatNotice>()->text, QStringLiteral("Gemini is now in its Plan mode."));
  EXPECT_EQ(entries[8].as<ChatNotice>()->text, QStringLiteral("Gemini sent an update vexa cannot show (something_new)."));
  EXPECT_EQ(entries[9].as<ChatNotice>()->text,
            QStringLiteral("Gemini asked vexa for fs/read_text_file, which vexa does not serve; it was refused."));
  const ChatApproval* card = entries[10].as<ChatApproval>();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->kind, ChatApprovalKind::fileChange);
  EXPECT_FALSE(card->sessionAllowed);

  // Only "allow always" is offered: allowing is refused with a notice, declining picks reject_once.
  chat->answer(card->id, ChatDecision::accept);
  EXPECT_FALSE(lastOf<ChatApproval>(*chat)->decision);
  EXPECT_TRUE(hasNotice(*chat, QStringLiteral("Gemini offers no one-time allow for this request")));
  chat->answer(lastOf<ChatApproval>(*chat)->id, ChatDecision::decline);
  ASSERT_TRUE(waitUntil([&] { return keptLines(standIn.folder).size() == 3; }));
  EXPECT_EQ(keptLines(standIn.folder),
            (QStringList{R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"vexa does not serve fs/read_text_file."}})",
                         R"({"jsonrpc":"2.0","id":8,"error":{"code":-32601,"message":"vexa does not serve fs/read_text_file."}})",
                         R"({"jsonrpc":"2.0","id":0,"result":{"outcome":{"outcome":"selected","optionId":"no"}}})"}));
  testing::waitFor(chat->close());
}

}  // namespace
}  // namespace vexa
