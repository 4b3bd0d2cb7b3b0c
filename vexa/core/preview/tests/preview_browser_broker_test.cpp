#include <gtest/gtest.h>

#include "vexa/core/preview/preview_browser_broker.h"
#include "testing/test_support.h"

namespace vexa {
namespace {

Allowance answer(AllowanceScope scope, const QString& target, bool allowed, std::optional<QString> level) {
  Allowance a;
  a.feature = "previewBrowser";
  a.title = "Browser connected to this chat";
  a.scope = scope;
  a.target = target;
  a.allowed = allowed;
  a.at = WallTime(std::chrono::seconds(1'700'000'000));
  a.level = std::move(level);
  return a;
}

struct BrokerFixture : ::testing::Test {
  UserAllowances allowances;
  PreviewBrowserBroker broker{[this] { return allowances; }};
  bool current = true;
  bool readOnly = false;
  int asked = 0;
  QList<OneShot<bool>> questions;
  std::optional<Allowance> storedOnYes;

  void SetUp() override {
    broker.prompts().attach([this](BrowserPermissionRequest request) -> QCoro::Task<bool> {
      ++asked;
      EXPECT_EQ(request.title, "Browser connected to this chat");
      EXPECT_EQ(request.feature, "previewBrowser");
      OneShot<bool> question;
      questions.append(question);
      const bool yes = co_await question;
      if (yes && storedOnYes) allowances = allowances.put(*storedOnYes);
      co_return yes;
    });
  }

  PreviewBrowserBroker::Call call(const QString& kind, Json arguments = Json::object(), const QString& chat = "claude:1") {
    PreviewBrowserBroker::Call c;
    c.arguments = std::move(arguments);
    c.chatId = chat;
    c.current = [this] { return current; };
    c.kind = kind;
    c.projectId = QString("p1");
    c.projectName = QString("App");
    c.readOnly = [this] { return readOnly; };
    c.reader = "binding-1";
    return c;
  }

  // The refusal's status, or "ok" with the answer.
  QString outcome(PreviewBrowserBroker::Call c, PreviewBrowserBroker::Answer* answer = nullptr) {
    try {
      auto got = vexa::testing::waitFor(broker.read(std::move(c)));
      if (answer) *answer = got;
      return "ok";
    } catch (const ChatControlRefusal& refusal) {
      EXPECT_EQ(refusal.message(), PreviewBrowserBroker::sentence(refusal.status())) << refusal.status().toStdString();
      return refusal.status();
    }
  }
};

TEST_F(BrokerFixture, RefusesBeforeAskingWhatNoAnswerCouldAllow) {
  EXPECT_EQ(outcome(call("scroll")), "bad_request");
  readOnly = true;
  EXPECT_EQ(outcome(call("click")), "read_only_mode");
  readOnly = false;
  current = false;
  EXPECT_EQ(outcome(call("tabs")), "revoked");
  EXPECT_EQ(asked, 0);

  // A stored "no" refuses without asking again.
  current = true;
  allowances = allowances.put(answer(AllowanceScope::project, "p1", false, std::nullopt));
  EXPECT_EQ(outcome(call("tabs")), "not_allowed");
  EXPECT_EQ(asked, 0);
}

TEST_F(BrokerFixture, AReadAnswerListsNoTabsHereAndRefusesActions) {
  allowances = allowances.put(answer(AllowanceScope::chat, "claude:1", true, QString("read")));
  PreviewBrowserBroker::Answer tabs;
  EXPECT_EQ(outcome(call("tabs"), &tabs), "ok");
  EXPECT_EQ(tabs->dump(), R"({"tabs":[],"untrusted":true})");
  EXPECT_TRUE(broker.canPublish(tabs));
  EXPECT_FALSE(broker.canPublish(std::make_shared<const Json>(*tabs)));

  Json named = {{"tab", "t1"}, {"revision", 3}, {"offset", 0}};
  EXPECT_EQ(outcome(call("tabs", named)), "bad_request");
  EXPECT_EQ(outcome(call("read", named)), "closed");
  named["selector"] = "#x";
  EXPECT_EQ(outcome(call("read", named)), "bad_request");
  EXPECT_EQ(outcome(call("navigate", {{"tab", "t1"}})), "read_only");

  // Taking the answer back between the answer and its write-back stops the publication.
  broker.revoke(allowances.items().constFirst());
  EXPECT_FALSE(broker.canPublish(tabs));
  EXPECT_EQ(outcome(call("tabs")), "revoked");
  allowances = UserAllowances();
  broker.revalidate();
  EXPECT_EQ(asked, 0);
}

TEST_F(BrokerFixture, OneQuestionPerChatAndAnAnswerForEverywhereDoesNotCount) {
  allowances = allowances.put(answer(AllowanceScope::everywhere, "", true, QString("act")));
  storedOnYes = answer(AllowanceScope::project, "p1", true, QString("act"));
  auto first = broker.read(call("tabs"));
  auto second = broker.read(call("tabs"));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return questions.size() == 1; }));
  EXPECT_EQ(asked, 1);
  questions[0].complete(true);
  EXPECT_TRUE(vexa::testing::waitFor(std::move(first)));
  EXPECT_TRUE(vexa::testing::waitFor(std::move(second)));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(outcome(call("click", {{"tab", "t1"}})), "closed");
  EXPECT_EQ(broker.capabilities("claude:1", QString("p1"), [] { return true; }, false)->dump(), R"({"act":true})");
  EXPECT_EQ(broker.capabilities("claude:1", QString("p1"), [] { return true; }, true)->dump(), R"({"act":false})");

  // An answer that allows without a level asks again.
  allowances = UserAllowances({answer(AllowanceScope::project, "p1", true, std::nullopt)});
  storedOnYes.reset();
  auto third = broker.read(call("tabs"));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return questions.size() == 2; }));
  questions[1].complete(false);
  try {
    vexa::testing::waitFor(std::move(third));
    ADD_FAILURE();
  } catch (const ChatControlRefusal& refusal) {
    EXPECT_EQ(refusal.status(), "not_allowed");
  }
  EXPECT_EQ(asked, 2);
}

TEST_F(BrokerFixture, AStopOrTheEndRefusesACallWaitingForTheUser) {
  bool interrupted = false;
  broker.interrupt = [&](QString chat) -> QCoro::Task<void> {
    interrupted = chat == "claude:1";
    co_return;
  };
  auto waiting = broker.read(call("tabs"));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return questions.size() == 1; }));
  vexa::testing::waitFor(broker.stop("claude:1"));
  EXPECT_TRUE(interrupted);
  try {
    vexa::testing::waitFor(std::move(waiting));
    ADD_FAILURE();
  } catch (const ChatControlRefusal& refusal) {
    EXPECT_EQ(refusal.status(), "revoked");
    EXPECT_EQ(refusal.message(), "The chat, preview or browser allowance changed.");
  }
  EXPECT_EQ(broker.stopsOf("claude:1"), 1);
  broker.forgetReader("binding-1");
  EXPECT_EQ(broker.stopsOf("claude:1"), 0);

  auto ending = broker.read(call("tabs"));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return questions.size() == 2; }));
  broker.dispose();
  EXPECT_THROW(vexa::testing::waitFor(std::move(ending)), ChatControlRefusal);
  EXPECT_EQ(broker.capabilities("claude:1", QString("p1"), [] { return true; }, false)->dump(), R"({"act":false})");
  questions[0].complete(false);
  questions[1].complete(false);
}

}  // namespace
}  // namespace vexa
