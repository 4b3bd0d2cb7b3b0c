#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QCoreApplication>

#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/tests/git_workspace_test_support.h"
#include "vexa/features/repository/bloc/repository_page_actions.h"
#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa/app/windows/repository_page_factory.h"
#include "vexa/features/repository/presentation/change_list.h"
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
  RepositoryPage& open(const QString& path, QSize size = {1600, 1000}) {
    GitWorkspace& workspace = loaded();
    waitFor(workspace.open(path, workspace.fallbackWorkspaceId()));
    WindowBlocOptions options;
    options.changed = [this] { ++saves; };
    options.flush = []() -> QCoro::Task<bool> { co_return true; };
    options.operationChanged = [] {};
    bloc.reset(new WindowBloc(windows, WindowContext{workspace.fallbackWorkspaceId(), path, {}}, options));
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

  void TearDown() override {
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
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

QString galleryFolder() {
  QDir dir(QCoreApplication::applicationDirPath());
  dir.cdUp();
  dir.mkpath(QStringLiteral("gallery"));
  return dir.filePath(QStringLiteral("gallery"));
}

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
      QCoreApplication::processEvents();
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
