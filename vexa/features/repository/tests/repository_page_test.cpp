#include <gtest/gtest.h>

#include "testing/test_support.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoreApplication>

#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/tests/git_workspace_test_support.h"
#include "vexa/features/repository/bloc/repository_page_actions.h"
#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa/app/windows/repository_page_factory.h"
#include "vexa/features/repository/presentation/change_list.h"
#include "vexa/features/repository/presentation/change_toolbar.h"
#include "vexa/features/repository/presentation/git_output_dialog.h"
#include "vexa/app/windows/agent_terminals.h"
#include "vexa/app/windows/repository_app.h"
#include "vexa/core/git/git_failure.h"
#include <QApplication>
#include "vexa/app/windows/terminal_panel_bloc.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/text_size_scope.h"
#include "vexa_ui/src/widgets/activity_indicators.h"
#include <QLineEdit>
#include <QStackedLayout>
#include "vexa/features/repository/presentation/recovery_area.h"
#include "vexa/features/repository/presentation/repository_page.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/theme_data.h"

namespace vexa {
namespace {

using vexa::testing::waitFor;
using vexa::testing::waitUntil;
using vexa::testing::writeFile;

class NoProjects : public WindowWorkspace {
 public:
  WindowRepositoryModel* openModel(const QString&) const override { return nullptr; }
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>&) const override { return std::nullopt; }
  ChangesView changesView() const override { return {}; }
};

class RepositoryPageTest : public vexa::testing::WorkspaceFixture {
 protected:
  // A page on a real repository, shown at the size.
  RepositoryPage& open(const QString& path, QSize size = {1600, 1000},
                       const std::function<void(WindowBloc&)>& before = {}) {
    GitWorkspace& workspace = loaded();
    waitFor(workspace.open(path, workspace.fallbackWorkspaceId()));
    WindowBlocOptions options;
    options.changed = [this] { ++saves; };
    options.flush = []() -> QCoro::Task<bool> { co_return true; };
    options.operationChanged = [] {};
    bloc.reset(new WindowBloc(windows, WindowContext{workspace.fallbackWorkspaceId(), path, {}}, options));
    if (before) before(*bloc);
    RepositoryActions actions;
    actions.workspace = &workspace;
    page = std::make_unique<RepositoryPage>(*bloc, actions, workspace);
    page->resize(size);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return !page->branchText().isEmpty(); }));
    return *page;
  }

  // The file rows the list shows, as "scope path".
  QStringList fileRows() const {
    QStringList out;
    for (const ChangeRow& row : page->listModel().rows()) {
      if (auto* file = std::get_if<ChangeFileRow>(&row)) out << toStored(file->change.scope) + ' ' + file->change.path;
    }
    return out;
  }

  GitChange rowChange(const QString& scope, const QString& path) const {
    for (const ChangeRow& row : page->listModel().rows()) {
      if (auto* file = std::get_if<ChangeFileRow>(&row);
          file && file->change.path == path && toStored(file->change.scope) == scope) {
        return file->change;
      }
    }
    ADD_FAILURE() << "no row " << scope.toStdString() << " " << path.toStdString();
    return {};
  }

  // Reads in flight end before the services they would resume into go.
  void settle() {
    if (page && page->state().model()) {
      RepositoryModel* model = page->state().model();
      waitUntil([model] { return !model->busy(); });
      // Completes once the read in flight, if any, and the one it folds into have finished.
      waitFor(model->refresh());
    }
  }

  void TearDown() override {
    settle();
    page.reset();
    bloc.reset();
    WorkspaceFixture::TearDown();
  }

  NoProjects windows;
  VXBlocPtr<WindowBloc> bloc;
  std::unique_ptr<RepositoryPage> page;
  int saves = 0;
};

TEST_F(RepositoryPageTest, HeaderNamesTheBranchAndListsStagedAndUnstagedChanges) {
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  writeFile(repo + "/new.txt", "new\n");
  writeFile(repo + "/added.txt", "added\n");
  vexa::testing::git(repo, {"add", "added.txt"});

  RepositoryPage& shown = open(repo);

  EXPECT_EQ(shown.branchText(), "main");
  auto* header = shown.findChild<QWidget*>("repository-header");
  ASSERT_NE(header, nullptr);
  bool named = false;
  for (QLabel* label : header->findChildren<QLabel*>()) named = named || label->text() == "main";
  EXPECT_TRUE(named);
  EXPECT_TRUE(waitUntil([&] { return shown.summaryText() == "3 changed files"; })) << shown.summaryText().toStdString();
  EXPECT_EQ(fileRows(), QStringList({"staged added.txt", "untracked new.txt", "unstaged README.md"}));
  // Every row reads out its path, kind and scope.
  EXPECT_EQ(shown.listModel().data(shown.listModel().index(1), Qt::AccessibleTextRole).toString(),
            "added.txt, Added, Staged");
}

TEST_F(RepositoryPageTest, StagingUnstagingAndIgnoringChangeTheRepository) {
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  writeFile(repo + "/build.log", "noise\n");
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 2; }));

  const ChangeMenuTarget readme = ChangeMenuTarget::file(rowChange("unstaged", "README.md"));
  EXPECT_TRUE(shown.menuTexts(readme).contains("Stage file"));
  shown.chooseMenu(readme, "Stage file");
  EXPECT_TRUE(waitUntil([&] { return vexa::testing::git(repo, {"diff", "--cached", "--name-only"}) == "README.md"; }));
  EXPECT_TRUE(waitUntil([&] { return fileRows().contains("staged README.md"); }));

  shown.chooseMenu(ChangeMenuTarget::file(rowChange("staged", "README.md")), "Unstage file");
  EXPECT_TRUE(waitUntil([&] { return vexa::testing::git(repo, {"diff", "--cached", "--name-only"}).isEmpty(); }));
  EXPECT_TRUE(waitUntil([&] { return fileRows().contains("unstaged README.md"); }));

  shown.chooseMenu(ChangeMenuTarget::file(rowChange("untracked", "build.log")), "Add to .gitignore");
  EXPECT_TRUE(waitUntil([&] { return !fileRows().contains("untracked build.log"); }));
  QFile ignore(repo + "/.gitignore");
  ASSERT_TRUE(ignore.open(QIODevice::ReadOnly));
  EXPECT_EQ(ignore.readAll(), "/build.log\n");
  // Already ignored: nothing written, the page says so.
  ASSERT_TRUE(waitUntil([&] { return !shown.state().working(); }));
  waitFor(shown.actions().ignore("build.log", false));
  EXPECT_EQ(shown.state().message(), ".gitignore already ignores build.log.");
}

TEST_F(RepositoryPageTest, StagingTheSelectedChangeSelectsTheNextOne) {
  const QString repo = repository("project");
  writeFile(repo + "/a.txt", "a\n");
  writeFile(repo + "/b.txt", "b\n");
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 2; }));
  const GitChange a = rowChange("untracked", "a.txt");
  bloc->add(std::make_unique<UpdateUi>(WindowUiChanges{.selected = a}));
  ASSERT_TRUE(waitUntil([&] { return bloc->state().data().selected == a; }))
      << (bloc->state().data().selected ? bloc->state().data().selected->id().toStdString() : "none") << " "
      << a.id().toStdString();

  shown.chooseMenu(ChangeMenuTarget::file(a), "Stage file");
  EXPECT_TRUE(waitUntil([&] { return bloc->state().data().selected && bloc->state().data().selected->path == "b.txt"; }));
  EXPECT_TRUE(waitUntil([&] { return vexa::testing::git(repo, {"diff", "--cached", "--name-only"}) == "a.txt"; }));
}

TEST_F(RepositoryPageTest, ARepositoryWithoutCommitsAndOneWithOnlyIgnoredChanges) {
  const QString bare = root + "/fresh";
  QDir().mkpath(bare);
  vexa::testing::runOrFail("git", {"init", "-q", "-b", "main", bare});
  writeFile(bare + "/first.txt", "1\n");
  RepositoryPage& shown = open(QDir(bare).canonicalPath());
  EXPECT_EQ(shown.branchText(), "main");
  ASSERT_TRUE(waitUntil([&] { return fileRows() == QStringList({"untracked first.txt"}); }));
  // Staging and unstaging work before the first commit.
  shown.chooseMenu(ChangeMenuTarget::file(rowChange("untracked", "first.txt")), "Stage file");
  ASSERT_TRUE(waitUntil([&] { return fileRows() == QStringList({"staged first.txt"}); }));
  shown.chooseMenu(ChangeMenuTarget::file(rowChange("staged", "first.txt")), "Unstage file");
  EXPECT_TRUE(waitUntil([&] { return fileRows() == QStringList({"untracked first.txt"}); }));
  EXPECT_TRUE(waitUntil([&] { return vexa::testing::git(bare, {"status", "--porcelain"}) == "?? first.txt"; }));
}

TEST_F(RepositoryPageTest, OnlyIgnoredChangesLeaveAnEmptyList) {
  const QString repo = repository("project");
  writeFile(repo + "/.gitignore", "*.log\n");
  vexa::testing::git(repo, {"add", ".gitignore"});
  vexa::testing::git(repo, {"commit", "-q", "-m", "ignore logs"});
  writeFile(repo + "/x.log", "x\n");
  RepositoryPage& shown = open(repo);
  EXPECT_TRUE(waitUntil([&] { return shown.summaryText() == "0 changed files"; }));
  EXPECT_TRUE(fileRows().isEmpty());
  // The list still has its empty-state item.
  EXPECT_EQ(shown.listModel().rowCount(), 1);
}

TEST_F(RepositoryPageTest, MenusDisableRepositoryChangesWhileTheyWork) {
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 1; }));
  OneShot<> release;
  RepositoryPageActions::Work hold = [release](GitRunContext) -> QCoro::Task<void> { co_await release; };
  QCoro::Task<void> running = shown.actions().run("Hold", hold);
  EXPECT_TRUE(shown.state().working());
  EXPECT_EQ(shown.menuTexts(ChangeMenuTarget::file(rowChange("unstaged", "README.md"))).mid(2, 1),
            QStringList({"-Stage file"}));
  release.complete();
  waitFor(std::move(running));
  EXPECT_FALSE(shown.state().working());
  EXPECT_EQ(shown.state().operation().outcome, "Finished.");
}

TEST_F(RepositoryPageTest, PanesKeepTheirStoredWidthWhenTheWindowShrinks) {
  const QString repo = repository("project");
  RepositoryPage& shown = open(repo, {1600, 1000});
  EXPECT_TRUE(shown.sidebarShown());
  bloc->panes.fileWidth = 700;
  shown.resize(1600, 1000);
  shown.resize(1200, 800);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown.sidebarShown() && shown.width() < 1200);
  EXPECT_DOUBLE_EQ(shown.layout().fileWidth, 582) << shown.width() << " min " << shown.minimumWidth();
  EXPECT_DOUBLE_EQ(bloc->panes.fileWidth, 700);
  shown.resize(1199, 800);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown.sidebarShown());
}

TEST_F(RepositoryPageTest, MissingGitShowsTheNoticeUntilItRunsAgain) {
  const QString repo = repository("project");
  RepositoryPage& shown = open(repo);
  {
    vexa::testing::ScopedEnv path{"PATH", root + "/no-git-here"};
    EXPECT_FALSE(waitFor(git->checkInstalled()));
    EXPECT_TRUE(waitUntil([&] { return shown.gitMissingNotice() != nullptr; }));
    EXPECT_NE(shown.gitMissingNotice()->findChild<QPushButton*>("git-missing-check"), nullptr);
    EXPECT_FALSE(waitFor(shown.actions().checkGitAgain()));
    EXPECT_NE(shown.gitMissingNotice(), nullptr);
  }
  auto* check = shown.gitMissingNotice()->findChild<QPushButton*>("git-missing-check");
  ASSERT_NE(check, nullptr);
  check->click();
  EXPECT_TRUE(waitUntil([&] { return shown.gitMissingNotice() == nullptr; }));
}

TEST_F(RepositoryPageTest, TheRecoveryAreaKeepsTheDraftEditable) {
  GitWorkspace& workspace = loaded();
  WindowBlocOptions options;
  options.changed = [this] { ++saves; };
  options.flush = []() -> QCoro::Task<bool> { co_return true; };
  options.operationChanged = [] {};
  bloc.reset(new WindowBloc(windows, WindowContext{workspace.fallbackWorkspaceId(), root + "/moved", {}}, options));
  bloc->setCommitDraft("Fix the parser");
  bloc->unavailableReason = "The repository could not be reopened.";
  installRepositoryPage();
  RepositoryActions actions;
  actions.workspace = &workspace;
  int retries = 0;
  actions.retryRestoration = [&retries]() -> QCoro::Task<void> {
    ++retries;
    co_return;
  };
  std::unique_ptr<QWidget> area(repositoryPageMaker()(RepositoryPageRequest{*bloc, actions, nullptr}));
  auto* recovery = qobject_cast<RecoveryArea*>(area.get());
  ASSERT_NE(recovery, nullptr);
  EXPECT_EQ(recovery->notice(), "The repository could not be reopened.");
  EXPECT_EQ(recovery->draft().toPlainText(), "Fix the parser");
  const int before = saves;
  recovery->draft().setPlainText("Fix the parser and the lexer");
  EXPECT_EQ(bloc->commitDraft(), "Fix the parser and the lexer");
  EXPECT_GT(saves, before);
  for (QPushButton* button : recovery->findChildren<QPushButton*>()) {
    if (button->text() == "Retry original repository") button->click();
  }
  EXPECT_EQ(retries, 1);
  // The window's folder was never a project: nothing to locate.
  EXPECT_EQ(recovery->findChild<QPushButton*>("locate-moved-folder"), nullptr);
}

TEST_F(RepositoryPageTest, LocatingAMovedProjectFolderMovesTheProjectAndOpensItHere) {
  const QString repo = repository("project");
  GitWorkspace& workspace = loaded();
  waitFor(workspace.open(repo, workspace.fallbackWorkspaceId()));
  const std::optional<ProjectProfile> project = workspace.projectForPath(repo);
  ASSERT_TRUE(project);
  const QString moved = root + "/project-moved";
  ASSERT_TRUE(QDir().rename(repo, moved));
  WindowBlocOptions options;
  options.changed = [] {};
  options.flush = []() -> QCoro::Task<bool> { co_return true; };
  options.operationChanged = [] {};
  bloc.reset(new WindowBloc(windows, WindowContext{workspace.fallbackWorkspaceId(), repo, {}}, options));
  bloc->unavailableReason = "The repository could not be reopened.";
  installRepositoryPage();
  RepositoryActions actions;
  actions.workspace = &workspace;
  std::optional<QString> pick;
  actions.pickRepositoryFolder = [&pick]() -> QCoro::Task<std::optional<QString>> { co_return pick; };
  QStringList opened;
  actions.openRepositoryHere = [&opened](QString path) -> QCoro::Task<void> {
    opened << path;
    co_return;
  };
  std::unique_ptr<QWidget> area(repositoryPageMaker()(RepositoryPageRequest{*bloc, actions, nullptr}));
  auto* recovery = qobject_cast<RecoveryArea*>(area.get());
  ASSERT_NE(recovery, nullptr);
  auto* locate = recovery->findChild<QPushButton*>("locate-moved-folder");
  ASSERT_NE(locate, nullptr);
  EXPECT_EQ(locate->text(), "Locate moved folder…");

  // Cancelled: nothing moves.
  locate->click();
  EXPECT_TRUE(waitUntil([&] { return locate->isEnabled(); }));
  EXPECT_TRUE(opened.isEmpty());

  // A folder that is no repository: the reason gives way to the failure.
  pick = root;
  locate->click();
  EXPECT_TRUE(waitUntil([&] { return locate->isEnabled() && recovery->notice() != "The repository could not be reopened."; }));
  EXPECT_TRUE(opened.isEmpty());

  pick = moved;
  locate->click();
  EXPECT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
  EXPECT_EQ(opened, QStringList{moved});
  const std::optional<ProjectProfile> after = workspace.projectForPath(moved);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->id, project->id);
}

// The frame at the widths where it changes: the rail and the inline sidebar from 1200, a drawer
// below; side-by-side panes from 780 × 540.
TEST_F(RepositoryPageTest, TheFrameFollowsTheWindowWidthsWhereItChanges) {
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  RepositoryPage& shown = open(repo, {1600, 1000});
  ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 1; }));
  bloc->add(std::make_unique<UpdateUi>(WindowUiChanges{.selected = rowChange("unstaged", "README.md")}));
  struct Case {
    QSize size;
    bool wide;
    bool roomy;
  };
  for (const Case& c : {Case{{1199, 800}, false, true}, Case{{1200, 800}, true, true}, Case{{779, 600}, false, false},
                        Case{{780, 600}, false, true}, Case{{900, 539}, false, false}, Case{{900, 540}, false, true}}) {
    SCOPED_TRACE(QStringLiteral("%1 × %2").arg(c.size.width()).arg(c.size.height()).toStdString());
    shown.resize(c.size);
    ASSERT_TRUE(waitUntil([&] { return shown.layout().wide == c.wide && shown.layout().roomy == c.roomy; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.rail() != nullptr, c.wide);
    EXPECT_EQ(shown.sidebarShown(), c.wide);
    // A narrow page gives way to the diff and offers the way back to the files.
    EXPECT_EQ(shown.findChild<QPushButton*>("back-to-files") != nullptr, !c.roomy);
    // The sidebar button: focus in a wide window, the drawer in a narrow one.
    shown.openDrawer();
    EXPECT_TRUE(shown.drawerOpen());
    shown.resize(1600, 1000);
    EXPECT_TRUE(waitUntil([&] { return !shown.drawerOpen(); }));
  }
}

TEST_F(RepositoryPageTest, TheChangesTabCountsListedChangesAndMarksConflicts) {
  auto change = [](const QString& path, ChangeScope scope, bool vxignored = false) {
    GitChange c;
    c.path = path;
    c.scope = scope;
    c.status = scope == ChangeScope::conflict ? "UU" : "M";
    c.vxignored = vxignored;
    return c;
  };
  struct Case {
    const char* name;
    QList<GitChange> changes;
    bool showVxignored;
    ChangesTab tab;
  };
  const QList<Case> cases{
      {"three vx-ignored", {change("a", ChangeScope::unstaged, true), change("b", ChangeScope::unstaged, true),
                            change("c", ChangeScope::untracked, true)}, false, {false, 0, "0 changed files"}},
      {"vx-ignored shown", {change("a", ChangeScope::unstaged, true)}, true, {false, 1, "1 changed file"}},
      {"two staged", {change("a", ChangeScope::staged), change("b", ChangeScope::staged)}, false,
       {false, 2, "2 changed files · 2 staged"}},
      {"one conflict", {change("a", ChangeScope::conflict), change("b", ChangeScope::staged), change("c", ChangeScope::unstaged)},
       false, {true, 3, "3 changed files · 1 staged · 1 conflict"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangesTab::of(c.changes, c.showVxignored), c.tab) << ChangesTab::of(c.changes, c.showVxignored).summary.toStdString();
  }

  // On the page: the tab's badge and its tooltip follow the repository.
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  writeFile(repo + "/added.txt", "added\n");
  vexa::testing::git(repo, {"add", "added.txt"});
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return shown.changesTab().count == 2; }));
  EXPECT_EQ(shown.changesTab().summary, "2 changed files · 1 staged");
  ASSERT_TRUE(waitUntil([&] { return shown.sectionTab(WorkbenchSection::changes) != nullptr; }));
  EXPECT_EQ(shown.sectionTab(WorkbenchSection::changes)->toolTip(), "2 changed files · 1 staged");
  EXPECT_EQ(shown.sectionTab(WorkbenchSection::changes)->accessibleName(), "Changes, 2 changed files · 1 staged");
  // History is not there yet: choosing it says so and leaves the Changes section.
  shown.sectionTab(WorkbenchSection::history)->click();
  EXPECT_EQ(shown.state().message(), "The History section is not there yet in this build.");
  EXPECT_FALSE(bloc->state().data().history);
}

TEST_F(RepositoryPageTest, TheWorkingEdgeFollowsTheOperationAndItsProgress) {
  const QString repo = repository("project");
  RepositoryPage& shown = open(repo);
  EXPECT_FALSE(shown.workingEdge().isActive());
  OneShot<> release;
  auto seen = std::make_shared<GitRunContext>();
  RepositoryPageActions::Work hold = [release, seen](GitRunContext context) -> QCoro::Task<void> {
    *seen = context;
    co_await release;
  };
  QCoro::Task<void> running = shown.actions().run("Fetch", hold, true);
  ASSERT_TRUE(waitUntil([&] { return shown.workingEdge().isActive(); }));
  // No progress yet: an indeterminate edge.
  EXPECT_FALSE(shown.workingEdge().bar()->value().has_value());
  ASSERT_TRUE(seen->progress);
  seen->progress(*GitProgress::parse("Receiving objects:  45% (9/20)"));
  EXPECT_TRUE(waitUntil([&] { return shown.workingEdge().bar()->value() == 0.45; }));
  EXPECT_EQ(shown.state().operation().phase(), "Receiving objects");
  // A stoppable operation offers Stop in the Git output dialog until it is pressed.
  GitOutputDialog dialog(shown.state());
  auto* stop = dialog.findChild<QPushButton*>("git-output-stop");
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->isHidden());
  stop->click();
  EXPECT_TRUE(waitUntil([&] { return stop->isHidden(); }));
  release.complete();
  waitFor(std::move(running));
  EXPECT_TRUE(waitUntil([&] { return !shown.workingEdge().isActive(); }));
  EXPECT_EQ(shown.state().operation().output.first(), "Fetch…");
  EXPECT_EQ(shown.state().operation().output.last(), "Finished.");
  EXPECT_EQ(dialog.statusText(), "Finished.");
  // The model busy with work this page did not start shows the edge too.
  OneShot<> busy;
  std::function<QCoro::Task<void>()> work = [busy]() -> QCoro::Task<void> { co_await busy; };
  QCoro::Task<void> operating = shown.state().model()->operate(work);
  EXPECT_TRUE(waitUntil([&] { return shown.workingEdge().isActive(); }));
  busy.complete();
  waitFor(std::move(operating));
  EXPECT_TRUE(waitUntil([&] { return !shown.workingEdge().isActive(); }));
}

TEST_F(RepositoryPageTest, TheGitOutputDialogOfAWindowWhereNothingRan) {
  const QString repo = repository("project");
  RepositoryPage& shown = open(repo);
  GitOutputDialog dialog(shown.state());
  EXPECT_EQ(dialog.windowTitle(), "Git output");
  EXPECT_EQ(dialog.statusText(), "No Git operation ran in this window yet.");
  EXPECT_EQ(dialog.outputText(), "Git has written nothing yet.");
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == "Copy") {
      EXPECT_FALSE(button->isEnabled());
    }
    if (button->text() == "Stop") {
      EXPECT_TRUE(button->isHidden());
    }
  }
}

TEST_F(RepositoryPageTest, TheStatusMenuAndTheChangeQueueMenu) {
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  writeFile(repo + "/a.txt", "a\n");
  writeFile(repo + "/b.txt", "b\n");
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 3; }));
  auto labels = [](const std::vector<AppMenuEntry<QString>>& entries) {
    QStringList out;
    for (const auto& entry : entries) {
      if (auto* item = std::get_if<AppMenuItem<QString>>(&entry)) {
        out << (item->checked.value_or(false) ? "*" : "") + item->label + (item->detail ? " " + *item->detail : "");
      }
    }
    return out;
  };
  EXPECT_EQ(labels(shown.statusMenu().entries()), QStringList({"Modified 1", "Untracked 2", "Clear all filters"}));
  shown.chooseStatus("kind:untracked");
  EXPECT_TRUE(waitUntil([&] { return fileRows() == QStringList({"untracked a.txt", "untracked b.txt"}); }));
  EXPECT_EQ(shown.statusMenu().tooltip(), "Filter by status (1 selected)");
  // The kind counts leave the kind choice out.
  EXPECT_EQ(labels(shown.statusMenu().entries()), QStringList({"Modified 1", "*Untracked 2", "Clear all filters"}));
  shown.chooseStatus("clear-file-filters");
  EXPECT_TRUE(waitUntil([&] { return fileRows().size() == 3; }));

  // The queue: its entries' titles and states, and the counts on its button.
  ChangeQueueEntry stage{1, ChangeQueueAction::stage, {rowChange("untracked", "a.txt")}, ChangeQueueStatus::waiting, 0, {}};
  ChangeQueueEntry failed{2, ChangeQueueAction::unstage, {rowChange("untracked", "a.txt"), rowChange("untracked", "b.txt")},
                          ChangeQueueStatus::failed, 1, QStringLiteral("index.lock exists")};
  ChangeQueueEntry running{3, ChangeQueueAction::stage, {rowChange("unstaged", "README.md")}, ChangeQueueStatus::running, 2, {}};
  const ChangeQueueMenu queue{{stage, failed, running}};
  EXPECT_EQ(queue.text(), "Change queue · 2 to run · 1 failed");
  EXPECT_EQ(ChangeQueueMenu::title(failed), "Unstage 2 files");
  EXPECT_EQ(ChangeQueueMenu::label(stage), "Stage a.txt");
  EXPECT_EQ(ChangeQueueMenu::statusLabel(running), "Attempt 2");
  EXPECT_EQ(ChangeQueueMenu{}.text(), "Change queue");
  // Staging through the list shows in the real index; the queue then lists it as done.
  shown.chooseMenu(ChangeMenuTarget::file(rowChange("untracked", "a.txt")), "Stage file");
  EXPECT_TRUE(waitUntil([&] { return vexa::testing::git(repo, {"diff", "--cached", "--name-only"}) == "a.txt"; }));
  ASSERT_NE(shown.queueButton(), nullptr);
  EXPECT_TRUE(waitUntil([&] { return shown.queueButton()->toolTip() == "Change queue"; }));
}

TEST_F(RepositoryPageTest, ARestoredCommitOrRefThatDoesNotResolveIsDropped) {
  const QString repo = repository("project");
  const QString head = vexa::testing::git(repo, {"rev-parse", "HEAD"});
  struct Case {
    const char* name;
    QString oid;
    QString ref;
    bool keepsCommit;
    bool keepsRef;
  };
  const QList<Case> cases{
      {"both resolve", head, "main", true, true},
      {"unknown oid and ref", QString(40, QLatin1Char('a')), "gone", false, false},
      {"an option as ref", head, "--output=" + root + "/escaped", true, false},
      {"abbreviated oid", head.left(12), "HEAD", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GitCommit commit;
    commit.oid = c.oid;
    commit.subject = "restored";
    RepositoryPage& shown = open(repo, {1600, 1000}, [&](WindowBloc& window) {
      window.add(std::make_unique<UpdateUi>(WindowUiChanges{.commit = commit}));
      window.setHistoryRef(c.ref);
    });
    EXPECT_TRUE(waitUntil([&] { return bloc->state().data().commit.has_value() == c.keepsCommit; }));
    EXPECT_TRUE(waitUntil([&] { return bloc->historyRef().has_value() == c.keepsRef; }));
    EXPECT_FALSE(QFile::exists(root + "/escaped"));
    (void)shown;
    settle();
    page.reset();
  }
}

TEST_F(RepositoryPageTest, AnUnfinishedMergeShowsTheOperationBarThatLeadsToTheConflict) {
  const QString repo = repository("project");
  using vexa::testing::git;
  writeFile(repo + "/c.txt", "base\n");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "base"});
  git(repo, {"checkout", "-q", "-b", "other"});
  writeFile(repo + "/c.txt", "theirs\n");
  git(repo, {"commit", "-q", "-am", "theirs"});
  git(repo, {"checkout", "-q", "main"});
  writeFile(repo + "/c.txt", "ours\n");
  git(repo, {"commit", "-q", "-am", "ours"});
  QProcess merge;
  merge.setWorkingDirectory(repo);
  merge.start("git", {"merge", "-q", "other"});
  merge.waitForFinished();
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return shown.operationBar() != nullptr; }));
  auto* text = shown.operationBar()->findChild<QLabel*>("operation-bar-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "Merge in progress · 1 conflict");
  EXPECT_TRUE(shown.changesTab().conflicts);
  for (QPushButton* button : shown.operationBar()->findChildren<QPushButton*>()) {
    if (button->text() == "Resolve conflicts") button->click();
  }
  EXPECT_TRUE(waitUntil([&] { return bloc->state().data().selected && bloc->state().data().selected->path == "c.txt"; }));
  vexa::testing::git(repo, {"merge", "--abort"});
  shown.actions().refresh();
  EXPECT_TRUE(waitUntil([&] { return shown.operationBar() == nullptr; }));
}

// The stop reader that names a stopped operation's resolved files comes with the conflicts' part of
// the window; until then a resolved file shows where git keeps it, staged.
TEST_F(RepositoryPageTest, AStoppedRebaseWhoseConflictIsResolvedNoLongerCountsConflicts) {
  const QString repo = repository("project");
  using vexa::testing::git;
  writeFile(repo + "/c.txt", "base\n");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "base"});
  git(repo, {"checkout", "-q", "-b", "other"});
  writeFile(repo + "/c.txt", "theirs\n");
  git(repo, {"commit", "-q", "-am", "theirs"});
  git(repo, {"checkout", "-q", "main"});
  writeFile(repo + "/c.txt", "ours\n");
  git(repo, {"commit", "-q", "-am", "ours"});
  git(repo, {"checkout", "-q", "other"});
  QProcess rebase;
  rebase.setWorkingDirectory(repo);
  rebase.start("git", {"rebase", "main"});
  rebase.waitForFinished();
  RepositoryPage& shown = open(repo);
  ASSERT_TRUE(waitUntil([&] { return fileRows() == QStringList({"conflict c.txt"}); })) << fileRows().join(", ").toStdString();
  ASSERT_TRUE(waitUntil([&] { return shown.operationBar() != nullptr; }));
  writeFile(repo + "/c.txt", "both\n");
  git(repo, {"add", "c.txt"});
  shown.actions().refresh();
  EXPECT_TRUE(waitUntil([&] { return fileRows() == QStringList({"staged c.txt"}); })) << fileRows().join(", ").toStdString();
  EXPECT_FALSE(shown.changesTab().conflicts);
  auto* text = shown.operationBar()->findChild<QLabel*>("operation-bar-text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "Rebase in progress · conflicts resolved");
}

TEST_F(RepositoryPageTest, AnEmptyListOffersTheHiddenFilesOrClearingTheFilters) {
  const QString repo = repository("project");
  writeFile(repo + "/.vxignore", "*.gen\n");
  vexa::testing::git(repo, {"add", ".vxignore"});
  vexa::testing::git(repo, {"commit", "-q", "-m", "vxignore"});
  for (const char* name : {"a.gen", "b.gen", "c.gen"}) writeFile(repo + "/" + name, "generated\n");
  RepositoryPage& shown = open(repo);
  auto* show = shown.findChild<QPushButton*>("show-vxignored-files");
  auto* clear = shown.findChild<QPushButton*>("clear-filters");
  ASSERT_TRUE(show && clear);
  ASSERT_TRUE(waitUntil([&] { return shown.summaryText() == "No changes · 3 hidden"; })) << shown.summaryText().toStdString();
  EXPECT_EQ(shown.listModel().data(shown.listModel().index(0), Qt::DisplayRole).toString(),
            "Only files .vxignore lists changed (3).");
  EXPECT_EQ(shown.changesTab().count, 0);
  EXPECT_FALSE(show->isHidden());
  EXPECT_TRUE(clear->isHidden());
  show->click();
  ASSERT_TRUE(waitUntil([&] { return fileRows().size() == 3; }));
  EXPECT_EQ(shown.summaryText(), "3 changed files");
  EXPECT_TRUE(show->isHidden());
  // A filter that matches nothing offers to clear it.
  bloc->add(std::make_unique<UpdateUi>(WindowUiChanges{.filter = QStringLiteral("nothing-like-this")}));
  ASSERT_TRUE(waitUntil([&] { return fileRows().isEmpty(); }));
  EXPECT_EQ(shown.listModel().data(shown.listModel().index(0), Qt::DisplayRole).toString(), "No matching files.");
  EXPECT_FALSE(clear->isHidden());
  clear->click();
  EXPECT_TRUE(waitUntil([&] { return fileRows().size() == 3; }));
  EXPECT_TRUE(shown.filterField().text().isEmpty());
}

TEST_F(RepositoryPageTest, OpenInRefusesUntilAHandlerIsInstalled) {
  const QString repo = repository("project");
  RepositoryPage& shown = open(repo);
  auto* header = shown.findChild<QWidget*>("repository-header");
  ASSERT_NE(header, nullptr);
  QPushButton* button = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (button = shown.findChild<QPushButton*>("header-open-in")) != nullptr; }));
  button->click();
  EXPECT_TRUE(waitUntil([&] {
    return shown.state().message() == "Opening the folder in other programs is not there yet in this build.";
  }));
  std::optional<OpenInTarget> asked;
  setOpenInHandler([&asked](QWidget*, OpenInTarget target) -> QCoro::Task<void> {
    asked = target;
    throw GitFailure(QStringLiteral("No program opens folders."));
    co_return;
  });
  waitFor(shown.actions().openIn(nullptr, OpenInTarget{.folder = repo, .branch = QStringLiteral("main")}));
  setOpenInHandler({});
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->folder, repo);
  EXPECT_EQ(shown.state().message(), "No program opens folders.");
}

// The window's root: the page inside the text size scope and the toast layer, with the window's keys.
TEST_F(RepositoryPageTest, TheRootScalesTextAndSendsTheWindowKeysToThePage) {
  const QString repo = repository("project");
  writeFile(repo + "/README.md", "changed\n");
  GitWorkspace& workspace = loaded();
  waitFor(workspace.open(repo, workspace.fallbackWorkspaceId()));
  WindowBlocOptions options;
  options.changed = [] {};
  options.flush = []() -> QCoro::Task<bool> { co_return true; };
  options.operationChanged = [] {};
  bloc.reset(new WindowBloc(windows, WindowContext{workspace.fallbackWorkspaceId(), repo, {}}, options));
  installRepositoryPage();
  RepositoryActions actions;
  actions.workspace = &workspace;
  AgentTerminals agentTerminals;
  TerminalPanelBloc terminals{agentTerminals, [](const QString& folder) { return folder; }, [] {}};
  RepositoryApp app(*bloc, actions, 1, terminals, std::nullopt);
  app.resize(1600, 1000);
  app.show();
  auto* shown = qobject_cast<RepositoryPage*>(app.page());
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !shown->branchText().isEmpty(); }));
  EXPECT_DOUBLE_EQ(shown->textScale(), 1.0);
  // A stored scale of 2.0 doubles the root's 13 pixels; the panes count it as 1.6.
  waitFor(workspace.setTextScale(2.0));
  EXPECT_TRUE(waitUntil([&] { return shown->textScale() == 2.0; })) << shown->textScale();
  EXPECT_TRUE(waitUntil([&] { return shown->layout().graphMax == shown->height() - 52 - 220 * 1.6; }))
      << shown->layout().graphMax << " at height " << shown->height();
  EXPECT_DOUBLE_EQ(ChangeRowDelegate::rowHeight(shown->textScale()), 1.2 * 26 + 12);
  waitFor(workspace.setTextScale(std::nullopt));
  EXPECT_TRUE(waitUntil([&] { return shown->textScale() == 1.0; }));

  // The keys: both modifiers, F5, and Enter on the keypad whatever Num Lock says.
  QStringList keys;
  for (const RepositoryApp::Binding& binding : RepositoryApp::bindings()) {
    keys << binding.keys.toString(QKeySequence::PortableText) + "=" + binding.command;
  }
  for (const char* expected : {"Ctrl+R=refresh", "Meta+R=refresh", "F5=refresh", "Ctrl+Return=commit",
                                  "Ctrl+Enter=commit", "Ctrl+Num+Enter=commit", "Ctrl+W=close", "Ctrl+F=filter"}) {
    EXPECT_TRUE(keys.contains(QString::fromUtf8(expected))) << expected << " in " << keys.join(", ").toStdString();
  }
  app.runCommand("filter");
  EXPECT_TRUE(waitUntil([&] { return shown->filterField().hasFocus() || QApplication::focusWidget() == &shown->filterField(); }));
  app.runCommand("terminal");
  EXPECT_EQ(shown->state().message(), "The terminal is not there yet in this build.");
  EXPECT_EQ(app.stack()->count(), 1);
  RepositoryModel* model = shown->state().model();
  waitUntil([model] { return !model->busy(); });
  waitFor(model->refresh());
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

using vexa::testing::galleryFolder;

// A repository with a conflict, a rename, staged and unstaged files, drawn light and dark, large and small.
TEST_F(RepositoryPageTest, GalleryOfARepositoryWithEveryKindOfChange) {
  const QString repo = repository("gallery");
  using vexa::testing::git;
  writeFile(repo + "/conflict.txt", "base\n");
  writeFile(repo + "/old-name.md", "renamed file\n");
  git(repo, {"add", "."});
  git(repo, {"commit", "-q", "-m", "base"});
  git(repo, {"checkout", "-q", "-b", "other"});
  writeFile(repo + "/conflict.txt", "theirs\n");
  git(repo, {"commit", "-q", "-am", "theirs"});
  git(repo, {"checkout", "-q", "main"});
  writeFile(repo + "/conflict.txt", "ours\n");
  git(repo, {"commit", "-q", "-am", "ours"});
  QProcess merge;
  merge.setWorkingDirectory(repo);
  merge.start("git", {"merge", "-q", "other"});
  merge.waitForFinished();
  QDir().mkpath(repo + "/docs");
  git(repo, {"mv", "old-name.md", "docs/new-name.md"});
  writeFile(repo + "/src/app/main.cpp", "int main() {}\n");
  git(repo, {"add", "src/app/main.cpp"});
  writeFile(repo + "/README.md", "changed\n");
  writeFile(repo + "/notes/todo.txt", "todo\n");

  for (const QSize size : {QSize(1600, 1000), QSize(800, 600)}) {
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark);
      QWidget window;
      setWidgetTheme(&window, buildAppTheme(dark, AppThemeContrast::standard, std::nullopt));
      auto* layout = new QVBoxLayout(&window);
      layout->setContentsMargins(0, 0, 0, 0);
      GitWorkspace& workspace = workspaces.empty() ? loaded() : *workspaces.back();
      waitFor(workspace.open(repo, workspace.fallbackWorkspaceId()));
      WindowBlocOptions options;
      options.changed = [] {};
      options.flush = []() -> QCoro::Task<bool> { co_return true; };
      options.operationChanged = [] {};
      VXBlocPtr<WindowBloc> page(new WindowBloc(windows, WindowContext{workspace.fallbackWorkspaceId(), repo, {}}, options));
      RepositoryActions actions;
      actions.workspace = &workspace;
      auto* shown = new RepositoryPage(*page, actions, workspace, &window);
      layout->addWidget(shown);
      window.resize(size);
      window.show();
      ASSERT_TRUE(waitUntil([&] { return shown->listModel().rows().size() >= 8; }));
      // The header names the branch once it is laid out.
      ASSERT_TRUE(waitUntil([&] {
        auto* header = shown->findChild<QWidget*>("repository-header");
        auto* crumb = header ? header->findChild<QWidget*>("crumb-0") : nullptr;
        return crumb && crumb->isVisible() && crumb->width() > 20 && crumb->mapTo(header, QPoint()).x() > 40;
      }));
      // Widgets shown on a later turn settle before the picture is taken (it is looked at, not timed).
      QEventLoop settle;
      QTimer::singleShot(300, &settle, &QEventLoop::quit);
      settle.exec();
      const QString name = QStringLiteral("/repository-page-%1-%2x%3.png")
                               .arg(dark ? "dark" : "light")
                               .arg(size.width())
                               .arg(size.height());
      EXPECT_TRUE(window.grab().toImage().save(galleryFolder() + name));
      delete shown;
    }
  }
}

}  // namespace
}  // namespace vexa
