// The chat registry with chats driven over a recorded channel: queued messages a chat does not
// take back, titles, logins, closing and disposing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/chat_queue_store.h"
#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa/core/agents/registry/agent_chats.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {
using testing::waitUntil;
}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// The registry without a real agent: chats driven over a recorded channel.
class AgentChatsOffline : public ::testing::Test {
 protected:
  std::unique_ptr<ClaudeChat> chatOver(const QString& id) {
    return ClaudeChat::over(dir.path(), id, [](const QString&) { return true; });
  }
  QTemporaryDir dir;
  GitService service;
  TurnSnapshots snapshots{service};
  std::shared_ptr<StoreKey> key = StoreKey::fixed(randomBytes(32));
  ChatQueueStore queues{dir.path() + QStringLiteral("/chat-queue"), key};
  AgentChats registry{AgentChats::Dependencies{nullptr, &queues, &snapshots, nullptr, [] { return false; },
                                                [] { return false; }, nullptr}};
};

TEST_F(AgentChatsOffline, SavedMessagesAChatDidNotTakeBackStaySaved) {
  const QString id = QStringLiteral("0b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
  QList<ChatText> saved;
  for (const char* text : {"one", "two"}) {
    saved << ChatText{.id = QString::fromLatin1(text), .role = ChatRole::user, .text = QString::fromLatin1(text),
                      .queued = true};
  }
  testing::waitFor(queues.save(id, saved));
  auto chat = chatOver(id);
  chat->outputEnded();  // its process is gone: it takes nothing back
  ASSERT_FALSE(chat->alive());
  AgentChat* registered = testing::waitFor(registry.attachHost(chat.release(), {}, QStringLiteral("Earlier")));
  ASSERT_TRUE(registered);
  testing::waitFor(registry.queuesWritten());
  ASSERT_TRUE(waitUntil([&] { return testing::waitFor(queues.load(id)).size() == 2; }));
  registered->announce();
  testing::waitFor(registry.queuesWritten());
  EXPECT_EQ(testing::waitFor(queues.load(id)).size(), 2) << "nothing overwrites them";
}

TEST_F(AgentChatsOffline, ClosingAndDisposing) {
  // Closing an id nobody registered still records its end.
  testing::waitFor(registry.close(QStringLiteral("unknown")));
  const QString id = QStringLiteral("1b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5c");
  AgentChat* chat = testing::waitFor(registry.attachHost(chatOver(id).release(), {{"CLAUDE_CONFIG_DIR", "/logins/b"}},
                                                         QStringLiteral("  A title of more than eighty characters, which is cut to seventy-nine and an ellipsis  \nsecond line")));
  EXPECT_EQ(registry.titleOf(id)->size(), 80);
  EXPECT_TRUE(registry.titleOf(id)->endsWith(QStringLiteral("…")));
  EXPECT_EQ(registry.loginOf(id.toUpper()), (Environment{{"CLAUDE_CONFIG_DIR", "/logins/b"}}));
  EXPECT_EQ(registry.loginOf(QStringLiteral("nobody")), std::nullopt);
  EXPECT_EQ(registry.chatStart(chat), std::nullopt);
  registry.dispose();
  bool told = false;
  QObject::connect(&registry, &AgentChats::changed, [&] { told = true; });
  try {
    testing::waitFor(registry.attachHost(chatOver(QStringLiteral("2b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5d")).release(), {}, "x"));
    ADD_FAILURE() << "registered while closing";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("vexa is closing."));
  }
  EXPECT_FALSE(told);
  testing::waitFor(registry.settled());
}

}  // namespace
}  // namespace vexa
