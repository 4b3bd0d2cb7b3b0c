#include <gtest/gtest.h>

#include "testing/test_support.h"
#include "vexa/core/agents/allowances/mcp_computer_use_allowances.h"
#include "vexa_chat/src/chat/chat_form.h"

namespace vexa {
namespace {

ChatForm form(const QString& server, const QString& app) {
  ChatForm f;
  f.id = QStringLiteral("f");
  f.server = server;
  f.message = QStringLiteral("Allow Computer Use to use \"%1\"?").arg(app);
  return f;
}

struct Store {
  UserAllowances saved;
  McpComputerUseAllowances forChat(const QString& chat, Clock& clock) {
    return McpComputerUseAllowances(
        chat, [this] { return saved; },
        [this](Allowance allowance) -> QCoro::Task<> {
          saved = saved.put(allowance);
          co_return;
        },
        &clock);
  }
};

TEST(McpComputerUseAllowancesTest, AllowedForOneChatOnly) {
  FakeClock clock;
  Store store;
  auto first = store.forChat(QStringLiteral("chat-1"), clock);
  auto second = store.forChat(QStringLiteral("chat-2"), clock);
  const ChatForm notes = form(QStringLiteral("cua_repl"), QStringLiteral("Notes Plus é"));
  EXPECT_EQ(first.answer(notes), std::nullopt);
  testing::waitFor(first.allow(notes));
  ASSERT_EQ(store.saved.size(), 1);
  const Allowance& saved = store.saved.items()[0];
  EXPECT_EQ(saved.feature, QStringLiteral("mcpComputerUse:cua_repl:Notes%20Plus%20%C3%A9"));
  EXPECT_EQ(saved.title, QStringLiteral("Computer Use in Notes Plus é through cua_repl"));
  EXPECT_EQ(saved.scope, AllowanceScope::chat);
  EXPECT_EQ(saved.target, QStringLiteral("chat-1"));
  EXPECT_TRUE(saved.allowed);
  EXPECT_EQ(saved.at, clock.now());
  EXPECT_EQ(first.answer(notes), true);
  EXPECT_EQ(second.answer(notes), std::nullopt);

  // A standing answer for everywhere never answers these forms.
  store.saved = store.saved.put(Allowance{saved.feature, saved.title, AllowanceScope::everywhere, QString(), false,
                                          clock.now(), std::nullopt});
  EXPECT_EQ(second.answer(notes), std::nullopt);
  EXPECT_EQ(first.answer(notes), true);
}

TEST(McpComputerUseAllowancesTest, OtherFormsAreNeitherAnsweredNorSaved) {
  FakeClock clock;
  Store store;
  auto allowances = store.forChat(QStringLiteral("chat-1"), clock);
  ChatForm withLink = form(QStringLiteral("cua_repl"), QStringLiteral("Safari"));
  withLink.url = QStringLiteral("https://example.invalid/");
  ChatForm withField = form(QStringLiteral("cua_repl"), QStringLiteral("Safari"));
  withField.fields.append(ChatField{});
  const ChatForm cases[] = {form(QStringLiteral("other"), QStringLiteral("Safari")), withLink, withField};
  for (const ChatForm& f : cases) {
    SCOPED_TRACE(f.server.toStdString() + (f.url ? " link" : "") + (f.fields.isEmpty() ? "" : " field"));
    EXPECT_EQ(McpComputerUseAllowances::featureOf(f), std::nullopt);
    EXPECT_EQ(allowances.answer(f), std::nullopt);
    testing::waitFor(allowances.allow(f));
    EXPECT_TRUE(store.saved.isEmpty());
  }
}

}  // namespace
}  // namespace vexa
