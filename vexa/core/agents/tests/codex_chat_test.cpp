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

TEST(CodexChatTest, ARefusedSteerIsQueuedAndAFailedOneCanBeRetried) {
  struct Case {
    const char* name;
    QString end;  // what the app-server does with the steer
    bool timeOut;
    ChatDelivery delivery;
    bool queued;
    std::optional<QString> failure;
  };
  const Case cases[] = {
      {"refused", R"(out {"id":6,"error":{"code":-32600,"message":"no active turn"}})", false, ChatDelivery::sent, true,
       std::nullopt},
      {"no answer", "sleep 0", true, ChatDelivery::failed, false,
       QStringLiteral("No answer from the agent in time; it may have taken the message.")},
      {"exit", "exit 1", false, ChatDelivery::failed, false,
       QStringLiteral("The connection closed before turn/steer answered.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn standIn({"read", kHello, "read", "read", R"(out {"id":2,"result":{"thread":{"id":"t"}}})", "read",
                     "read", "read", R"(out {"id":5,"result":{"turn":{"id":"u1"}}})",
                     R"(out {"method":"turn/started","params":{"threadId":"t","turn":{"id":"u1"}}})", "read", c.end,
                     R"(out {"method":"turn/completed","params":{"threadId":"t","turn":{"id":"u1","status":"completed"}}})",
                     "read", R"(out {"id":7,"result":{"turn":{"id":"u2"}}})", "read"});
    FakeClock clock;
    CodexChat::StartOptions options;
    options.clock = &clock;
    auto chat = started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), options);
    testing::waitFor(chat->send(QStringLiteral("first")));
    ASSERT_TRUE(waitUntil([&] { return chat->running(); }));
    auto steering = chat->steer(QStringLiteral("also this"), {});
    if (c.timeOut) {
      ASSERT_TRUE(waitUntil([&] { return lastOf<ChatText>(*chat)->delivery == ChatDelivery::sending; }));
      clock.advance(std::chrono::seconds(31));
    }
    testing::waitFor(std::move(steering));
    const ChatText* steered = lastOf<ChatText>(*chat);
    ASSERT_TRUE(steered);
    EXPECT_EQ(steered->text, QStringLiteral("also this"));
    if (c.queued) {
      // Queued behind the running turn, then sent as the next turn when it ends.
      ASSERT_TRUE(waitUntil([&] { return lastOf<ChatText>(*chat)->delivery == ChatDelivery::sent && !lastOf<ChatText>(*chat)->queued && chat->running(); }));
    } else {
      EXPECT_EQ(steered->delivery, c.delivery);
      EXPECT_EQ(steered->queued, c.queued);
      EXPECT_EQ(steered->failure, c.failure);
    }
    if (c.timeOut) {
      // The turn has ended meanwhile: the failed message starts the next one.
      ASSERT_TRUE(waitUntil([&] { return !chat->running(); }));
      testing::waitFor(chat->retry(steered->id));
      EXPECT_EQ(lastOf<ChatText>(*chat)->delivery, ChatDelivery::sent);
      EXPECT_TRUE(chat->running());
    }
    testing::waitFor(chat->close());
  }
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

QString notification(const QString& method, const Json& params) {
  return QStringLiteral("out ") + dumpJsonText(Json{{"method", toStd(method)}, {"params", params}});
}

Json item(const char* type, const char* id, Json fields = Json::object()) {
  fields["type"] = type;
  fields["id"] = id;
  return Json{{"threadId", "t"}, {"turnId", "u1"}, {"item", fields}};
}

TEST(CodexChatTest, ItemsAndNotificationsBecomeEntries) {
  const Json steps1 = Json::array({Json{{"step", "look"}, {"status", "inProgress"}}, Json{{"step", "fix"}}});
  const Json steps2 = Json::array({Json{{"step", "look"}, {"status", "completed"}}, 7,
                                   Json{{"step", 3}, {"status", "inProgress"}}});
  const Json retrying{{"threadId", "t"}, {"turnId", "u1"}, {"willRetry", true}, {"error", {{"message", "busy"}}}};
  const QStringList script{
      "read", kHello, "read", "read", R"(out {"id":2,"result":{"thread":{"id":"t"}}})", "read", "read",
      notification("turn/started", {{"threadId", "t"}, {"turn", {{"id", "u1"}}}}),
      notification("item/agentMessage/delta", {{"threadId", "t"}, {"itemId", "m1"}, {"delta", "Hel"}}),
      notification("item/agentMessage/delta", {{"threadId", "t"}, {"itemId", "m1"}, {"delta", "lo"}}),
      notification("item/reasoning/summaryTextDelta", {{"threadId", "t"}, {"itemId", "r1"}, {"delta", "think"}}),
      notification("item/commandExecution/outputDelta", {{"threadId", "t"}, {"itemId", "nobody"}, {"delta", "x"}}),
      notification("item/completed",
                   item("fileChange", "f1",
                        {{"status", "completed"},
                         {"changes", Json::array({Json{{"path", "/w/src/a.cpp"}, {"kind", {{"type", "add"}}},
                                                       {"diff", std::string(70000, 'd')}},
                                                  Json{{"path", "/w/b.h"}, {"diff", "-x\n+y\n"}}})}})),
      notification("item/completed", item("commandExecution", "c1",
                                           {{"command", "ls"}, {"status", "failed"}, {"exitCode", 2},
                                            {"durationMs", 15}, {"aggregatedOutput", "no"}})),
      notification("item/completed", item("mcpToolCall", "x1",
                                           {{"server", "s"}, {"tool", "t"}, {"status", "completed"},
                                            {"result", {{"ok", 1}}}})),
      notification("item/completed", item("plan", "p1", {{"text", "## Plan\n"}})),
      notification("item/completed", item("collabAgentToolCall", "a1")),
      notification("turn/plan/updated", {{"threadId", "t"}, {"turnId", "u1"}, {"plan", steps1}}),
      notification("turn/plan/updated", {{"threadId", "t"}, {"turnId", "u1"}, {"plan", steps2}, {"explanation", "why"}}),
      notification("error", retrying), notification("error", retrying), notification("error", retrying),
      notification("thread/tokenUsage/updated",
                   {{"threadId", "t"}, {"tokenUsage", {{"last", {{"totalTokens", 1200}}}, {"modelContextWindow", 4000}}}}),
      notification("item/completed", item("agentMessage", "m1", {{"text", "Hello world"}})),
      notification("item/completed", item("userMessage", "um", {{"content", Json::array({Json{{"type", "text"}, {"text", "from elsewhere"}}})}})),
      notification("turn/completed", {{"threadId", "t"}, {"turn", {{"id", "u1"}, {"status", "completed"}}}}),
      notification("turn/completed", {{"threadId", "t"}, {"turn", {{"id", "u1"}, {"status", "failed"}}}}),
      notification("turn/started", {{"threadId", "t"}, {"turn", {{"id", "u1"}}}}),
      notification("item/completed", Json{{"threadId", "other"}, {"item", {{"type", "agentMessage"}, {"id", "o1"}, {"text", "no"}}}}),
      notification("thread/compacted", {{"threadId", "t"}}),
      notification("error", {{"threadId", "t"}, {"error", {{"message", "idle failure"}}}}),
      notification("item/completed", item("agentMessage", "end", {{"text", "end"}})),
      "read"};
  StandIn standIn(script);
  auto chat = started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), {});
  ASSERT_TRUE(waitUntil([&] { return chat->entries().size() > 0 && chat->entries().last().id() == "end"; }));
  EXPECT_FALSE(chat->running());
  QStringList ids;
  for (const ChatEntry& entry : chat->entries()) ids.append(entry.id());
  ASSERT_EQ(ids.size(), 12) << ids.join(' ').toStdString();
  // Streamed, then completed in place with the full text; no longer streaming once the turn ended.
  const ChatText* message = chat->entries()[0].as<ChatText>();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, QStringLiteral("Hello world"));
  EXPECT_FALSE(message->streaming);
  ASSERT_TRUE(chat->entries()[1].as<ChatReasoning>());
  EXPECT_EQ(chat->entries()[1].as<ChatReasoning>()->text, QStringLiteral("think"));
  const ChatTool* files = chat->entries()[2].as<ChatTool>();
  ASSERT_TRUE(files);
  EXPECT_EQ(files->kind, ChatToolKind::fileChange);
  EXPECT_EQ(files->title, QStringLiteral("a.cpp, b.h"));
  ASSERT_EQ(files->files.size(), 2);
  EXPECT_EQ(files->files[0].kind, QStringLiteral("add"));
  EXPECT_EQ(files->files[1].kind, QStringLiteral("update"));
  EXPECT_EQ(files->files[0].diff, QString(65536, 'd') + QStringLiteral("\n… 4464 earlier characters not shown"));
  const ChatTool* command = chat->entries()[3].as<ChatTool>();
  ASSERT_TRUE(command);
  EXPECT_EQ(command->status, ChatToolStatus::failed);
  EXPECT_EQ(command->exitCode, 2);
  EXPECT_EQ(command->duration, Micros(15000));
  EXPECT_EQ(command->output, QStringLiteral("no"));
  const ChatTool* mcp = chat->entries()[4].as<ChatTool>();
  ASSERT_TRUE(mcp);
  EXPECT_EQ(mcp->title, QStringLiteral("s.t"));
  EXPECT_EQ(mcp->output, QStringLiteral(R"({"ok":1})"));
  ASSERT_TRUE(chat->entries()[5].as<ChatProposal>());
  EXPECT_EQ(chat->entries()[5].as<ChatProposal>()->text, QStringLiteral("## Plan"));
  const ChatPlan* plan = chat->entries()[6].as<ChatPlan>();
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->id, QStringLiteral("plan:u1"));
  EXPECT_EQ(plan->steps, (QList<ChatPlanStep>{{QStringLiteral("look"), ChatStepStatus::completed},
                                             {QStringLiteral("3"), ChatStepStatus::inProgress}}));
  EXPECT_EQ(plan->explanation, QStringLiteral("why"));
  ASSERT_TRUE(chat->entries()[7].as<ChatNotice>());
  EXPECT_EQ(chat->entries()[7].as<ChatNotice>()->text, QStringLiteral("Codex retried 3 times"));
  EXPECT_EQ(chat->context(), (ChatContext{1200, 4000}));
  const ChatText* foreign = chat->entries()[8].as<ChatText>();
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->role, ChatRole::user);
  EXPECT_EQ(foreign->text, QStringLiteral("from elsewhere"));
  // The second completion of u1 and its late start changed nothing; another thread's item is not shown.
  EXPECT_EQ(chat->entries()[9].as<ChatNotice>()->text, QStringLiteral("Codex compacted the conversation"));
  EXPECT_EQ(chat->entries()[10].as<ChatNotice>()->text, QStringLiteral("idle failure"));
  EXPECT_TRUE(chat->entries()[10].as<ChatNotice>()->error);
  testing::waitFor(chat->close());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

QString request(long long id, const QString& method, const Json& params) {
  return QStringLiteral("out ") + dumpJsonText(Json{{"id", id}, {"method", toStd(method)}, {"params", params}});
}

QStringList keptLines(const QTemporaryDir& folder) {
  QFile file(folder.filePath(QStringLiteral("kept")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(CodexChatTest, ApprovalsQuestionsAndFormsAreCardsAndAnswered) {
  const Json fileSystem{
      {"entries", Json::array({Json{{"access", "write"}, {"path", {{"type", "special"}, {"value", {{"kind", "tmpdir"}}}}}},
                               Json{{"access", "read"}, {"path", {{"type", "path"}, {"path", "/etc"}}}}})},
      {"read", Json::array({"/srv"})}};
  const Json permissions{{"fileSystem", fileSystem}, {"network", {{"enabled", true}}}};
  const Json amendment = Json::array(
      {"accept", Json{{"acceptWithExecpolicyAmendment", {{"execpolicy_amendment", Json::array({"npm", "test"})}}}}});
  const Json schema{{"type", "object"},
                    {"properties", {{"name", {{"type", "string"}}}}},
                    {"required", Json::array({"name"})}};
  const Json questions{{"questions", Json::array({Json{{"id", "q1"}, {"question", "Which?"},
                                                       {"options", Json::array({Json{{"label", "A"}}})}}})}};
  StandIn standIn({"read", kHello, "read", "read", R"(out {"id":2,"result":{"thread":{"id":"t"}}})", "read", "read",
                   request(10, "item/commandExecution/requestApproval",
                           {{"threadId", "t"}, {"itemId", "c1"}, {"command", "npm test"}, {"availableDecisions", amendment}}),
                   request(11, "item/commandExecution/requestApproval",
                           {{"threadId", "t"}, {"command", "bash -c 'x'"},
                            {"proposedExecpolicyAmendment", Json::array({"bash", "-c", "x"})}}),
                   request(12, "item/permissions/requestApproval", {{"threadId", "t"}, {"permissions", permissions}}),
                   request(13, "item/tool/requestUserInput", questions),
                   request(14, "mcpServer/elicitation/request",
                           {{"serverName", "docs"}, {"message", "Who?"}, {"mode", "form"}, {"requestedSchema", schema}}),
                   request(15, "mcpServer/elicitation/request", {{"mode", "url"}, {"url", "http://plain.invalid/"}}),
                   request(16, "item/tool/requestUserInput", {{"questions", Json::array()}}),
                   request(17, "some/new/request", Json::object()),
                   "keep", "keep", "keep", "keep", "keep", "keep", "keep", "keep", "read"});
  auto chat = started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), {});
  ASSERT_TRUE(waitUntil([&] { return chat->entries().size() == 5; }));
  // The refusals went out at once, in the order the requests came.
  ASSERT_TRUE(waitUntil([&] { return keptLines(standIn.folder).size() == 3; }));
  const QStringList refused = keptLines(standIn.folder);
  EXPECT_EQ(refused[0], QStringLiteral(R"({"id":15,"error":{"code":-32601,"message":"vexa cannot answer mcpServer/elicitation/request."}})"));
  EXPECT_EQ(refused[2], QStringLiteral(R"({"id":17,"error":{"code":-32601,"message":"vexa cannot answer some/new/request."}})"));

  const ChatApproval* npm = chat->entries()[0].as<ChatApproval>();
  ASSERT_TRUE(npm);
  EXPECT_EQ(npm->id, QStringLiteral("approval:10"));
  EXPECT_FALSE(npm->sessionAllowed);
  EXPECT_EQ(npm->execpolicyAmendment, (QStringList{"npm", "test"}));
  ASSERT_TRUE(chat->entries()[1].as<ChatApproval>());
  EXPECT_EQ(chat->entries()[1].as<ChatApproval>()->execpolicyAmendment, std::nullopt);  // runs a script
  const ChatApproval* grant = chat->entries()[2].as<ChatApproval>();
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->kind, ChatApprovalKind::permissions);
  EXPECT_EQ(grant->detail, QStringLiteral("Write: temporary files\nRead: /etc\nRead: /srv\nNetwork access"));
  ASSERT_TRUE(chat->entries()[3].as<ChatQuestion>());
  const ChatForm* form = chat->entries()[4].as<ChatForm>();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->server, QStringLiteral("docs"));

  chat->answer(QStringLiteral("approval:10"), ChatDecision::acceptAlways);
  chat->answer(QStringLiteral("approval:10"), ChatDecision::decline);  // answered already
  chat->answer(QStringLiteral("approval:11"), ChatDecision::decline);
  chat->answer(QStringLiteral("approval:12"), ChatDecision::acceptForSession);
  chat->reply(QStringLiteral("question:13"), {{QStringLiteral("q1"), {QStringLiteral(" A "), QStringLiteral(" ")}}},
              std::nullopt, false);
  chat->submit(QStringLiteral("form:14"), ChatFormAction::accept, Json::object());  // "name" is required
  EXPECT_FALSE(chat->entries()[4].as<ChatForm>()->action);
  chat->submit(QStringLiteral("form:14"), ChatFormAction::accept, Json{{"name", "Ada"}});
  ASSERT_TRUE(waitUntil([&] { return keptLines(standIn.folder).size() == 8; }));
  const QStringList answers = keptLines(standIn.folder).mid(3);
  EXPECT_EQ(answers, (QStringList{
                         R"({"id":10,"result":{"decision":{"acceptWithExecpolicyAmendment":{"execpolicy_amendment":["npm","test"]}}}})",
                         R"({"id":11,"result":{"decision":"decline"}})",
                         R"({"id":12,"result":{"permissions":)" + dumpJsonText(permissions) + R"(,"scope":"session"}})",
                         R"({"id":13,"result":{"answers":{"q1":{"answers":["A"]}}}})",
                         R"({"id":14,"result":{"action":"accept","content":{"name":"Ada"}}})"}));
  EXPECT_EQ(chat->entries()[0].as<ChatApproval>()->decision, ChatDecision::acceptAlways);
  EXPECT_EQ(chat->entries()[3].as<ChatQuestion>()->answers, (ChatAnswers{{QStringLiteral("q1"), {QStringLiteral("A")}}}));
  EXPECT_EQ(chat->entries()[4].as<ChatForm>()->action, ChatFormAction::accept);
  testing::waitFor(chat->close());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(CodexChatTest, AResumedThreadShowsItsHistory) {
  const Json turns = Json::array(
      {Json{{"id", "u1"},
            {"items", Json::array({Json{{"type", "userMessage"}, {"id", "i1"},
                                        {"content", Json::array({Json{{"type", "text"}, {"text", "Fix it"}},
                                                                 Json{{"type", "localImage"}, {"path", "/x.png"}}})}},
                                   7, Json{{"type", "commandExecution"}, {"id", "i3"}, {"command", "make"},
                                           {"status", "completed"}, {"exitCode", 0}},
                                   Json{{"type", "agentMessage"}, {"id", "i2"}, {"text", "Fixed."}}})}}});
  const Json answer{{"id", 2}, {"result", {{"thread", {{"id", "t-1"}, {"turns", turns}}}}}};
  StandIn standIn({"read", kHello, "read", "read", "out " + dumpJsonText(answer), "read", "read", "read"});
  CodexChat::StartOptions options;
  options.resume = QStringLiteral("t-1");
  auto chat = started(standIn.folder.path(), QStringLiteral(VEXA_AGENT_STANDIN), options);
  const ChatEntryList entries = chat->entries();
  ASSERT_EQ(entries.size(), 3);
  ASSERT_TRUE(entries[0].as<ChatText>());
  EXPECT_EQ(entries[0].as<ChatText>()->role, ChatRole::user);
  EXPECT_EQ(entries[0].as<ChatText>()->text,
            QStringLiteral("Fix it\n\n(1 image unavailable in history or over the preview limits)"));
  ASSERT_TRUE(entries[1].as<ChatTool>());
  EXPECT_EQ(entries[1].as<ChatTool>()->exitCode, 0);
  ASSERT_TRUE(entries[2].as<ChatText>());
  EXPECT_EQ(entries[2].as<ChatText>()->text, QStringLiteral("Fixed."));
  EXPECT_FALSE(entries[2].as<ChatText>()->streaming);
  EXPECT_EQ(chat->forkPointOf(QStringLiteral("i2")), QStringLiteral("u1"));
  testing::waitFor(chat->close());
}

}  // namespace
}  // namespace vexa
