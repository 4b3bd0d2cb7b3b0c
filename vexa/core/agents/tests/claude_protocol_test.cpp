// The Claude Code chat's protocol over a recorded channel: what it writes for what it reads.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {
namespace {

const QString kId = QStringLiteral("0b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
const QString kOther = QStringLiteral("1b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5c");

struct Chat {
  QStringList written;
  FakeClock clock;
  std::unique_ptr<ClaudeChat> chat;
  explicit Chat(ClaudeChat::StartOptions options = {}) {
    options.clock = &clock;
    chat = ClaudeChat::over(QStringLiteral("/work"), kId,
                            [this](const QString& line) { written.append(line); return true; }, options);
  }
  void feed(const QByteArray& line) { chat->receiveOutput(line + "\n"); }
  Json last() const { return parseJson(written.last()); }
  // The response body written for Claude Code's request.
  Json response() const { return last()["response"]["response"]; }
  template <typename T>
  const T* entry(const QString& id) const {
    auto index = chat->entries().indexOf(id);
    return index ? chat->entries()[*index].as<T>() : nullptr;
  }
  void permission(const QByteArray& tool, const QByteArray& input, const QByteArray& extra = {}) {
    feed(R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":")" +
         tool + R"(","input":)" + input + R"(,"tool_use_id":"t1")" + extra + "}}");
  }
};

TEST(ClaudeStart, RefusesIdsThatAreNoSession) {
  struct Case {
    const char* name;
    QString session;
    ClaudeChat::StartOptions options;
  };
  ClaudeChat::StartOptions forkAlone;
  forkAlone.fork = true;
  ClaudeChat::StartOptions resumeAtAlone;
  resumeAtAlone.resumeAt = kOther;
  ClaudeChat::StartOptions sideAlone;
  sideAlone.side = QStringLiteral("side");
  const Case cases[] = {{"fork without resume", kId, forkAlone},
                        {"resumeAt without fork", kId, resumeAtAlone},
                        {"side without fork", kId, sideAlone},
                        {"not a UUID", QStringLiteral("chat-1"), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ClaudeChat::start(QStringLiteral("/tmp"), QStringLiteral("/bin/false"), c.session, c.options);
      ADD_FAILURE() << "started";
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("A Claude Code chat needs a session ID."));
    }
  }
}

TEST(ClaudeStart, CommandLineAndEnvironment) {
  const QStringList fixed{"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                          "--include-partial-messages", "--permission-prompt-tool", "stdio"};
  ClaudeChat::StartOptions resume;
  resume.resume = kOther;
  EXPECT_EQ(ClaudeChat::argumentsFor(QStringLiteral("/w"), kOther, resume), (fixed + QStringList{"--resume", kOther}));

  ClaudeChat::StartOptions fresh;
  fresh.folders = {QStringLiteral("/w"), QStringLiteral("/x"), QStringLiteral("/x")};
  fresh.name = QStringLiteral(" Named ");
  fresh.persist = false;
  fresh.agentCredit = false;
  fresh.mcpConfig = QStringLiteral("{}");
  const QStringList freshArguments = fixed + QStringList{"--session-id", kId, "--name", " Named ", "--mcp-config",
                                                        "{}", "--add-dir", "/x", "--add-dir", "/x",
                                                        "--no-session-persistence", "--settings",
                                                        R"({"attribution":{"commit":"","pr":""}})"};
  EXPECT_EQ(ClaudeChat::argumentsFor(QStringLiteral("/w"), kId, fresh), freshArguments);
  Chat listed(fresh);
  EXPECT_EQ(listed.chat->folders(), (QStringList{"/w", "/x"}));

  ClaudeChat::StartOptions fork;
  fork.fork = true;
  fork.resume = kOther;
  fork.resumeAt = kOther;
  fork.side = QStringLiteral("Be brief");
  const QStringList forkArguments = fixed + QStringList{"--resume", kOther, "--resume-session-at", kOther,
                                                       "--fork-session", "--session-id", kId,
                                                       "--no-session-persistence", "--append-system-prompt",
                                                       "Be brief", "--system-prompt-snapshot", "off"};
  EXPECT_EQ(ClaudeChat::argumentsFor(QStringLiteral("/w"), kId, fork), forkArguments);

  const auto environment = ClaudeChat::environmentFor(
      {{"CLAUDE_CODE_ENABLE_TODO_TOOLS", "0"}, {"CLAUDE_CODE_EMIT_SESSION_STATE_EVENTS", "0"}, {"CLAUDECODE", "1"},
       {"claudecode", "1"}, {"PATH", "/bin"}},
      {{"HOME", "/h"}}, true);
  const QList<std::pair<QString, QString>> expected{{"CLAUDE_CODE_ENABLE_TODO_TOOLS", "0"},
                                                   {"CLAUDE_CODE_EMIT_SESSION_STATE_EVENTS", "1"},
                                                   {"claudecode", "1"},
                                                   {"PATH", "/bin"},
                                                   {"HOME", "/h"}};
  EXPECT_EQ(environment, expected);
}

TEST(ClaudeSession, ControlRequestsAndTheirAnswers) {
  Chat c;
  // The first local id of a chat counts 1: the handshake goes out under it.
  const Json initialize = parseJson(c.written.first());
  EXPECT_TRUE(fromStd(initialize["request_id"]).startsWith(QStringLiteral("vexa-local:1:")));
  EXPECT_EQ(initialize["request"], Json({{"subtype", "initialize"}}));
  const QByteArray id = QByteArray::fromStdString(initialize["request_id"].get<std::string>());
  c.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":")" + id +
         R"(","response":{"commands":[{"name":"review","description":"Review","argumentHint":"[pr]"}]}}})");
  ASSERT_EQ(c.chat->commands().size(), 1);
  EXPECT_EQ(c.chat->commands()[0].hint, QStringLiteral("[pr]"));

  // A request that timed out ignores its late answer; a success without a body answers {}.
  std::optional<std::optional<Json>> late;
  std::optional<QString> refusal;
  auto timedOut = [&]() -> QCoro::Task<> {
    Json body = Json::object();
    body["subtype"] = "get_usage";
    late = co_await c.chat->request(std::move(body));
  };
  auto waiting = timedOut();
  const QByteArray lateId = QByteArray::fromStdString(c.last()["request_id"].get<std::string>());
  c.clock.advance(Micros(20'000'000));
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->has_value());
  c.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":")" + lateId + R"("}})");

  std::optional<std::optional<Json>> answer;
  auto asking = [&]() -> QCoro::Task<> {
    Json body = Json::object();
    body["subtype"] = "mcp_status";
    std::function<void(QString)> refused = [&](QString why) { refusal = why; };
    answer = co_await c.chat->request(std::move(body), std::move(refused));
  };
  auto pending = asking();
  const QByteArray askId = QByteArray::fromStdString(c.last()["request_id"].get<std::string>());
  c.feed(R"({"type":"control_response","response":{"subtype":"success","request_id":")" + askId + R"("}})");
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(**answer, Json::object());

  auto refused = asking();
  const QByteArray refusedId = QByteArray::fromStdString(c.last()["request_id"].get<std::string>());
  c.feed(R"({"type":"control_response","response":{"subtype":"error","request_id":")" + refusedId +
         R"(","error":"\u001b[31mno such server\u001b[0m"}})");
  EXPECT_FALSE(answer->has_value());
  EXPECT_EQ(refusal, QStringLiteral("no such server"));
}

TEST(ClaudeSession, TurnsFollowSessionStates) {
  Chat c;
  testing::waitFor(c.chat->send(QStringLiteral("one")));
  testing::waitFor(c.chat->send(QStringLiteral("two")));
  const qsizetype written = c.written.size();
  // An idle state from before the turn does not end it.
  c.feed(R"({"type":"system","subtype":"session_state_changed","state":"idle"})");
  EXPECT_TRUE(c.chat->running());
  c.feed(R"({"type":"system","subtype":"session_state_changed","state":"running"})");
  // With state events, the result does not send the next message; the idle state does.
  c.feed(R"({"type":"result","subtype":"success","is_error":false})");
  EXPECT_FALSE(c.chat->running());
  EXPECT_EQ(c.written.size(), written);
  c.feed(R"({"type":"system","subtype":"session_state_changed","state":"idle"})");
  EXPECT_EQ(c.last()["message"]["content"], "two");
  EXPECT_TRUE(c.chat->running());
}

TEST(ClaudeSession, FailuresAndRetriesAreToldOnce) {
  Chat c;
  testing::waitFor(c.chat->send(QStringLiteral("go")));
  c.feed(R"({"type":"system","subtype":"api_retry","attempt":1,"error":"overloaded","error_status":529,"max_retries":10})");
  c.feed(R"({"type":"system","subtype":"api_retry","error":"overloaded","error_status":529})");
  c.feed(R"({"type":"assistant","error":"server_error","message":{"content":[{"type":"text","text":"API Error: boom"}]}})");
  c.feed(R"({"type":"result","subtype":"error_during_execution","is_error":true,"result":"API Error: boom"})");
  QStringList notices;
  for (const ChatEntry& entry : c.chat->entries()) {
    if (const auto* notice = entry.as<ChatNotice>()) notices.append(notice->text);
  }
  EXPECT_EQ(notices, (QStringList{"Claude Code retried 2 times after overloaded (529)", "API Error: boom"}));
}

TEST(ClaudeSession, AnInterruptThatIsHonouredFailsRunningTools) {
  Chat c;
  testing::waitFor(c.chat->send(QStringLiteral("go")));
  c.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"sleep 9"}}]}})");
  testing::waitFor(c.chat->interrupt());
  EXPECT_EQ(c.last()["request"]["subtype"], "interrupt");
  EXPECT_TRUE(fromStd(c.last()["request_id"]).startsWith(QStringLiteral("interrupt-local:")));
  c.feed(R"({"type":"result","subtype":"error_during_execution","is_error":true})");
  EXPECT_EQ(c.entry<ChatTool>(QStringLiteral("t1"))->status, ChatToolStatus::failed);
  EXPECT_EQ(c.chat->entries().last().as<ChatNotice>()->text, QStringLiteral("You stopped the turn"));
  c.clock.advance(Micros(5'000'000));
  EXPECT_TRUE(c.chat->alive());
}

TEST(ClaudeSession, AnIgnoredInterruptEndsTheChat) {
  Chat c;
  testing::waitFor(c.chat->send(QStringLiteral("go")));
  testing::waitFor(c.chat->interrupt());
  c.clock.advance(Micros(3'000'000));
  EXPECT_FALSE(c.chat->alive());
  bool told = false;
  for (const ChatEntry& entry : c.chat->entries()) {
    if (const auto* n = entry.as<ChatNotice>()) {
      told = told || n->text == QStringLiteral("Claude Code did not stop the turn, so vexa ended it. Resume the session to go on.");
    }
  }
  EXPECT_TRUE(told);
}

TEST(ClaudeSession, TheTranscriptKeepsTwoThousandEntries) {
  ClaudeChat::StartOptions options;
  for (int i = 0; i < 2000; ++i) options.history.append(ChatNotice{QStringLiteral("n%1").arg(i)});
  Chat c(options);
  c.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"new"}]}})");
  EXPECT_EQ(c.chat->entries().size(), 2000);
  EXPECT_EQ(c.chat->entries().first().id(), QStringLiteral("n1"));
}

TEST(ClaudeSending, LifecycleDecidesDelivery) {
  struct Case {
    const char* state;
    bool steered;
    std::optional<QString> failure;
    bool running;
  };
  const Case cases[] = {{"started", false, std::nullopt, true},
                        {"refused", false, QStringLiteral("Claude Code refused it"), false},
                        {"refused", true, QStringLiteral("Claude Code refused it"), true},
                        {"discarded", false, QStringLiteral("Claude Code discarded it"), false},
                        {"cancelled", false, QStringLiteral("Claude Code cancelled it"), true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.state) + (k.steered ? " steered" : ""));
    Chat c;
    testing::waitFor(c.chat->send(QStringLiteral("first")));
    if (k.steered) testing::waitFor(c.chat->steer(QStringLiteral("more"), {}));
    const QByteArray uuid = QByteArray::fromStdString(c.last()["uuid"].get<std::string>());
    c.feed(R"({"type":"command_lifecycle","command_uuid":")" + uuid + R"(","state":")" + k.state + R"("})");
    const auto* message = c.chat->entries().last().as<ChatText>();
    EXPECT_EQ(message->failure, k.failure);
    EXPECT_EQ(message->delivery, k.failure ? ChatDelivery::failed : ChatDelivery::sent);
    EXPECT_EQ(c.chat->running(), k.running);
  }
}

TEST(ClaudeSending, ImagesTravelAsBlocks) {
  Chat c;
  const QByteArray png = QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
  testing::waitFor(c.chat->send(QStringLiteral("look"), {ChatAttachment::image(QStringLiteral("a"), png, 1, 1),
                                                         ChatAttachment::image(QStringLiteral("b"), png, 1, 1)}));
  const Json content = c.last()["message"]["content"];
  ASSERT_EQ(content.size(), 3u);
  EXPECT_EQ(content[0]["type"], "text");
  EXPECT_EQ(content[1]["source"]["media_type"], "image/png");
  EXPECT_EQ(content[2]["source"]["data"], png.toBase64().toStdString());
  testing::waitFor(c.chat->send(QStringLiteral("   ")));
  EXPECT_EQ(c.chat->entries().size(), 1);
}

TEST(ClaudeCards, PermissionAnswers) {
  struct Case {
    const char* name;
    QByteArray tool;
    ChatDecision decision;
    std::optional<QString> message;
    const char* behavior;
    std::optional<const char*> sentence;
  };
  const Case cases[] = {
      {"decline", "Bash", ChatDecision::decline, std::nullopt, "deny", "The user declined this."},
      {"decline with words", "Bash", ChatDecision::decline, QStringLiteral("  no "), "deny", "no"},
      {"plan kept", "ExitPlanMode", ChatDecision::decline, QStringLiteral("  "), "deny",
       "The user wants you to keep planning."},
      {"accept", "Bash", ChatDecision::accept, std::nullopt, "allow", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Chat c;
    c.permission(k.tool, R"({"command":"ls","plan":"Do it"})");
    c.chat->answer(QStringLiteral("approval:t1"), k.decision, k.message);
    EXPECT_EQ(c.last()["response"]["request_id"], "r1");
    EXPECT_EQ(c.response()["behavior"], k.behavior);
    if (k.sentence) {
      EXPECT_EQ(c.response()["message"], *k.sentence);
      EXPECT_EQ(c.response()["interrupt"], false);
    } else {
      EXPECT_EQ(c.response()["updatedInput"], Json({{"command", "ls"}, {"plan", "Do it"}}));
    }
    const auto* card = c.entry<ChatApproval>(QStringLiteral("approval:t1"));
    EXPECT_EQ(card->decision, k.decision);
    EXPECT_EQ(card->answer, k.name == std::string("decline with words") ? std::optional(QStringLiteral("no"))
                                                                        : std::nullopt);
  }
}

TEST(ClaudeCards, SuggestedRulesAndFoldersAreGrantedForTheSession) {
  Chat c;
  c.permission("Read", R"({"file_path":"/x/a"})",
               R"(,"permission_suggestions":[{"type":"addRules","behavior":"allow","rules":[{"toolName":"Read","ruleContent":"/x/**"}]},{"type":"addDirectories","destination":"session","directories":["/x"]}],"blocked_path":"/x/a","decision_reason":"outside")");
  const auto* card = c.entry<ChatApproval>(QStringLiteral("approval:t1"));
  EXPECT_EQ(card->detail, QStringLiteral("outside\nPath: /x/a\nAllow for this session also opens /x for this session."));
  c.chat->answer(QStringLiteral("approval:t1"), ChatDecision::acceptForSession);
  const Json permissions = c.response()["updatedPermissions"];
  EXPECT_EQ(permissions[0]["rules"], Json::parse(R"([{"toolName":"Read","ruleContent":"/x/**"}])"));
  EXPECT_EQ(permissions[1], Json::parse(R"({"type":"addDirectories","directories":["/x"],"destination":"session"})"));
}

TEST(ClaudeCards, ExpiredAndCancelledCardsAnswerNothing) {
  Chat c;
  c.permission("Bash", R"({"command":"ls"})");
  const qsizetype written = c.written.size();
  c.chat->answer(QStringLiteral("approval:t1"), ChatDecision::expired);
  EXPECT_EQ(c.written.size(), written);
  EXPECT_FALSE(c.entry<ChatApproval>(QStringLiteral("approval:t1"))->decision);
  c.feed(R"({"type":"control_cancel_request","request_id":"r1"})");
  EXPECT_EQ(c.entry<ChatApproval>(QStringLiteral("approval:t1"))->decision, ChatDecision::expired);
  c.chat->answer(QStringLiteral("approval:t1"), ChatDecision::accept);
  EXPECT_EQ(c.written.size(), written);
  // What the chat cannot show is refused at once.
  c.feed(R"({"type":"control_request","request_id":"r2","request":{"subtype":"hook_callback"}})");
  EXPECT_EQ(c.last()["response"], Json::parse(R"({"subtype":"error","request_id":"r2","error":"vexa cannot answer hook_callback."})"));
  c.feed(R"({"type":"control_request","request_id":"r3","request":{"subtype":"elicitation","mode":"url","url":"http://x.org"}})");
  EXPECT_EQ(c.last()["response"]["error"], "vexa cannot answer elicitation.");
}

TEST(ClaudeCards, QuestionsAndForms) {
  Chat c;
  c.permission("AskUserQuestion", R"({"questions":[{"question":"Colour?","options":[{"label":"Red"}]},{"question":"Size?"}]})");
  ASSERT_NE(c.entry<ChatQuestion>(QStringLiteral("question:t1")), nullptr);
  c.chat->reply(QStringLiteral("question:t1"), {{"Colour?", {" Red ", " "}}, {"Size?", {"  "}}}, std::nullopt, false);
  EXPECT_EQ(c.response()["updatedInput"]["answers"], Json::parse(R"({"Colour?":"Red"})"));
  EXPECT_EQ(c.entry<ChatQuestion>(QStringLiteral("question:t1"))->reply, ChatReply::answered);

  c.feed(R"({"type":"control_request","request_id":"r4","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[{"question":"Why?"}]},"tool_use_id":"t4"}})");
  c.chat->reply(QStringLiteral("question:t4"), {}, QStringLiteral(" "), true);
  EXPECT_EQ(c.response()["message"], "The user did not answer.");
  EXPECT_FALSE(c.entry<ChatQuestion>(QStringLiteral("question:t4"))->note);

  // Without a valid question it is an ordinary approval.
  c.feed(R"({"type":"control_request","request_id":"r5","request":{"subtype":"can_use_tool","tool_name":"AskUserQuestion","input":{"questions":[]}}})");
  EXPECT_EQ(c.entry<ChatApproval>(QStringLiteral("approval:r5"))->tool, QStringLiteral("AskUserQuestion"));

  c.feed(R"({"type":"control_request","request_id":"r6","request":{"subtype":"elicitation","mcp_server_name":"s","message":"Sign in","mode":"url","url":"https://x.org/a"}})");
  c.chat->submit(QStringLiteral("form:r6"), ChatFormAction::accept, Json::object());
  EXPECT_EQ(c.response(), Json::parse(R"({"action":"accept"})"));

  c.feed(R"({"type":"control_request","request_id":"r7","request":{"subtype":"elicitation","mcp_server_name":"s","message":"Age","requested_schema":{"type":"object","properties":{"age":{"type":"integer"}},"required":["age"]}}})");
  const qsizetype written = c.written.size();
  c.chat->submit(QStringLiteral("form:r7"), ChatFormAction::accept, Json{{"age", "old"}});
  EXPECT_EQ(c.written.size(), written);
  c.chat->submit(QStringLiteral("form:r7"), ChatFormAction::accept, Json{{"age", 7}});
  EXPECT_EQ(c.response(), Json::parse(R"({"action":"accept","content":{"age":7}})"));
  EXPECT_EQ(c.entry<ChatForm>(QStringLiteral("form:r7"))->action, ChatFormAction::accept);
}

TEST(ClaudeCards, OpenCardsExpireWithTheTurn) {
  Chat c;
  testing::waitFor(c.chat->send(QStringLiteral("go")));
  c.permission("Bash", R"({"command":"ls"})");
  c.feed(R"({"type":"result","subtype":"success","is_error":false})");
  EXPECT_EQ(c.entry<ChatApproval>(QStringLiteral("approval:t1"))->decision, ChatDecision::expired);
}

TEST(ClaudeTranscript, BlocksKeepTheIdsTheyStreamedUnder) {
  Chat c;
  c.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})");
  c.feed(R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"thinking"}}})");
  c.feed(R"({"type":"stream_event","event":{"type":"content_block_start","index":1,"content_block":{"type":"text"}}})");
  c.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"thinking","thinking":"hm"}]}})");
  c.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"ok"}]}})");
  EXPECT_EQ(c.entry<ChatReasoning>(QStringLiteral("m1:0"))->text, QStringLiteral("hm"));
  EXPECT_EQ(c.entry<ChatText>(QStringLiteral("m1:1"))->text, QStringLiteral("ok"));
  // Unstreamed one-block messages count up; a two-block message takes its positions.
  c.feed(R"({"type":"assistant","message":{"id":"m2","content":[{"type":"text","text":"a"}]}})");
  c.feed(R"({"type":"assistant","message":{"id":"m2","content":[{"type":"text","text":"b"}]}})");
  c.feed(R"({"type":"assistant","message":{"id":"m3","content":[{"type":"text","text":"c"},{"type":"text","text":")" +
         QByteArray(20001, 'x') + R"("}]}})");
  EXPECT_EQ(c.entry<ChatText>(QStringLiteral("m2:1"))->text, QStringLiteral("b"));
  EXPECT_EQ(c.entry<ChatText>(QStringLiteral("m3:1"))->text, QString(20000, QLatin1Char('x')) + QStringLiteral("\n… 1 more characters"));
}

TEST(ClaudeTranscript, AFilePathShowsWhileTheInputStreams) {
  Chat c;
  c.feed(R"({"type":"stream_event","event":{"type":"message_start","message":{"id":"m1"}}})");
  c.feed(R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"tool_use","id":"t1","name":"Write"}}})");
  c.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"{\"file_path\": \"/a/b\\\"c.txt\", \"content\": \"hel"}}})");
  EXPECT_EQ(c.entry<ChatTool>(QStringLiteral("t1"))->title, QStringLiteral("/a/b\"c.txt"));
  c.feed(R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"input_json_delta","partial_json":"lo\\n\"}"}}})");
  c.feed(R"({"type":"stream_event","event":{"type":"content_block_stop","index":0}})");
  const auto* tool = c.entry<ChatTool>(QStringLiteral("t1"));
  ASSERT_EQ(tool->files.size(), 1);
  EXPECT_EQ(tool->files[0].kind, QStringLiteral("add"));
  EXPECT_EQ(tool->files[0].diff, QStringLiteral("+hello"));
}

TEST(ClaudeTools, EntriesByToolName) {
  struct Case {
    const char* name;
    const char* input;
    ChatToolKind kind;
    QString title;
    QString diff;
  };
  const Case cases[] = {
      {"Bash", R"({"command":"","description":""})", ChatToolKind::command, "", ""},
      {"Edit", R"({"file_path":"/f","old_string":"a\nb","new_string":"a\nc"})", ChatToolKind::fileChange, "/f", "-a\n-b\n+a\n+c"},
      {"MultiEdit", R"({"file_path":"/f","edits":"no"})", ChatToolKind::fileChange, "/f", ""},
      {"NotebookEdit", R"({"notebook_path":"/n.ipynb"})", ChatToolKind::fileChange, "/n.ipynb", ""},
      {"Grep", R"({"pattern":"x","path":"/p"})", ChatToolKind::tool, "/p · x", ""},
      {"Other", R"({"a":1})", ChatToolKind::tool, R"({"a":1})", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ChatTool tool = ClaudeChat::toolEntry("t", k.name, parseJson(QByteArray(k.input)));
    EXPECT_EQ(tool.kind, k.kind);
    EXPECT_EQ(tool.title, k.title);
    EXPECT_EQ(tool.files.isEmpty() ? QString() : tool.files[0].diff, k.diff);
    EXPECT_FALSE(tool.description);
  }
}

TEST(ClaudeTools, ResultsCompleteTheirCalls) {
  Chat c;
  testing::waitFor(c.chat->send(QStringLiteral("go")));
  c.feed(R"({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","id":"t1","name":"Bash","input":{"command":"rm x"}},{"type":"tool_use","id":"t2","name":"TaskCreate","input":{"subject":"Write tests"}}]}})");
  EXPECT_EQ(c.entry<ChatTool>(QStringLiteral("t2")), nullptr);
  c.permission("Bash", R"({"command":"rm x"})");
  c.chat->answer(QStringLiteral("approval:t1"), ChatDecision::decline);
  c.feed(R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","is_error":true,"content":"denied"},{"type":"tool_result","tool_use_id":"t2","content":"Task #7 created successfully"}]}})");
  EXPECT_EQ(c.entry<ChatTool>(QStringLiteral("t1"))->status, ChatToolStatus::declined);
  EXPECT_EQ(c.entry<ChatTool>(QStringLiteral("t1"))->output, QStringLiteral("denied"));
  const auto* plan = c.chat->entries().last().as<ChatPlan>();
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(plan->id.startsWith(QStringLiteral("tasks:")));
  EXPECT_EQ(plan->steps, (QList<ChatPlanStep>{{QStringLiteral("Write tests"), ChatStepStatus::pending}}));
}

TEST(ClaudeTasks, SubagentsAndShells) {
  Chat c;
  // Output of a subagent that comes before its task is known waits for it.
  c.feed(R"({"type":"assistant","parent_tool_use_id":"call1","uuid":"u1","message":{"content":[{"type":"text","text":"looking"},{"type":"tool_use","id":"s1","name":"Read","input":{"file_path":"/a"}}]}})");
  c.feed(R"({"type":"user","parent_tool_use_id":"call1","uuid":"u2","message":{"content":[{"type":"tool_result","tool_use_id":"s1","content":"text of a"}]}})");
  c.feed(R"({"type":"system","subtype":"task_started","task_id":"a1","task_type":"local_agent","tool_use_id":"call1","subagent_type":"Explore","description":"Find it"})");
  c.feed(R"({"type":"system","subtype":"task_progress","task_id":"a1","last_tool_name":"Read","usage":{"tool_uses":3,"total_tokens":99}})");
  ASSERT_EQ(c.chat->tasks().size(), 1);
  EXPECT_EQ(c.chat->tasks()[0].detail, QStringLiteral("Read · 3 tools"));
  const auto detail = c.chat->taskDetail(QStringLiteral("a1"));
  ASSERT_TRUE(detail);
  ASSERT_EQ(detail->steps.size(), 2);
  EXPECT_EQ(detail->steps[1].as<ChatTool>()->output, QStringLiteral("text of a"));
  EXPECT_EQ(detail->tokens, 99);
  EXPECT_EQ(detail->agentType, QStringLiteral("Explore"));

  c.feed(R"({"type":"system","subtype":"task_started","task_id":"b1","task_type":"local_bash"})");
  c.feed(R"({"type":"system","subtype":"background_tasks_changed","tasks":[]})");
  EXPECT_TRUE(c.chat->tasks().isEmpty());
  ASSERT_EQ(c.chat->finishedTasks().size(), 2);
  EXPECT_EQ(c.chat->finishedTasks()[0].end, ChatTaskEnd::unknown);
  const qsizetype written = c.written.size();
  testing::waitFor(c.chat->stopTask(QStringLiteral("a1")));
  EXPECT_EQ(c.written.size(), written);
}

TEST(ClaudeTasks, ShellOutputIsReadOnlyFromClaudeCodesFolder) {
  QTemporaryDir root;
  const QString base = QFileInfo(root.path()).canonicalFilePath();
  claudeTaskRoots = [base] { return QStringList{base}; };
  const QString tasks = base + QStringLiteral("/claude-0/-work/") + kId + QStringLiteral("/tasks");
  QDir().mkpath(tasks);
  QByteArray big(300000, 'x');
  big[37900] = '\n';
  testing::writeFile(tasks + QStringLiteral("/b1.output"), big);
  testing::writeFile(tasks + QStringLiteral("/b2.output"), {});
  const auto cut = testing::waitFor(readClaudeTaskOutput(tasks + QStringLiteral("/b1.output"), kId, QStringLiteral("b1")));
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.text->size(), 300000 - 37901);
  const auto empty = testing::waitFor(readClaudeTaskOutput(tasks + QStringLiteral("/b2.output"), kId, QStringLiteral("b2")));
  EXPECT_EQ(empty.note, QStringLiteral("It has written nothing yet."));
  const QString refusal = QStringLiteral("vexa reads a shell’s output only from Claude Code’s own temporary folder, never through a link.");
  QFile::link(tasks + QStringLiteral("/b1.output"), tasks + QStringLiteral("/b3.output"));
  const QString paths[] = {tasks + QStringLiteral("/../tasks/b1.output"), tasks + QStringLiteral("/b3.output")};
  EXPECT_EQ(testing::waitFor(readClaudeTaskOutput(paths[0], kId, QStringLiteral("b1"))).note, refusal);
  EXPECT_EQ(testing::waitFor(readClaudeTaskOutput(paths[1], kId, QStringLiteral("b3"))).note, refusal);
  EXPECT_EQ(testing::waitFor(readClaudeTaskOutput(tasks + QStringLiteral("/b1.output"), kOther, QStringLiteral("b1"))).note, refusal);
  EXPECT_EQ(testing::waitFor(readClaudeTaskOutput(tasks + QStringLiteral("/b1.output"), kId, QStringLiteral("b2"))).note, refusal);
}

}  // namespace
}  // namespace vexa
