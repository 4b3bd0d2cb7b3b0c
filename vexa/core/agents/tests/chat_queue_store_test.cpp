#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa/core/agents/chat/chat_queue_store.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

using testing::waitFor;

void age(const QString& path, std::chrono::seconds by) {
  const time_t when = std::time(nullptr) - by.count();
  utimbuf times{when, when};
  ::utime(QFile::encodeName(path).constData(), &times);
}

class ChatQueueStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::shared_ptr<StoreKey> key = StoreKey::fixed(randomBytes(32));
  QString folder = dir.path() + QStringLiteral("/chat-queue");
  ChatQueueStore store{folder, key};

  static ChatText message(const QString& text, QList<ChatAttachment> attachments = {}) {
    return ChatText{.id = QStringLiteral("m"), .role = ChatRole::user, .text = text,
                    .time = WallTime(Micros(1'700'000'000'000'000)), .queued = true,
                    .attachments = std::move(attachments)};
  }
  Json stored(const QString& session) {
    SecureFile file(store.fileOf(session), QStringLiteral("chat-queue"), false, key);
    return *waitFor(file.readJson());
  }
};

TEST_F(ChatQueueStoreTest, KeepsTheNewestListAndBringsItBackHeld) {
  store.save(QStringLiteral("Chat-1"), {message(QStringLiteral("A"))});
  store.save(QStringLiteral("chat-1"), {message(QStringLiteral("B"))});
  const OneShot<> last = store.save(QStringLiteral("CHAT-1"), {message(QStringLiteral("C")), message(QStringLiteral("D"))});
  waitFor(last);
  // Two ids that differ only in case share the file; B was folded away while A was written.
  const Json document = stored(QStringLiteral("chat-1"));
  EXPECT_EQ(document["session"], "chat-1");
  EXPECT_EQ(document["messages"].size(), 2u);
  EXPECT_FALSE(document["messages"][0].contains("attachments"));
  const QList<ChatText> loaded = waitFor(store.load(QStringLiteral("Chat-1")));
  ASSERT_EQ(loaded.size(), 2);
  for (const ChatText& text : loaded) {
    EXPECT_EQ(text.id, QStringLiteral("kept"));
    EXPECT_TRUE(text.held);
    EXPECT_TRUE(text.queued);
    EXPECT_EQ(text.time, message({}).time);
  }
  EXPECT_EQ(loaded[0].text, QStringLiteral("C"));
  waitFor(store.forget(QStringLiteral("chat-1")));
  EXPECT_FALSE(QFile::exists(store.fileOf(QStringLiteral("chat-1"))));
  EXPECT_TRUE(waitFor(store.load(QStringLiteral("chat-1"))).isEmpty());
}

TEST_F(ChatQueueStoreTest, TerminalOutputIsNeverStored) {
  const ChatAttachment terminal = ChatAttachment::terminal(TerminalOutput(QStringLiteral("/w"), false, QStringLiteral("tab"), QStringLiteral("out")));
  waitFor(store.save(QStringLiteral("s"), {message(QStringLiteral("with output"), {terminal})}));
  EXPECT_EQ(stored(QStringLiteral("s"))["messages"][0]["attachments"], Json::array());
  EXPECT_TRUE(waitFor(store.load(QStringLiteral("s")))[0].attachments.isEmpty());
}

TEST_F(ChatQueueStoreTest, OldFilesAndSurplusGo) {
  waitFor(store.save(QStringLiteral("old"), {message(QStringLiteral("x"))}));
  age(store.fileOf(QStringLiteral("old")), std::chrono::hours(24 * 31));
  EXPECT_TRUE(waitFor(store.load(QStringLiteral("old"))).isEmpty());
  EXPECT_FALSE(QFile::exists(store.fileOf(QStringLiteral("old"))));

  for (int i = 0; i < 70; ++i) {
    testing::writeFile(folder + QStringLiteral("/%1.secure").arg(i, 32, 10, QLatin1Char('0')), "x");
    age(folder + QStringLiteral("/%1.secure").arg(i, 32, 10, QLatin1Char('0')), std::chrono::seconds(1000 - i));
  }
  testing::writeFile(folder + QStringLiteral("/a.secure.123.tmp"), "x");
  age(folder + QStringLiteral("/a.secure.123.tmp"), std::chrono::hours(2));
  testing::writeFile(folder + QStringLiteral("/b.secure.456.tmp"), "x");
  age(folder + QStringLiteral("/b.secure.456.tmp"), std::chrono::minutes(10));
  store.prune();
  const QStringList left = QDir(folder).entryList({QStringLiteral("*.secure")}, QDir::Files);
  EXPECT_EQ(left.size(), 64);
  EXPECT_FALSE(left.contains(QStringLiteral("%1.secure").arg(0, 32, 10, QLatin1Char('0'))));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/a.secure.123.tmp")));
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/b.secure.456.tmp")));
}

}  // namespace
}  // namespace vexa
