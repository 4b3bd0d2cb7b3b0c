#include <gtest/gtest.h>

#include "vexa/app/windows/quit_request.h"
#include "vexa/app/windows/tests/coordinator_fixture.h"

namespace vexa {
namespace {

using testing::CoordinatorFixture;

class QuittingTest : public ::testing::Test, public CoordinatorFixture {
 protected:
  void SetUp() override {
    start();
    coordinator->quitQuestions().attach(this, [this](AgentWork asked) -> QCoro::Task<QuitChoice> {
      ++asks;
      askedWork = asked;
      OneShot<QuitChoice> pending = answer;
      const QuitChoice choice = co_await pending;
      co_return choice;
    });
  }
  void answerWith(QuitChoice choice) {
    OneShot<QuitChoice> pending = answer;
    answer = OneShot<QuitChoice>();
    pending.complete(choice);
  }
  static AgentWork chatWorking() {
    AgentWork work;
    work.workingChats = 1;
    return work;
  }

  OneShot<QuitChoice> answer;
  int asks = 0;
  AgentWork askedWork;
};

TEST_F(QuittingTest, TheLastWindowClosesAfterOneSaveAndExits) {
  WindowSession* window = openWindow(home());
  const QString id = window->id();
  closeAndWait(window);
  EXPECT_TRUE(coordinator->windows().isEmpty());
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(nativeLog->destroyed, 1);
  EXPECT_EQ(asks, 0);
  start();
  ASSERT_TRUE(archive->windows().find(id));
  EXPECT_TRUE(archive->windows().find(id)->closed);
}

TEST_F(QuittingTest, WorkingChatsAskOnceAndTheQuitWaitsForThem) {
  WindowSession* window = openWindow(home());
  work = chatWorking();
  closeAndWait(window);
  closeAndWait(window);  // a second request while the question is on screen asks nothing more
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return asks == 1; }));
  EXPECT_EQ(askedWork, chatWorking());
  EXPECT_EQ(coordinator->windows().size(), 1);

  answerWith(QuitChoice::whenFinished);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return coordinator->quitWait().has_value(); }));
  EXPECT_EQ(coordinator->quitWait(), (QuitWait{chatWorking(), true, false}));
  EXPECT_EQ(exits, 0);

  work = {};
  Q_EMIT workChanges.changed();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return exits == 1; }));
  EXPECT_EQ(asks, 1);
  EXPECT_FALSE(coordinator->quitWait());
  EXPECT_TRUE(coordinator->windows().isEmpty());
}

TEST_F(QuittingTest, CancellingAndQuitNow) {
  WindowSession* window = openWindow(home());
  work = chatWorking();
  closeAndWait(window);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return asks == 1; }));
  answerWith(QuitChoice::whenFinished);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return coordinator->quitWait().has_value(); }));
  coordinator->cancelQuit();
  EXPECT_FALSE(coordinator->quitWait());
  Q_EMIT workChanges.changed();
  EXPECT_EQ(exits, 0);

  closeAndWait(window);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return asks == 2; }));
  answerWith(QuitChoice::whenFinished);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return coordinator->quitWait().has_value(); }));
  coordinator->quitNow();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return exits == 1; }));
  EXPECT_EQ(asks, 2);
}

TEST_F(QuittingTest, AWindowWithARunningGitOperationWaitsToClose) {
  WindowSession* busy = openWindow(home());
  WindowSession* other = openWindow(home(), /*separate=*/true);
  busy->bloc().setOperationInProgress(true);
  closeAndWait(busy);
  EXPECT_TRUE(coordinator->isWaitingToClose(busy));
  EXPECT_EQ(coordinator->closeWait(busy), QStringList{QStringLiteral("A Git operation")});
  coordinator->keepOpen(busy);
  busy->bloc().setOperationInProgress(false);
  EXPECT_EQ(coordinator->windows().size(), 2);

  busy->bloc().setOperationInProgress(true);
  closeAndWait(busy);
  busy->bloc().setOperationInProgress(false);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return coordinator->windows().size() == 1; }));
  EXPECT_EQ(coordinator->windows().first(), other);
  EXPECT_EQ(exits, 0);
}

TEST_F(QuittingTest, AFailedPositionSaveKeepsTheWindowOpen) {
  WindowSession* window = openWindow(home());
  nativeLog->failGeometry = true;
  closeAndWait(window);
  EXPECT_EQ(coordinator->windows().size(), 1);
  EXPECT_EQ(coordinator->notice(), QStringLiteral("Could not save window position: no display"));
  EXPECT_EQ(exits, 0);
  nativeLog->failGeometry = false;
  closeAndWait(window);
  EXPECT_EQ(exits, 1);
}

TEST_F(QuittingTest, UpdatesWaitForWorkingChats) {
  openWindow(home());
  OneShot<> free = coordinator->holdUpdate();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return free.isCompleted(); }));

  work = chatWorking();
  OneShot<> held = coordinator->holdUpdate();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return coordinator->quitWait().has_value(); }));
  EXPECT_EQ(coordinator->quitWait(), (QuitWait{chatWorking(), false, true}));
  EXPECT_FALSE(held.isCompleted());
  coordinator->quitNow();
  EXPECT_TRUE(held.isCompleted());
}

TEST_F(QuittingTest, AQuitRequestFromOutsideGoesThroughTheQuestions) {
  openWindow(home());
  setQuitRequestHandler([this] { coordinator->requestQuit(); });
  work = chatWorking();
  requestApplicationQuit();
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return asks == 1; }));
  EXPECT_EQ(exits, 0);
  answerWith(QuitChoice::now);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return exits == 1; }));
  EXPECT_TRUE(coordinator->windows().isEmpty());
  setQuitRequestHandler({});

  // Nothing running: the request saves and exits at once.
  start();
  WindowSession* window = openWindow(home());
  work = {};
  EXPECT_TRUE(vexa::testing::waitFor(coordinator->prepareQuit()));
  EXPECT_TRUE(archive->windows().contains(window->id()));
}

}  // namespace
}  // namespace vexa
