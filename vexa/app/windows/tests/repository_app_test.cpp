#include <gtest/gtest.h>

#include <QCoroTask>

#include "vexa/app/windows/agent_terminals.h"
#include "vexa/app/windows/repository_app.h"
#include "vexa/app/windows/terminal_panel_bloc.h"
#include "vexa/app/windows/window_bloc.h"

namespace vexa {
namespace {

class NoProjects : public WindowWorkspace {
 public:
  WindowRepositoryModel* openModel(const QString&) const override { return nullptr; }
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>&) const override { return std::nullopt; }
  ChangesView changesView() const override { return {}; }
};

class RepositoryAppTest : public ::testing::Test {
 protected:
  std::unique_ptr<RepositoryApp> app(const WindowContext& context, RepositoryActions actions,
                                     std::optional<MarkdownWindowRequest> markdown = std::nullopt) {
    WindowBlocOptions options;
    options.changed = [] {};
    options.flush = []() -> QCoro::Task<bool> { co_return true; };
    options.operationChanged = [] {};
    pages.emplace_back(new WindowBloc(workspace, context, options));
    return std::make_unique<RepositoryApp>(*pages.back(), std::move(actions), 7, panel, std::move(markdown));
  }

  NoProjects workspace;
  AgentTerminals terminals;
  TerminalPanelBloc panel{terminals, [](const QString& folder) { return folder; }, [] {}};
  std::vector<VXBlocPtr<WindowBloc>> pages;
};

TEST_F(RepositoryAppTest, ShowsTheRepositoryAndTheNoticesInTheirOrder) {
  RepositoryActions actions;
  actions.notice = QStringLiteral("Could not read preferences.");
  actions.saveProblem = QStringLiteral("Could not save windows and drafts.");
  auto shown = app(WindowContext{.workspaceId = "default", .path = QStringLiteral("/somewhere/my-repo")}, actions);
  EXPECT_EQ(shown->shownName(), "my-repo");
  EXPECT_EQ(shown->shownNotice(), "Could not read preferences.\nCould not save windows and drafts.");
  EXPECT_EQ(shown->viewId(), 7u);
  EXPECT_EQ(&shown->bloc(), pages.back().get());
}

TEST_F(RepositoryAppTest, HomeAndViewerWindowsShowTheirWorkspaceOrFile) {
  auto home = app(WindowContext{.workspaceId = "default"}, {});
  EXPECT_EQ(home->shownName(), "default");
  EXPECT_TRUE(home->shownNotice().isEmpty());

  auto viewer = app(WindowContext{.workspaceId = "default"}, {},
                    MarkdownWindowRequest{QStringLiteral("C:\\docs\\notes.md"), QStringLiteral("# Notes")});
  EXPECT_EQ(viewer->shownName(), "notes.md");
}

}  // namespace
}  // namespace vexa
