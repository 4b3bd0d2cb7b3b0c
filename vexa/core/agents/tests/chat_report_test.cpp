// The chat report: states, the open card, summaries and pages, read from a chat over a recorded
// channel.
#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa/core/agents/report/chat_report.h"

namespace vexa {
namespace {

TEST(ChatReportTest, SummaryNamesEachAgentByItsOwnWord) {
  struct Case {
    AgentProvider provider;
    const char* agent;
  };
  for (const Case& c : {Case{AgentProvider::claudeCode, "claude"}, Case{AgentProvider::codex, "codex"},
                        Case{AgentProvider::acp, "acp"}}) {
    SCOPED_TRACE(c.agent);
    const Json summary = ChatReport::summary(QStringLiteral("c1"), nullptr, c.provider, QStringLiteral("Fix"));
    EXPECT_EQ(dumpJsonText(summary),
              QStringLiteral(R"({"chat":"c1","title":"Fix","agent":"%1","state":"stopped","worktree":null})")
                  .arg(QLatin1String(c.agent)));
  }
}

TEST(ChatReportTest, PagesClampTheirOffset) {
  const QString text(10000, QLatin1Char('x'));
  EXPECT_EQ(ChatReport::page(text, 9000), (ChatPage{std::nullopt, QString(1000, QLatin1Char('x')), 10000}));
  const ChatPage first = ChatReport::page(text, -5);
  EXPECT_EQ(first.next, 8192);
  EXPECT_EQ(first.text.size(), 8192);
  EXPECT_EQ(ChatReport::page(QString(), 3), (ChatPage{std::nullopt, QString(), 0}));
}

TEST(ChatReportTest, StatesFollowTheTranscript) {
  FakeClock clock;
  QStringList written;
  ClaudeChat::StartOptions options;
  options.clock = &clock;
  auto chat = ClaudeChat::over(QStringLiteral("/work"), QStringLiteral("0b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b"),
                               [&](const QString& line) { written.append(line); return true; }, options);
  EXPECT_EQ(ChatReport::stateOf(chat.get(), clock), ChatWorkState::idle);
  EXPECT_EQ(ChatReport::lastReply(*chat), QString());
  chat->receiveOutput(R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash","input":{"command":"ls"},"tool_use_id":"t1"}})"
                      "\n");
  ASSERT_EQ(ChatReport::stateOf(chat.get(), clock), ChatWorkState::waitingForUser);
  const auto card = ChatReport::openCard(*chat);
  ASSERT_TRUE(card);
  const Json described = ChatReport::describeCard(*card);
  EXPECT_EQ(described["kind"], "approval");
  EXPECT_EQ(described["asks"], "command");
  EXPECT_EQ(described["command"], "ls");
  chat->answer(card->id(), ChatDecision::decline);
  EXPECT_FALSE(ChatReport::openCard(*chat));
  EXPECT_EQ(codeOf(ChatWorkState::waitingForUser), QStringLiteral("waiting"));
  EXPECT_EQ(codeOf(ChatWorkState::usageLimit), QStringLiteral("usage_limit"));
  chat->outputEnded();
  EXPECT_EQ(ChatReport::stateOf(chat.get(), clock), ChatWorkState::stopped);
}

}  // namespace
}  // namespace vexa
