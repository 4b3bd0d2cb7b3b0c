#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCoroTask>

#include "testing/test_support.h"
#include "vexa/app/windows/agent_terminals.h"
#include "vexa/app/windows/native_window_port.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/windows/window_session.h"
#include "vexa/app/windows/window_workspace.h"

namespace vexa {
namespace {

class Projects : public WindowWorkspace {
 public:
  WindowRepositoryModel* openModel(const QString&) const override { return nullptr; }
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>& path) const override {
    if (!path) return std::nullopt;
    for (const ProjectProfile& project : projects) {
      if (project.path == *path) return project;
    }
    return std::nullopt;
  }
  ChangesView changesView() const override { return {}; }
  QList<ProjectProfile> projects;
};

class Controller : public PipelineController {
 public:
  void dispose() override {}
};

WindowContext at(const QString& workspace, std::optional<QString> path = std::nullopt) {
  return WindowContext{workspace, std::move(path), std::nullopt};
}

class WindowSessionTest : public ::testing::Test {
 protected:
  WindowSessionTest() {
    // "/r2" is a second folder of the project at "/r".
    projects.projects = {ProjectProfile{"p1", "r", "/r", "/r/.git"}, ProjectProfile{"p1", "r", "/r2", "/r/.git"},
                         ProjectProfile{"p2", "s", "/s", "/s/.git"}};
  }

  VXBlocPtr<WindowBloc> pageFor(const WindowContext& context) {
    WindowBlocOptions options;
    options.changed = [] {};
    options.flush = []() -> QCoro::Task<bool> { co_return true; };
    options.operationChanged = [] {};
    return VXBlocPtr<WindowBloc>(new WindowBloc(projects, context, options));
  }

  std::unique_ptr<WindowSession> session(const WindowContext& context,
                                         std::optional<MarkdownWindowRequest> markdown = std::nullopt) {
    auto window = std::make_unique<WindowSession>(
        context, pageFor(context),
        std::make_unique<NativeWindowPort>(context, [this] { ++closeCalls; }), "w1",
        [this] { ++changes; }, [](const QString& folder) { return folder; }, terminals,
        std::move(markdown));
    vexa::testing::waitFor(
        window->terminalPanel().restore({Json::object({{"cwd", "/r"}})}, 321));
    return window;
  }

  Projects projects;
  AgentTerminals terminals;
  int changes = 0;
  int closeCalls = 0;
};

TEST_F(WindowSessionTest, TrailMovesAndSnapshot) {
  auto window = session(at("default"));
  EXPECT_FALSE(window->canBack());
  EXPECT_FALSE(window->canForward());

  const WindowContext repo = at("default", "/r");
  window->addPage(repo, pageFor(repo));
  window->trail().contexts.append(repo);
  window->show(repo);
  window->setPosition(1);
  EXPECT_TRUE(window->canBack());
  EXPECT_FALSE(window->canForward());
  window->setPosition(0);
  EXPECT_TRUE(window->canForward());
  window->setPosition(1);
  window->bloc().setCommitDraft("fix the thing");

  const SavedWindow saved = window->snapshot(true);
  EXPECT_EQ(saved.id, "w1");
  EXPECT_EQ(saved.current, repo);
  ASSERT_EQ(saved.pages.size(), 2);
  EXPECT_TRUE(saved.closed);
  ASSERT_EQ(saved.trails.size(), 1);
  EXPECT_EQ(saved.trails[0].first, "default");
  EXPECT_EQ(saved.trails[0].second.contexts, QList<WindowContext>({at("default"), repo}));
  EXPECT_EQ(saved.trails[0].second.position, 1);
  EXPECT_EQ(saved.terminals.size(), 1);
  EXPECT_EQ(saved.terminalHeight, 321);
  EXPECT_FALSE(window->snapshot(false).closed);

  // Another workspace gets its own trail.
  const WindowContext elsewhere = at("other");
  window->addPage(elsewhere, pageFor(elsewhere));
  window->show(elsewhere);
  EXPECT_EQ(window->trail().contexts, QList<WindowContext>({elsewhere}));
  EXPECT_EQ(window->snapshot(false).trails.size(), 2);
}

TEST_F(WindowSessionTest, ShowingAPageOfTheSameProjectMovesTheCiStateAndKeepsTheChatWidth) {
  const WindowContext repo = at("default", "/r");
  auto window = session(repo);
  window->bloc().pipelines([] { return std::make_unique<Controller>(); });
  window->bloc().panes.chatListWidth = 333;

  const WindowContext other = at("default", "/s");
  window->addPage(other, pageFor(other));
  window->show(other);
  EXPECT_TRUE(window->page(repo)->hasPipelines()) << "another project leaves each page its own";
  EXPECT_FALSE(window->bloc().hasPipelines());
  EXPECT_EQ(window->bloc().panes.chatListWidth, 333);

  window->show(repo);
  window->removePage(other);
  ASSERT_EQ(window->pages.size(), 1u);
  EXPECT_EQ(window->pages.front().first, repo);
  const WindowContext sibling = at("default", "/r2");
  window->addPage(sibling, pageFor(sibling));
  window->show(sibling);
  EXPECT_TRUE(window->bloc().hasPipelines()) << "the same project takes the CI state along";
  EXPECT_FALSE(window->page(repo)->hasPipelines());
}

TEST_F(WindowSessionTest, Titles) {
  auto window = session(at("default", "/r"));
  EXPECT_EQ(windowTitle(*window, QString("Home")), "Home · " + at("default", "/r").label());
  EXPECT_EQ(windowTitle(*window, std::nullopt), "Removed workspace · " + at("default", "/r").label());

  auto viewer = session(at("default"), MarkdownWindowRequest{R"(C:\work\notes\README.md)", "# hi"});
  EXPECT_EQ(windowTitle(*viewer, QString("Home")), "README.md · vexa");
}

TEST_F(WindowSessionTest, TheNativeWindowHandsCloseRequestsAndItsEndToTheOwner) {
  auto window = session(at("default"));
  NativeWindowPort& native = window->native();
  ASSERT_FALSE(native.destroyed());
  EXPECT_EQ(native.window()->windowTitle(), at("default").label());
  EXPECT_EQ(native.window()->viewId(), native.viewId());

  // A close request reaches the owner at once and leaves the window open.
  QCloseEvent request;
  QCoreApplication::sendEvent(native.window(), &request);
  EXPECT_EQ(closeCalls, 1);
  EXPECT_FALSE(native.destroyed());

  struct Store : WindowGeometryStore {
    void saveGeometry(quint64 viewId, const QString& key, const QString& windowId) override {
      saved << QString("%1 %2 %3").arg(viewId).arg(key, windowId);
    }
    QStringList saved;
  } store;
  native.saveGeometryForWindow(store);
  EXPECT_TRUE(store.saved.isEmpty()) << "a window without an id is not saved";
  native.windowId = "w1";
  native.saveGeometryForWindow(store);
  EXPECT_EQ(store.saved, QStringList({QString("%1 default|launcher w1").arg(native.viewId())}));

  // The end of the window reaches the owner after the event that ended it.
  native.destroy();
  EXPECT_TRUE(native.destroyed());
  EXPECT_EQ(closeCalls, 1);
  EXPECT_TRUE(vexa::testing::waitUntil([&] { return closeCalls == 2; }));
  native.setTitle("ignored");
  native.saveGeometryForWindow(store);
  EXPECT_EQ(store.saved.size(), 1);
}

}  // namespace
}  // namespace vexa
