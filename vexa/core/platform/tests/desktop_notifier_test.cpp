#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "vexa/core/platform/desktop_notifier.h"
#include "vexa/core/platform/tests/desktop_test_support.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {
namespace {

struct Posted {
  QString token, title, body;
  bool sound;
};

class RecordingAttention : public DesktopAttention {
 public:
  QCoro::Task<bool> notify(QString token, QString title, QString body, QString, bool sound) override {
    posted.append({token, title, body, sound});
    co_return true;
  }
  QCoro::Task<NotifyPermission> permission() override { co_return NotifyPermission::unknown; }
  QList<Posted> posted;
};

NotifyEvent event(const QString& key, NotifyCategory category = NotifyCategory::needsYou) {
  NotifyEvent e;
  e.category = category;
  e.key = key;
  e.target = "chat:run-" + key + ":/work/app";
  e.title = "Claude needs you";
  e.text = "src/main.cpp";
  e.detail = "Fix the build";
  e.folder = "/work/app";
  e.chat = "claude:" + key;
  return e;
}

struct NotifierFixture : ::testing::Test {
  QTemporaryDir dir;
  QString file = dir.filePath("notifications.secure");
  std::shared_ptr<StoreKey> key = StoreKey::fixed(QByteArray(32, '\x07'));
  FakeClock clock;
  RecordingAttention attention;
  bool enabled = true;
  NotifySettings settings;
  std::optional<NotifyProject> project = NotifyProject{"p1", "App"};

  std::unique_ptr<DesktopNotifier> make() {
    auto notifier = std::make_unique<DesktopNotifier>(
        [this] { return enabled; }, file, [this](const QString&) { return project; }, [this] { return settings; },
        &attention, clock, key);
    vexa::testing::waitFor(notifier->load());
    return notifier;
  }
  void settle(DesktopNotifier& notifier) {
    clock.advance(Millis(1000));
    vexa::testing::waitUntil([&] { return notifier.saved().isCompleted(); });
  }
};

TEST_F(NotifierFixture, OneNotificationPerKeyAfterTheSettleTimeAlsoAcrossRestarts) {
  auto notifier = make();
  NotifyEvent second = event("a");
  second.title = "Other title";
  notifier->raise(event("a"));
  notifier->raise(second);
  notifier->raise(event("a"));
  clock.advance(Millis(999));
  EXPECT_TRUE(attention.posted.isEmpty());
  settle(*notifier);
  ASSERT_EQ(attention.posted.size(), 1);
  EXPECT_EQ(attention.posted[0].title, "Claude needs you");
  EXPECT_EQ(attention.posted[0].body, "src/main.cpp · Fix the build");
  EXPECT_EQ(attention.posted[0].token.size(), 32);
  EXPECT_EQ(notifier->targetOf(attention.posted[0].token), QString("chat:run-a:/work/app"));

  // A restart reads the keys and tokens back.
  notifier.reset();
  auto again = make();
  again->raise(event("a"));
  settle(*again);
  EXPECT_EQ(attention.posted.size(), 1);
  EXPECT_EQ(again->targetOf(attention.posted[0].token), QString("chat:run-a:/work/app"));
}

TEST_F(NotifierFixture, EventsThatEndedOrAreMutedPostNothing) {
  auto notifier = make();
  bool holds = false;
  notifier->raise(event("gone"), [&] { return holds; });
  settle(*notifier);
  EXPECT_TRUE(attention.posted.isEmpty());
  EXPECT_FALSE(notifier->hasKey("gone"));

  settings.mutedProjects.insert("p1");
  notifier->raise(event("muted"));
  settle(*notifier);
  settings.mutedProjects.clear();
  enabled = false;
  notifier->raise(event("off"));
  settle(*notifier);
  EXPECT_TRUE(attention.posted.isEmpty());
  EXPECT_FALSE(QFile::exists(file));

  // A reminder is marked done even while notifications are off, and saved.
  EXPECT_TRUE(vexa::testing::waitFor(notifier->remindOnce(event("limit"), [] { return true; })));
  EXPECT_FALSE(vexa::testing::waitFor(notifier->remindOnce(event("limit"), [] { return true; })));
  vexa::testing::waitUntil([&] { return notifier->saved().isCompleted(); });
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_TRUE(attention.posted.isEmpty());
}

TEST_F(NotifierFixture, BodiesHideTextWhenAskedExceptForLimits) {
  settings.showText = false;
  auto notifier = make();
  struct Case {
    NotifyEvent event;
    std::optional<NotifyProject> project;
    QString body;
  };
  NotifyEvent bare = event("bare", NotifyCategory::errors);
  bare.text.reset();
  bare.detail.reset();
  const Case cases[] = {
      {event("one"), NotifyProject{"p1", "App"}, "App"},
      {event("two", NotifyCategory::ready), std::nullopt, "Finished"},
      {event("three", NotifyCategory::limits), std::nullopt, "src/main.cpp · Fix the build"},
      {bare, std::nullopt, "Failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.key.toStdString());
    project = c.project;
    notifier->raise(c.event);
    settle(*notifier);
    ASSERT_FALSE(attention.posted.isEmpty());
    EXPECT_EQ(attention.posted.constLast().body, c.body);
  }
}

TEST_F(NotifierFixture, KeepsTheNewestHundredTokens) {
  auto notifier = make();
  for (int i = 0; i < 101; ++i) {
    vexa::testing::waitFor(notifier->remindOnce(event(QString::number(i)), [] { return true; }));
  }
  vexa::testing::waitUntil([&] { return notifier->saved().isCompleted(); });
  ASSERT_EQ(attention.posted.size(), 101);
  EXPECT_FALSE(notifier->targetOf(attention.posted[0].token));
  EXPECT_EQ(notifier->targetOf(attention.posted[100].token), QString("chat:run-100:/work/app"));
}

TEST_F(NotifierFixture, AnUnreadableStoreIsNeverRewritten) {
  testing::writeText(file, "vexa-secure:v1:not-a-record\n");
  auto notifier = make();
  EXPECT_TRUE(notifier->readOnly());
  notifier->raise(event("a"));
  settle(*notifier);
  ASSERT_EQ(attention.posted.size(), 1);
  EXPECT_EQ(notifier->targetOf(attention.posted[0].token), QString("chat:run-a:/work/app"));
  QFile kept(file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("vexa-secure:v1:not-a-record\n"));
}

TEST(NotifyTarget, NamesWhatAClickOpens) {
  struct Case {
    const char* target;
    const char* kind;
    const char* run;
    const char* folder;
  };
  const Case cases[] = {
      {"chat:run-1:/work/app", "chat", "run-1", "/work/app"},
      {"chat:claude:abc:/work/a:b", "chat", "claude:abc", "/work/a:b"},
      {"run:run-7", "run", "run-7", ""},
      {"setup:/work/app/.worktrees/x", "setup", "", "/work/app/.worktrees/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto parsed = NotifyTarget::parse(c.target);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->kind, c.kind);
    EXPECT_EQ(parsed->run, c.run);
    EXPECT_EQ(parsed->folder, c.folder);
  }
  for (const char* bad : {"", "chat:run-1", "setup:relative", "other:x", ":x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(NotifyTarget::parse(bad));
  }
}

TEST(FreedesktopAttention, PostsToTheNotificationServerAndReportsClicks) {
  testing::FakeDesktopBus bus(true);
  ASSERT_TRUE(bus.ready());
  FreedesktopAttention attention(bus.connection());
  QStringList clicked;
  QObject::connect(&attention, &DesktopAttention::clicked, [&](const QString& token) { clicked.append(token); });
  EXPECT_EQ(vexa::testing::waitFor(attention.permission()), NotifyPermission::unknown);
  EXPECT_TRUE(vexa::testing::waitFor(attention.notify("0123456789abcdef0123456789abcdef", "Claude needs you",
                                                      "App · Fix the build", "notice", true)));
  EXPECT_TRUE(bus.called("Notify Claude needs you|App · Fix the build|default,Open"));
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return !clicked.isEmpty(); }));
  EXPECT_EQ(clicked, QStringList{"0123456789abcdef0123456789abcdef"});

  FreedesktopAttention nobody(QDBusConnection::connectToBus("unix:path=/nonexistent/vexa-none", "vexa-none"));
  EXPECT_FALSE(vexa::testing::waitFor(nobody.notify("t", "x", "y", "notice", false)));
  EXPECT_EQ(vexa::testing::waitFor(nobody.permission()), NotifyPermission::unavailable);
  QDBusConnection::disconnectFromBus("vexa-none");
}

}  // namespace
}  // namespace vexa
