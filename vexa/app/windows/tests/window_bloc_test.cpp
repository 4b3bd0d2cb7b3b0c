#include <gtest/gtest.h>

#include <QCoroTask>

#include "testing/test_support.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

GitChange change(QString path, ChangeScope scope = ChangeScope::unstaged) {
  GitChange c;
  c.path = std::move(path);
  c.scope = scope;
  c.status = QStringLiteral("M");
  if (scope == ChangeScope::commit) {
    c.beforeRef = QString(40, u'b');
    c.afterRef = QString(40, u'a');
  }
  return c;
}

GitCommit commit() { return GitCommit{QString(40, u'a'), {}, "ann", "d", "s"}; }

TEST(WindowUiTest, CopyFollowsTheAreaRules) {
  const GitChange picked = change(QStringLiteral("p.txt"));
  WindowUi both;
  both.history = both.sessions = true;
  WindowUi pipelines = both.copy({.pipelines = true});
  EXPECT_TRUE(pipelines.pipelines);
  EXPECT_FALSE(pipelines.history || pipelines.sessions || pipelines.chat || pipelines.hosts);

  // Sessions beside history: the repository is not shown, so nothing gets selected.
  WindowUi history;
  history.history = true;
  WindowUi agents = history.copy({.sessions = true, .selected = picked});
  EXPECT_TRUE(agents.history && agents.sessions);
  EXPECT_FALSE(agents.selected || agents.historySelected);

  // One selection argument selects in whichever list is showing.
  WindowUi inHistory = history.copy({.selected = picked});
  EXPECT_EQ(inHistory.historySelected, picked);
  EXPECT_FALSE(inHistory.selected);
  WindowUi inChanges = WindowUi().copy({.selected = picked});
  EXPECT_EQ(inChanges.selected, picked);
  EXPECT_FALSE(inChanges.historySelected);

  WindowUi local = history;
  local.historyLocal = true;
  EXPECT_FALSE(local.copy({.history = false}).historyLocal);
  EXPECT_TRUE(local.copy({.filter = QStringLiteral("x")}).historyLocal);
  EXPECT_FALSE(local.copy({.pipelines = false}).historyLocal);

  WindowUi selectedCommit = inHistory;
  selectedCommit.commit = commit();
  selectedCommit.selected = picked;
  WindowUi cleared = selectedCommit.copy({.clearCommit = true});
  EXPECT_FALSE(cleared.commit || cleared.historySelected);
  EXPECT_EQ(cleared.selected, picked);
  WindowUi noChange = selectedCommit.copy({.clearChangeSelection = true});
  EXPECT_FALSE(noChange.selected);
  EXPECT_EQ(noChange.historySelected, picked);

  // Selecting one section sends all ten flags, true for the chosen one.
  WindowUi cleanup = pipelines.copy({.history = false, .sessions = false, .pipelines = false,
                                     .requests = false, .activity = false, .profiles = false,
                                     .cleanup = true, .chat = false, .phone = false, .hosts = false});
  EXPECT_TRUE(cleanup.cleanup);
  EXPECT_FALSE(cleanup.pipelines);
}

TEST(WindowUiTest, NewPagesSelectWhereTheChangeBelongs) {
  const GitChange single = change(QStringLiteral("a.txt"));
  WindowUi page = WindowUi::selecting(single);
  EXPECT_FALSE(page.history);
  EXPECT_EQ(page.selected, single);
  WindowUi repository = WindowUi::selecting(std::nullopt);
  EXPECT_TRUE(repository.history);
  EXPECT_FALSE(repository.selected || repository.historySelected);
  const GitChange committed = change(QStringLiteral("c.txt"), ChangeScope::commit);
  EXPECT_EQ(WindowUi::selecting(committed).historySelected, committed);
}

class FakeModel : public WindowRepositoryModel {
 public:
  QString commonDir() const override { return QStringLiteral("/r/.git"); }
  std::optional<QList<GitChange>> changes() const override { return list; }
  std::optional<QList<GitChange>> list;
};

class FakeWorkspace : public WindowWorkspace {
 public:
  WindowRepositoryModel* openModel(const QString& path) const override {
    return models.value(path);
  }
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>& path) const override {
    if (!path) return std::nullopt;
    for (const ProjectProfile& project : projects) {
      if (project.path == *path) return project;
    }
    return std::nullopt;
  }
  ChangesView changesView() const override { return view; }
  QHash<QString, WindowRepositoryModel*> models;
  QList<ProjectProfile> projects;
  ChangesView view;
};

struct Calls {
  int changed = 0;
  int operationChanged = 0;
  QList<ChangesView> views;
  bool flushAnswer = true;
};

WindowBlocOptions optionsFor(Calls& calls, std::optional<SavedPage> saved = std::nullopt) {
  WindowBlocOptions options;
  options.saved = std::move(saved);
  options.changed = [&calls] { ++calls.changed; };
  options.operationChanged = [&calls] { ++calls.operationChanged; };
  options.flush = [&calls]() -> QCoro::Task<bool> { co_return calls.flushAnswer; };
  options.setChangesView = [&calls](ChangesView view) -> QCoro::Task<void> {
    calls.views << view;
    throw StateError(QStringLiteral("preferences are read-only"));
    co_return;
  };
  return options;
}

const QString kRepo = QStringLiteral("/r");

WindowContext repoContext() { return WindowContext{QStringLiteral("w"), kRepo, std::nullopt}; }

void settle(WindowBloc& bloc) {
  ASSERT_TRUE(testing::waitUntil([&] { return bloc.runningEvents() == 0 && bloc.waitingEvents() == 0; }));
}

TEST(WindowBlocTest, NewPageTakesTheWorkspaceViewAndReportsSavedChanges) {
  FakeWorkspace workspace;
  workspace.view.tree = true;
  workspace.view.group = ChangeGroup::staged;
  Calls calls;
  VXBlocPtr<WindowBloc> bloc(new WindowBloc(workspace, repoContext(), optionsFor(calls)));
  EXPECT_TRUE(bloc->state().data().history);
  EXPECT_EQ(bloc->state().data().view(), workspace.view);

  bloc->add(UpdateUi({.filter = QStringLiteral("src")}));
  settle(*bloc);
  EXPECT_EQ(bloc->state().data().filter, QStringLiteral("src"));
  EXPECT_EQ(calls.changed, 1);
  EXPECT_TRUE(calls.views.isEmpty());

  // A new state with nothing saved changed calls nobody.
  bloc->add(UpdateUi({.filter = QStringLiteral("src")}));
  settle(*bloc);
  EXPECT_EQ(bloc->state().version(), 2);
  EXPECT_EQ(calls.changed, 1);

  // A new view goes to the workspace; its failure is ignored.
  bloc->add(UpdateUi({.wrapLines = true}));
  settle(*bloc);
  ASSERT_EQ(calls.views.size(), 1);
  EXPECT_TRUE(calls.views[0].wrapLines);
  EXPECT_EQ(calls.changed, 2);
  EXPECT_FALSE(bloc->state().hasError());

  bloc->setCommitDraft(QString());
  EXPECT_EQ(calls.changed, 2);
  bloc->setCommitDraft(QStringLiteral("Fix"));
  EXPECT_EQ(calls.changed, 3);
  bloc->setCiLog(std::nullopt);
  bloc->setCiLog(std::nullopt);
  EXPECT_EQ(calls.changed, 5);
}

TEST(WindowBlocTest, RestoredPageRoundTrips) {
  SavedPage saved;
  saved.context = repoContext();
  saved.projectId = QStringLiteral("gone-project");
  saved.commonDir = QStringLiteral("/old/.git");
  saved.draft = QStringLiteral("draft");
  saved.ui.sessions = true;
  saved.ui.selected = change(QStringLiteral("x"));
  saved.historyRef = QStringLiteral("main");
  saved.ciSelection = Json::object({{"host", "gitlab.com"}, {"unknown", 1}});
  saved.ciLog = Json::object({{"key", "k"}});
  saved.reviewDrafts = Json::object({{"pr/1", "text"}});
  saved.panes.fileWidth = 300;
  saved.ciLogWrap = false;
  FakeWorkspace workspace;
  Calls calls;
  VXBlocPtr<WindowBloc> bloc(new WindowBloc(workspace, repoContext(), optionsFor(calls, saved)));
  EXPECT_EQ(bloc->persisted(), saved);
  EXPECT_EQ(SavedPage::fromJson(bloc->persisted().toJson()), saved);

  // Live facts replace what the saved page remembered.
  FakeModel model;
  workspace.models.insert(kRepo, &model);
  workspace.projects = {ProjectProfile{QStringLiteral("p1"), QStringLiteral("r"), kRepo, "/r/.git"}};
  EXPECT_EQ(bloc->persisted().projectId, QStringLiteral("p1"));
  EXPECT_EQ(bloc->persisted().commonDir, QStringLiteral("/r/.git"));
  EXPECT_EQ(bloc->ciProjectKey(), QStringLiteral("w|p1"));
}

TEST(WindowBlocTest, RefreshDropsAVanishedSelection) {
  FakeWorkspace workspace;
  FakeModel model;
  const GitChange kept = change(QStringLiteral("kept"));
  const GitChange committed = change(QStringLiteral("committed"));
  model.list = QList<GitChange>{kept};
  workspace.models.insert(kRepo, &model);
  Calls calls;
  WindowContext single{QStringLiteral("w"), kRepo, committed};
  VXBlocPtr<WindowBloc> bloc(new WindowBloc(workspace, single, optionsFor(calls)));
  EXPECT_EQ(bloc->state().data().selected, committed);
  Q_EMIT model.changed();
  settle(*bloc);
  EXPECT_FALSE(bloc->state().data().selected);
  EXPECT_EQ(bloc->state().data().revision, 1);

  // Without an open model only the revision moves.
  FakeWorkspace empty;
  VXBlocPtr<WindowBloc> closedRepo(new WindowBloc(empty, single, optionsFor(calls)));
  Q_EMIT empty.changed();
  settle(*closedRepo);
  EXPECT_EQ(closedRepo->state().data().selected, committed);
  EXPECT_EQ(closedRepo->state().data().revision, 1);

  // A model that moves to another object is followed.
  FakeModel other;
  other.list = QList<GitChange>{};
  workspace.models.insert(kRepo, &other);
  Q_EMIT workspace.changed();
  settle(*bloc);
  Q_EMIT other.changed();
  settle(*bloc);
  EXPECT_EQ(bloc->state().data().revision, 3);
}

TEST(WindowBlocTest, BackgroundWorkIsHeldUntilItEnds) {
  FakeWorkspace workspace;
  Calls calls;
  VXBlocPtr<WindowBloc> bloc(new WindowBloc(workspace, repoContext(), optionsFor(calls)));
  OneShot<> gate;
  auto failing = [](OneShot<> gate) -> QCoro::Task<void> {
    co_await gate;
    throw StateError(QStringLiteral("failed"));
  };
  bloc->holdBackground(QStringLiteral("Fetch"), failing(gate));
  EXPECT_TRUE(bloc->operationInProgress());
  EXPECT_EQ(bloc->heldTitles(), QList<QString>{QStringLiteral("Fetch")});
  gate.complete();
  EXPECT_TRUE(testing::waitUntil([&] { return !bloc->operationInProgress(); }));
  EXPECT_EQ(calls.operationChanged, 2);

  bloc->setOperationInProgress(true);
  bloc->setOperationInProgress(true);
  EXPECT_EQ(calls.operationChanged, 3);
  bloc->noteBackground(QStringLiteral("Pushed"), QStringLiteral("3 commits"));
  const QList<BackgroundNote> notes = {{QStringLiteral("Pushed"), QStringLiteral("3 commits")}};
  EXPECT_EQ(bloc->backgroundNotes().data(), notes);
}

struct FakeController : PipelineController {
  explicit FakeController(int& disposed) : disposed_(disposed) {}
  void dispose() override { ++disposed_; }
  int& disposed_;
};

TEST(WindowBlocTest, CiStateMovesOnlyWithinOneProject) {
  FakeWorkspace workspace;
  workspace.projects = {ProjectProfile{QStringLiteral("p1"), "r", kRepo, "/r/.git"},
                        ProjectProfile{QStringLiteral("p2"), "s", "/s", "/s/.git"}};
  Calls calls;
  VXBlocPtr<WindowBloc> first(new WindowBloc(workspace, repoContext(), optionsFor(calls)));
  VXBlocPtr<WindowBloc> sameProject(new WindowBloc(workspace, repoContext(), optionsFor(calls)));
  VXBlocPtr<WindowBloc> otherProject(
      new WindowBloc(workspace, WindowContext{QStringLiteral("w"), QStringLiteral("/s"), std::nullopt},
                     optionsFor(calls)));
  int disposed = 0;
  first->pipelines([&] { return std::make_unique<FakeController>(disposed); });
  first->setCiSelection(Json::object({{"host", "gitlab.com"}, {"provider", "github"}, {"ref", "x"}}));
  first->requestCiFilter(QStringLiteral("main"));
  EXPECT_EQ(first->ciRequestCount(), 1);
  EXPECT_EQ(first->ciSelection()["host"], "gitlab.com");
  EXPECT_EQ(first->ciSelection()["provider"], "github");
  EXPECT_EQ(first->ciSelection()["ref"], "main");

  first->handCiTo(*otherProject);
  EXPECT_TRUE(first->hasPipelines());
  EXPECT_FALSE(otherProject->hasPipelines());

  const int changedBefore = calls.changed;
  first->handCiTo(*sameProject);
  EXPECT_FALSE(first->hasPipelines());
  EXPECT_TRUE(sameProject->hasPipelines());
  EXPECT_EQ(sameProject->ciSelection(), first->ciSelection());
  EXPECT_EQ(calls.changed, changedBefore + 1);
  sameProject.reset();
  EXPECT_EQ(disposed, 1);
}

TEST(WindowBlocTest, ReviewDraftsFailWhenTheSaveFails) {
  FakeWorkspace workspace;
  Calls calls;
  VXBlocPtr<WindowBloc> bloc(new WindowBloc(workspace, repoContext(), optionsFor(calls)));
  testing::waitFor(bloc->saveReviewDrafts());
  calls.flushAnswer = false;
  try {
    testing::waitFor(bloc->saveReviewDrafts());
    FAIL() << "saved";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Could not save review drafts. Retry before submitting."));
  }
  EXPECT_EQ(calls.changed, 2);
}

}  // namespace
}  // namespace vexa
