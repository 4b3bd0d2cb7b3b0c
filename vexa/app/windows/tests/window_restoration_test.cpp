#include <gtest/gtest.h>

#include <QFile>

#include "vexa/app/windows/tests/coordinator_fixture.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

using testing::CoordinatorFixture;

class WindowRestorationTest : public ::testing::Test, public CoordinatorFixture {};

TEST_F(WindowRestorationTest, AWindowComesBackWithItsPagesTrailsAndDrafts) {
  const QString repo = repository(QStringLiteral("one"));
  workspace.addProject(QStringLiteral("p1"), repo, QStringLiteral("w1"));
  start();
  WindowSession* window = openWindow(home());
  coordinator->navigate(window, page(repo));
  window->bloc().setCommitDraft(QStringLiteral("half a message"));
  window->bloc().panes.sidebarWidth = 500;
  window->terminalPanel();
  const QString id = window->id();
  ASSERT_TRUE(vexa::testing::waitFor(coordinator->flush()));
  ASSERT_TRUE(QFile::exists(settingsFile + QStringLiteral(".windows.secure")));

  start();  // a new run reads the archive from its file
  WindowSession* restored = vexa::testing::waitFor(coordinator->openStartWindow());
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->id(), id);
  EXPECT_EQ(natives.last()->windowId, id);
  EXPECT_EQ(restored->context(), page(repo));
  ASSERT_EQ(restored->pages.size(), 2u);
  EXPECT_EQ(restored->bloc().commitDraft(), QStringLiteral("half a message"));
  EXPECT_FALSE(restored->bloc().unavailableReason);
  EXPECT_EQ(restored->trail().contexts, (QList<WindowContext>{home(), page(repo)}));
  EXPECT_EQ(restored->trail().position, 1);
  // No saved sidebar: defaults, with the shown page's width through the width rule.
  ASSERT_TRUE(restored->trail().sidebar.value());
  EXPECT_EQ((*restored->trail().sidebar.value())["width"], 320.0);
  EXPECT_TRUE(workspace.models.contains(repo));
  EXPECT_FALSE(coordinator->restoring());
  EXPECT_EQ(coordinator->windows().size(), 1);

  // Reopening an open id activates it; an unknown id gives none.
  const int before = nativeLog->activations;
  EXPECT_EQ(vexa::testing::waitFor(coordinator->reopen(id)), restored);
  EXPECT_EQ(nativeLog->activations, before + 1);
  EXPECT_EQ(vexa::testing::waitFor(coordinator->reopen(QString(32, u'0'))), nullptr);
  EXPECT_EQ(coordinator->windows().size(), 1);
}

TEST_F(WindowRestorationTest, PagesThatCannotBeBoundShowWhy) {
  const QString kept = repository(QStringLiteral("kept"));
  const QString unlinked = repository(QStringLiteral("unlinked"));
  const QString replaced = repository(QStringLiteral("replaced"));
  workspace.addProject(QStringLiteral("kept"), kept, QStringLiteral("w1"));
  workspace.addProject(QStringLiteral("unlinked"), unlinked, QStringLiteral("w1"));
  workspace.addProject(QStringLiteral("replaced"), replaced, QStringLiteral("w1"));
  workspace.ids.append(QStringLiteral("gone"));
  start();
  WindowSession* window = openWindow(home());
  for (const QString& path : {kept, unlinked, replaced}) coordinator->navigate(window, page(path));
  coordinator->switchWorkspace(window, QStringLiteral("gone"));
  const QString id = window->id();
  ASSERT_TRUE(vexa::testing::waitFor(coordinator->flush()));

  // Between runs: one project leaves the workspace, one folder now holds another repository,
  // one workspace is removed.
  workspace.links.remove(QStringLiteral("w1"), QStringLiteral("unlinked"));
  QDir(replaced).removeRecursively();
  const QString other = repository(QStringLiteral("other"));
  testing::git(other, {QStringLiteral("worktree"), QStringLiteral("add"), replaced});
  workspace.ids.removeAll(QStringLiteral("gone"));
  start();
  WindowSession* restored = vexa::testing::waitFor(coordinator->reopen(id));
  ASSERT_NE(restored, nullptr);
  const struct {
    WindowContext context;
    std::optional<QString> reason;
  } cases[] = {
      {home(), std::nullopt},
      {page(kept), std::nullopt},
      {page(unlinked), QStringLiteral("This project is no longer linked to the workspace. Its "
                                      "saved draft is still available below.")},
      {page(replaced), QStringLiteral("Repository unavailable. Saved text is kept at its original "
                                      "path. The path now refers to a different repository.")},
      {home(QStringLiteral("gone")),
       QStringLiteral("This workspace was removed. Its saved draft is still available below.")},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&expected - &*std::begin(cases)));
    WindowBloc* bloc = restored->page(expected.context);
    ASSERT_NE(bloc, nullptr) << expected.context.key().toStdString();
    EXPECT_EQ(bloc->unavailableReason, expected.reason) << expected.context.key().toStdString();
  }

  // Retrying: not linked yet, then linked again.
  coordinator->navigate(restored, page(unlinked));
  vexa::testing::waitFor(coordinator->retryRestoration(restored));
  EXPECT_EQ(restored->bloc().unavailableReason,
            QStringLiteral("Restore the workspace membership first, or copy the draft."));
  workspace.links.insert(QStringLiteral("w1"), QStringLiteral("unlinked"));
  vexa::testing::waitFor(coordinator->retryRestoration(restored));
  EXPECT_FALSE(restored->bloc().unavailableReason);
  EXPECT_EQ(workspace.refreshed, 1);
}

TEST_F(WindowRestorationTest, RestoreLastPrefersTheFallbackWorkspace) {
  start();
  auto saved = [&](QChar digit, QString workspace, int minutes, QStringList trails) {
    SavedWindow window;
    window.id = QString(32, digit);
    window.current = home(workspace);
    SavedPage shown;
    shown.context = window.current;
    window.pages = {shown};
    for (const QString& trail : trails) window.trails.append({trail, SavedTrail{{home(trail)}}});
    window.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(12, minutes), Qt::LocalTime);
    archive->windows().put(window);
  };
  workspace.ids = {QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")};
  saved(u'a', QStringLiteral("w2"), 1, {QStringLiteral("w2"), QStringLiteral("w1")});
  saved(u'b', QStringLiteral("w3"), 3, {QStringLiteral("w3")});
  saved(u'c', QStringLiteral("w1"), 0, {QStringLiteral("w1")});
  saved(u'd', QStringLiteral("w1"), 2, {QStringLiteral("w1")});
  EXPECT_EQ(coordinator->savedWindows().first().id, QString(32, u'b'));

  WindowSession* current = vexa::testing::waitFor(coordinator->restoreLast());
  EXPECT_EQ(current->id(), QString(32, u'd'));  // newest with the fallback workspace current
  vexa::testing::waitFor(coordinator->forget({QString(32, u'c')}));
  EXPECT_THROW(vexa::testing::waitFor(coordinator->forget({QString(32, u'd')})), StateError);
  EXPECT_TRUE(archive->windows().contains(QString(32, u'd')));
  closeAndWait(current);
  vexa::testing::waitFor(coordinator->forget({QString(32, u'd')}));

  WindowSession* withTrail = vexa::testing::waitFor(coordinator->restoreLast());
  EXPECT_EQ(withTrail->id(), QString(32, u'a'));  // has a trail for it: switched to it
  EXPECT_EQ(withTrail->context().workspaceId, QStringLiteral("w1"));
  closeAndWait(withTrail);
  vexa::testing::waitFor(coordinator->forget({QString(32, u'a')}));

  WindowSession* newest = vexa::testing::waitFor(coordinator->restoreLast());
  EXPECT_EQ(newest->id(), QString(32, u'b'));
  EXPECT_EQ(newest->context().workspaceId, QStringLiteral("w1"));
  vexa::testing::waitFor(coordinator->forget({}));
  coordinator->forgetMissingGeometry();
  EXPECT_EQ(keptGeometry, QStringList{QString(32, u'b')});
}

TEST_F(WindowRestorationTest, AnUnreadableArchiveIsNeverWritten) {
  const QString file = settingsFile + QStringLiteral(".windows.secure");
  testing::writeFile(file, "not an archive");
  start();
  ASSERT_TRUE(archive->unreadable());
  WindowSession* window = vexa::testing::waitFor(coordinator->openStartWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->context(), home());
  EXPECT_EQ(coordinator->notice(), archive->error());

  // The debounced save fails with the archive's error.
  window->bloc().setCommitDraft(QStringLiteral("draft"));
  EXPECT_FALSE(vexa::testing::waitFor(coordinator->flush()));
  ASSERT_TRUE(coordinator->notice());
  EXPECT_TRUE(coordinator->notice()->startsWith(QStringLiteral(
      "Could not save windows and drafts. Keep this window open, retry saving, or copy your "
      "drafts. ")));
  EXPECT_TRUE(coordinator->notice()->endsWith(*archive->error()));

  // Closing asks to close without saving; declining keeps the window.
  closeAndWait(window);
  EXPECT_EQ(questions.size(), 1);
  EXPECT_EQ(coordinator->windows().size(), 1);
  EXPECT_EQ(exits, 0);
  confirmAnswer = true;
  closeAndWait(window);
  EXPECT_TRUE(coordinator->windows().isEmpty());
  EXPECT_EQ(exits, 1);
  QFile read(file);
  ASSERT_TRUE(read.open(QIODevice::ReadOnly));
  EXPECT_EQ(read.readAll(), QByteArray("not an archive"));
}

}  // namespace
}  // namespace vexa
