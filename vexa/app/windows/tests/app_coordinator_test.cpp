#include <gtest/gtest.h>

#include "vexa/app/windows/tests/coordinator_fixture.h"

namespace vexa {
namespace {

using testing::CoordinatorFixture;

class AppCoordinatorTest : public ::testing::Test, public CoordinatorFixture {
 protected:
  void SetUp() override {
    repoA = repository(QStringLiteral("a"));
    repoB = repository(QStringLiteral("b"));
    workspace.addProject(QStringLiteral("pa"), repoA, QStringLiteral("w1"));
    workspace.addProject(QStringLiteral("pb"), repoB, QStringLiteral("w1"));
    start();
  }
  QString repoA;
  QString repoB;
};

TEST_F(AppCoordinatorTest, OpeningAContextThatIsShownActivatesItsWindow) {
  WindowSession* first = openWindow(page(repoA));
  EXPECT_EQ(natives.last()->windowId, first->id());
  EXPECT_EQ(first->id().size(), 32);
  EXPECT_EQ(openWindow(page(repoA)), first);
  EXPECT_EQ(nativeLog->activations, 1);
  WindowSession* second = openWindow(page(repoA), /*separate=*/true);
  EXPECT_NE(second, first);
  EXPECT_EQ(coordinator->windows(), (QList<WindowSession*>{first, second}));
  EXPECT_EQ(workspace.active, QSet<QString>{repoA});
}

TEST_F(AppCoordinatorTest, TrailsDropTheirForwardPartAndStopAtTheirEnds) {
  WindowSession* window = openWindow(home());
  coordinator->navigate(window, page(repoA));
  coordinator->navigate(window, page(repoB));
  const int counter = window->navigationCounter;
  coordinator->forward(window);
  EXPECT_EQ(window->navigationCounter, counter);
  coordinator->back(window);
  coordinator->back(window);
  EXPECT_EQ(window->context(), home());
  const int atStart = window->navigationCounter;
  coordinator->back(window);
  EXPECT_EQ(window->navigationCounter, atStart);
  coordinator->navigate(window, page(repoB));
  EXPECT_EQ(window->trail().contexts, (QList<WindowContext>{home(), page(repoB)}));
  EXPECT_EQ(window->trail().position, 1);
  EXPECT_EQ(window->pages.size(), 3u);  // pages stay kept
}

TEST_F(AppCoordinatorTest, TheNewestOpenRepositoryRequestWins) {
  WindowSession* window = openWindow(home());
  workspace.openGate = OneShot<>();
  int firstOpened = 0;
  int secondOpened = 0;
  auto first = coordinator->openRepository(window, repoA, [&] { ++firstOpened; });
  auto second = coordinator->openRepository(window, repoB, [&] { ++secondOpened; });
  workspace.openGate->complete();
  vexa::testing::waitFor(std::move(first));
  vexa::testing::waitFor(std::move(second));
  EXPECT_EQ(window->context(), page(repoB));
  EXPECT_EQ(firstOpened, 0);
  EXPECT_EQ(secondOpened, 1);
  EXPECT_EQ(window->trail().contexts, (QList<WindowContext>{home(), page(repoB)}));
}

TEST_F(AppCoordinatorTest, SwitchingWorkspacesKeepsEachTrail) {
  const QString repoC = repository(QStringLiteral("c"));
  workspace.addProject(QStringLiteral("pc"), repoC, QStringLiteral("w2"));
  workspace.starts[QStringLiteral("w2")] = repoC;
  WindowSession* window = openWindow(home());
  coordinator->navigate(window, page(repoA));
  coordinator->switchWorkspace(window, QStringLiteral("w2"));
  EXPECT_EQ(workspace.current, QStringLiteral("w2"));
  // A workspace shown for the first time opens its start repository.
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return window->context() == page(repoC, "w2"); }));
  coordinator->switchWorkspace(window, QStringLiteral("w1"));
  EXPECT_EQ(window->context(), page(repoA));
  coordinator->switchWorkspace(window, QStringLiteral("w2"));
  EXPECT_EQ(window->context(), page(repoC, "w2"));
}

TEST_F(AppCoordinatorTest, RemovedWorkspacesKeepPagesWithUnsavedWork) {
  workspace.current = QStringLiteral("w2");
  const QString repoC = repository(QStringLiteral("c"));
  workspace.addProject(QStringLiteral("pc"), repoC, QStringLiteral("w3"));
  workspace.ids.append(QStringLiteral("w3"));
  WindowSession* drafted = openWindow(page(repoC, "w3"));
  drafted->bloc().setCommitDraft(QStringLiteral("keep me"));
  WindowSession* clean = openWindow(page(repoC, "w3"), /*separate=*/true);
  WindowBloc* cleanPage = &clean->bloc();
  QPointer<WindowBloc> watched(cleanPage);

  workspace.ids.removeAll(QStringLiteral("w3"));
  workspace.notifyListeners();
  EXPECT_EQ(drafted->context(), page(repoC, "w3"));
  EXPECT_EQ(drafted->bloc().unavailableReason,
            QStringLiteral("Workspace removed. Finish any running operation, copy the saved draft "
                           "below, or switch workspace."));
  EXPECT_EQ(clean->context(), home(QStringLiteral("w2")));
  EXPECT_EQ(clean->page(page(repoC, "w3")), nullptr);
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return watched.isNull() || watched->isClosed(); }));
}

TEST_F(AppCoordinatorTest, SavesAreDebouncedAndRepeatedWhenAChangeOverlapsThem) {
  WindowSession* window = openWindow(page(repoA));
  const QString file = archive->file();
  clock.advance(std::chrono::milliseconds(399));
  EXPECT_FALSE(QFile::exists(file));
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(vexa::testing::waitUntil([&] { return QFile::exists(file); }));

  // Typed while the save may still be writing: either that save goes round again, or the change
  // starts the next debounced save, which the coordinator's close waits for.
  window->bloc().setCommitDraft(QStringLiteral("first"));
  auto saving = coordinator->flush();
  window->bloc().setCommitDraft(QStringLiteral("typed during the save"));
  EXPECT_TRUE(vexa::testing::waitFor(std::move(saving)));
  clock.advance(std::chrono::milliseconds(400));
  const QString id = window->id();
  start();
  ASSERT_TRUE(archive->windows().find(id));
  EXPECT_EQ(archive->windows().find(id)->pages.first().draft,
            QStringLiteral("typed during the save"));
}

}  // namespace
}  // namespace vexa
