// The Claude Code chat against the real `claude` program and a loopback fake of its model service,
// and against a stand-in that replays what the real program cannot be made to send.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/chat_changes.h"
#include "vexa/core/agents/chat/chat_queue.h"
#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa/core/agents/chat/process_family.h"
#include "vexa/core/agents/tests/fake_messages_api.h"
#include "vexa/core/agents/tests/loopback_only.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {
namespace {

using testing::waitUntil;

const QString kSession = QStringLiteral("0b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b");

// Every process whose process group is pgid.
QList<qint64> groupMembers(qint64 pgid) {
  QList<qint64> members;
  for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 2 && fields[2].toLongLong() == pgid) members.append(name.toLongLong());
  }
  return members;
}

template <typename T>
const T* lastOf(const ClaudeChat& chat) {
  const ChatEntryList entries = chat.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    if (const T* entry = entries[i].as<T>()) return entry;
  }
  return nullptr;
}

bool hasNotice(const ClaudeChat& chat, const QString& start) {
  for (const ChatEntry& entry : chat.entries()) {
    if (const auto* notice = entry.as<ChatNotice>(); notice && notice->text.startsWith(start)) return true;
  }
  return false;
}

// ---- the real program ----

QString claudeProgram() {
  const QString native = QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/@anthropic-ai/claude-code-linux-x64/claude");
  if (QFileInfo(native).isExecutable()) return native;
  return QStringLiteral(VEXA_TEST_NPM_DIR "/node_modules/@anthropic-ai/claude-code/bin/claude.exe");
}

class ClaudeProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::inLoopbackOnlyNetwork()) GTEST_SKIP() << "needs a network namespace of its own (root)";
    if (!QFileInfo(claudeProgram()).isExecutable()) GTEST_SKIP() << "testing/npm is not installed";
    folder = dir.path() + QStringLiteral("/work");
    QDir().mkpath(folder);
    QDir().mkpath(dir.path() + QStringLiteral("/home"));
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
  }

  std::unique_ptr<ClaudeChat> startChat(std::optional<QString> mcpConfig = std::nullopt) {
    ClaudeChat::StartOptions options;
    options.environment = {
        {QStringLiteral("ANTHROPIC_BASE_URL"), api.baseUrl()},
        {QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-ant-test-dummy")},
        {QStringLiteral("CLAUDE_CONFIG_DIR"), dir.path() + QStringLiteral("/config")},
        {QStringLiteral("HOME"), dir.path() + QStringLiteral("/home")},
        {QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1")},
        {QStringLiteral("DISABLE_AUTOUPDATER"), QStringLiteral("1")},
    };
    options.mcpConfig = mcpConfig;
    return ClaudeChat::start(folder, claudeProgram(), kSession, options);
  }

  void turn(ClaudeChat& chat, const QString& text) {
    testing::waitFor(chat.send(text));
    ASSERT_TRUE(chat.running());
  }

  bool sawRequestWith(const QByteArray& text) const {
    for (const QByteArray& body : api.requests()) {
      if (body.contains(text)) return true;
    }
    return false;
  }

  QTemporaryDir dir;
  QString folder;
  testing::FakeMessagesApi api;
};

TEST_F(ClaudeProgram, StreamsAnswersAndAsksThroughOneSession) {
  auto chat = startChat();
  // The initialize handshake answers the program's slash commands.
  ASSERT_TRUE(waitUntil([&] { return !chat->commands().isEmpty() || !chat->alive(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(chat->alive());

  turn(*chat, QStringLiteral("Say hello"));
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  const auto* reply = lastOf<ChatText>(*chat);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->role, ChatRole::assistant);
  EXPECT_EQ(reply->text, QStringLiteral("Hello from the fake model."));
  EXPECT_FALSE(reply->streaming);
  EXPECT_TRUE(chat->agentVersion().has_value());

  // An allowed command runs in the chat's folder.
  turn(*chat, QStringLiteral("TOOL: touch allowed.txt"));
  ASSERT_TRUE(waitUntil([&] { auto* c = lastOf<ChatApproval>(*chat); return c && !c->decision; }, std::chrono::seconds(60)));
  const ChatApproval allowed = *lastOf<ChatApproval>(*chat);
  EXPECT_EQ(allowed.kind, ChatApprovalKind::command);
  EXPECT_EQ(allowed.command, QStringLiteral("touch allowed.txt"));
  chat->answer(allowed.id, ChatDecision::accept);
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/allowed.txt")));

  // A declined one does not run.
  turn(*chat, QStringLiteral("TOOL: touch denied.txt"));
  ASSERT_TRUE(waitUntil([&] { auto* c = lastOf<ChatApproval>(*chat); return c && !c->decision; }, std::chrono::seconds(60)));
  chat->answer(lastOf<ChatApproval>(*chat)->id, ChatDecision::decline, QStringLiteral("not this"));
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/denied.txt")));
  EXPECT_TRUE(sawRequestWith("not this"));

  // A question answered reaches the model as the tool's result.
  turn(*chat, QStringLiteral("ASK"));
  ASSERT_TRUE(waitUntil([&] { auto* q = lastOf<ChatQuestion>(*chat); return q && !q->reply; }, std::chrono::seconds(60)));
  const ChatQuestion question = *lastOf<ChatQuestion>(*chat);
  ASSERT_EQ(question.asks.size(), 1);
  chat->reply(question.id, {{question.asks[0].id, {QStringLiteral("Blue")}}}, std::nullopt, false);
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(sawRequestWith("Blue"));

  // An interrupt stops a turn the model never finishes.
  turn(*chat, QStringLiteral("HANG"));
  ASSERT_TRUE(waitUntil([&] { auto* t = lastOf<ChatText>(*chat); return t && t->streaming; }, std::chrono::seconds(60)));
  testing::waitFor(chat->interrupt());
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(hasNotice(*chat, QStringLiteral("You stopped the turn")));
  EXPECT_TRUE(chat->alive());

  // Closing leaves no process of the chat's group.
  const qint64 group = *chat->pid();
  testing::waitFor(chat->close());
  EXPECT_TRUE(waitUntil([&] { return groupMembers(group).isEmpty(); }, std::chrono::seconds(10)));
}

TEST_F(ClaudeProgram, AnswersAFormOfAnMcpServer) {
  const QString config = QString::fromUtf8(dumpJson(Json{{"mcpServers",
      Json{{"forms", Json{{"command", "node"}, {"args", Json::array({VEXA_TEST_NPM_DIR "/forms_server.mjs"})}}}}}}));
  auto chat = startChat(config);
  ASSERT_TRUE(waitUntil([&] { return !chat->commands().isEmpty() || !chat->alive(); }, std::chrono::seconds(60)));
  turn(*chat, QStringLiteral("FORM"));
  ASSERT_TRUE(waitUntil([&] {
    if (auto* c = lastOf<ChatApproval>(*chat); c && !c->decision) chat->answer(c->id, ChatDecision::accept);
    auto* f = lastOf<ChatForm>(*chat);
    return (f && !f->action) || !chat->running();
  }, std::chrono::seconds(60)));
  const auto* form = lastOf<ChatForm>(*chat);
  if (!form) {
    for (const ChatEntry& entry : chat->entries()) {
      if (auto* t = entry.as<ChatTool>()) qWarning() << "tool" << t->name.value_or("") << t->title << t->output;
      if (auto* n = entry.as<ChatNotice>()) qWarning() << "notice" << n->text;
      if (auto* a = entry.as<ChatApproval>()) qWarning() << "approval" << a->tool.value_or("") << (a->decision ? toStored(*a->decision) : "open");
      if (auto* x = entry.as<ChatText>()) qWarning() << "text" << x->text;
    }
  }
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->server, QStringLiteral("forms"));
  EXPECT_EQ(form->message, QStringLiteral("Pick a colour"));
  chat->submit(form->id, ChatFormAction::accept, Json{{"colour", "green"}});
  ASSERT_TRUE(waitUntil([&] { return !chat->running(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(sawRequestWith("green"));
  testing::waitFor(chat->close());
}

// ---- the stand-in ----

class StandIn : public ::testing::Test {
 protected:
  std::unique_ptr<ClaudeChat> startWith(const QByteArray& script) {
    testing::writeFile(dir.path() + QStringLiteral("/script"), script);
    return ClaudeChat::start(dir.path(), QStringLiteral(VEXA_AGENT_STANDIN), kSession, {});
  }
  // Lets the chat's first requests go out without answers.
  static QByteArray line(const char* json) { return QByteArray("out ") + json + "\n"; }
  QTemporaryDir dir;
};

TEST_F(StandIn, AMalformedByteIsReplacedAndTheChatGoesOn) {
  auto chat = startWith(
      "hex 7b2274797065223a22617373697374616e74222c226d657373616765223a7b226964223a226d31222c22636f6e74656e74223a5b7b2274797065223a2274657874222c2274657874223a2261ff62227d5d7d7d0a\n" +
      line(R"({"type":"assistant","message":{"id":"m2","content":[{"type":"text","text":"still here"}]}})") +
      "sleep 5000\n");
  ASSERT_TRUE(waitUntil([&] { return chat->entries().size() >= 2; }));
  EXPECT_EQ(chat->entries()[0].as<ChatText>()->text, QStringLiteral("a\uFFFDb"));
  EXPECT_EQ(chat->entries()[1].as<ChatText>()->text, QStringLiteral("still here"));
  EXPECT_TRUE(chat->alive());
  testing::waitFor(chat->close());
}

TEST_F(StandIn, AnOverlongLineIsDroppedAndTheNextReadsWhole) {
  auto chat = startWith("big 70000000\n" +
                        line(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"after"}]}})") +
                        "sleep 5000\n");
  ASSERT_TRUE(waitUntil([&] { return !chat->entries().isEmpty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(chat->entries()[0].as<ChatText>()->text, QStringLiteral("after"));
  testing::waitFor(chat->close());
}

TEST_F(StandIn, AnAbruptExitFailsWaitingMessagesAndSaysWhy) {
  auto chat = startWith("read\nread\nerr fatal: out of cheese\nexit 3\n");
  testing::waitFor(chat->send(QStringLiteral("hello")));
  ASSERT_TRUE(waitUntil([&] { return !chat->alive(); }));
  ASSERT_TRUE(waitUntil([&] { return hasNotice(*chat, QStringLiteral("Claude Code stopped with exit code 3")); }));
  EXPECT_TRUE(hasNotice(*chat, QStringLiteral("Claude Code stopped with exit code 3. Resume the session to continue.\nfatal: out of cheese")));
  const auto* message = chat->entries()[0].as<ChatText>();
  EXPECT_EQ(message->delivery, ChatDelivery::failed);
  EXPECT_EQ(message->failure, QStringLiteral("Claude Code stopped before taking it"));
}

TEST_F(StandIn, ClosingEndsTheWholeGroupAndWhatLeftIt) {
  auto chat = startWith("child\nsleep 60000\n");
  const qint64 group = *chat->pid();
  ASSERT_TRUE(waitUntil([&] { return groupMembers(group).size() >= 2; }));
  testing::waitFor(chat->close());
  EXPECT_TRUE(waitUntil([&] { return groupMembers(group).isEmpty(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(hasNotice(*chat, QStringLiteral("Claude Code stopped")));
}

// ---- the protocol over a recorded channel ----

struct Recorded {
  QStringList written;
  std::unique_ptr<ClaudeChat> chat;
  explicit Recorded(ClaudeChat::StartOptions options = {}) {
    chat = ClaudeChat::over(QStringLiteral("/work"), kSession,
                            [this](const QString& line) { written.append(line); return true; }, options);
  }
  void feed(const QByteArray& line) { chat->receiveOutput(line + "\n"); }
  Json lastWritten() const { return parseJson(written.last()); }
};

TEST(ClaudeProtocol, SessionGrantsWithoutSuggestionsCoverOnlyTheRequest) {
  struct Case {
    const char* tool;
    const char* input;
    const char* rules;
  };
  const Case cases[] = {
      {"Bash", R"({"command":"rm -rf build"})", R"([{"toolName":"Bash","ruleContent":"rm -rf build"}])"},
      {"WebFetch", R"({"url":"https://example.org"})", R"([{"toolName":"WebFetch"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    Recorded r;
    r.feed(QByteArray(R"({"type":"control_request","request_id":"req-1","request":{"subtype":"can_use_tool","tool_name":")") +
           c.tool + R"(","input":)" + c.input + R"(,"tool_use_id":"toolu_1"}})");
    r.chat->answer(QStringLiteral("approval:toolu_1"), ChatDecision::acceptForSession);
    const Json response = r.lastWritten()["response"];
    EXPECT_EQ(response["request_id"], "req-1");
    EXPECT_EQ(response["response"]["updatedPermissions"][0]["rules"], Json::parse(c.rules));
    EXPECT_EQ(response["response"]["updatedPermissions"][0]["destination"], "session");
  }
}

TEST(ClaudeProtocol, StreamedTextBecomesOneFinishedEntry) {
  Recorded r;
  r.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})");
  r.feed(R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text"}}})");
  for (const char* piece : {"Hel", "lo ", "you"}) {
    r.feed(QByteArray(R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")") + piece + R"("}}})");
  }
  ASSERT_EQ(r.chat->entries().size(), 1);
  EXPECT_TRUE(r.chat->entries()[0].as<ChatText>()->streaming);
  r.feed(R"({"type":"assistant","uuid":"u1","message":{"id":"m1","content":[{"type":"text","text":"Hello you"}]}})");
  ASSERT_EQ(r.chat->entries().size(), 1);
  const auto* text = r.chat->entries()[0].as<ChatText>();
  EXPECT_EQ(text->id, QStringLiteral("m1:0"));
  EXPECT_EQ(text->text, QStringLiteral("Hello you"));
  EXPECT_FALSE(text->streaming);
  EXPECT_EQ(r.chat->rowOf(QStringLiteral("m1:0")), QStringLiteral("u1"));
}

TEST(ClaudeProtocol, QueuedMessagesWaitForTheTurnAndHeldOnesAreSkipped) {
  Recorded r;
  const qsizetype start = r.written.size();
  testing::waitFor(r.chat->send(QStringLiteral("first")));
  testing::waitFor(r.chat->send(QStringLiteral("second")));
  testing::waitFor(r.chat->send(QStringLiteral("third")));
  EXPECT_EQ(r.written.size(), start + 1);
  ASSERT_EQ(r.chat->queue().size(), 2);
  r.chat->restoreQueued({ChatDraft{{}, QStringLiteral("kept")}});
  testing::waitFor(r.chat->sendHeld(r.chat->queue()[2]));
  r.chat->moveQueued(r.chat->queue()[2], -2);
  r.feed(R"({"type":"result","subtype":"success","is_error":false,"result":"ok"})");
  EXPECT_EQ(r.lastWritten()["message"]["content"], "kept");
  EXPECT_EQ(r.lastWritten()["type"], "user");
}

TEST(ChatChangesTest, StreamingIsCoalescedAndImmediateFlushesFirst) {
  FakeClock clock;
  ChatChanges changes(clock);
  int notices = 0;
  QObject::connect(&changes, &ChatChanges::notice, [&] { ++notices; });
  for (int i = 0; i < 10; ++i) changes.streaming();
  clock.advance(Micros(49000));
  EXPECT_EQ(notices, 0);
  clock.advance(Micros(1000));
  EXPECT_EQ(notices, 1);
  changes.streaming();
  changes.immediate();
  EXPECT_EQ(notices, 3);
  clock.advance(Micros(100000));
  EXPECT_EQ(notices, 3);
  changes.streaming();
  changes.close();
  EXPECT_EQ(notices, 4);
  changes.immediate();
  changes.streaming();
  EXPECT_EQ(notices, 4);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ProcessFamilyTest, ACycleOfParentsIsListedOnce) {
  const ProcessFamily::Table table{{10, {1, "a"}}, {11, {10, "b"}}, {12, {11, "c"}}, {13, {13, "d"}}, {14, {12, "e"}}};
  const auto family = ProcessFamily::familyIn(table, 10);
  EXPECT_EQ(family, (ProcessFamily::Family{{11, "b"}, {12, "c"}, {14, "e"}}));
}

TEST(ChatQueueTest, MovingPutsEntriesBackIntoTheirPlaces) {
  ChatTranscript entries;
  for (const char* id : {"x", "y", "a", "z", "w", "b", "v", "u", "t", "c"}) entries.append(ChatNotice{id});
  QStringList queue{"a", "b", "c"};
  EXPECT_TRUE(moveQueuedEntry(entries, queue, "c", -2));
  EXPECT_EQ(queue, (QStringList{"c", "a", "b"}));
  EXPECT_EQ(entries.entries()[2].id(), "c");
  EXPECT_EQ(entries.entries()[5].id(), "a");
  EXPECT_EQ(entries.entries()[9].id(), "b");
  EXPECT_FALSE(moveQueuedEntry(entries, queue, "c", -1));
  EXPECT_FALSE(moveQueuedEntry(entries, queue, "b", 1));
  EXPECT_FALSE(moveQueuedEntry(entries, queue, "a", 0));
}

}  // namespace
}  // namespace vexa
