#pragma once

#include <QCoroTask>
#include <QFile>
#include <QPointer>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <memory>

#include "testing/test_support.h"
#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/restoration/window_archive_io.h"
#include "vexa/app/windows/agent_terminals.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa::testing {

// A workspace model over real git: workspaces, projects and their links are set by the test.
class FakeCoordinatorWorkspace : public CoordinatorWorkspace {
 public:
  QStringList ids{QStringLiteral("w1"), QStringLiteral("w2")};
  QString current = QStringLiteral("w1");
  QString fallback = QStringLiteral("w1");
  QMap<QString, ProjectProfile> projects;
  QMultiMap<QString, QString> links;  // workspace id -> project id
  QMap<QString, QString> starts;
  QSet<QString> models;
  QSet<QString> active;
  std::optional<QString> startNotice;
  // While set, opening a repository waits for it.
  std::optional<OneShot<>> openGate;
  int refreshed = 0;
  ThemePreference themePreference = ThemePreference::dark;

  ProjectProfile& addProject(const QString& id, const QString& path, const QString& workspace) {
    const GitRepository repository = vexa::testing::waitFor(git_.open(path));
    projects[id] = ProjectProfile{id, id, repository.path, repository.commonDir};
    links.insert(workspace, id);
    return projects[id];
  }

  WindowRepositoryModel* openModel(const QString&) const override { return nullptr; }
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>& path) const override {
    if (!path) return std::nullopt;
    for (const auto& project : projects) {
      if (project.path == *path) return project;
    }
    return std::nullopt;
  }
  ChangesView changesView() const override { return {}; }
  GitService& git() const override { return git_; }
  QStringList workspaceIds() const override { return ids; }
  QString currentWorkspaceId() const override { return current; }
  QString fallbackWorkspaceId() const override { return fallback; }
  std::optional<QString> startPath(const QString& id) const override {
    return starts.contains(id) ? std::optional(starts[id]) : std::nullopt;
  }
  QCoro::Task<void> selectWorkspace(QString id) override {
    current = id;
    co_return;
  }
  void setActiveRepositories(const QSet<QString>& paths) override { active = paths; }
  std::optional<ProjectProfile> project(const QString& id) const override {
    return projects.contains(id) ? std::optional(projects[id]) : std::nullopt;
  }
  bool workspaceListsProject(const QString& workspace, const QString& id) const override {
    return links.contains(workspace, id);
  }
  QCoro::Task<QString> openRepository(QString folder, QString) override {
    if (openGate) {
      OneShot<> gate = *openGate;
      co_await gate;
    }
    const GitRepository repository = co_await git_.open(folder);
    models.insert(repository.path);
    co_return repository.path;
  }
  bool hasRepositoryModel(const QString& path) const override { return models.contains(path); }
  void ensureRepositoryModel(const QString& path) override { models.insert(path); }
  QCoro::Task<void> refreshRepository(QString) override {
    ++refreshed;
    co_return;
  }
  void setStartNotice(QString notice) override { startNotice = notice; }
  std::optional<QString> notice() const override { return startNotice; }
  std::optional<QString> workspaceName(const QString& id) const override {
    return ids.contains(id) ? std::optional(QStringLiteral("Workspace ") + id) : std::nullopt;
  }
  ThemePreference theme() const override { return themePreference; }
  ContrastPreference contrast() const override { return ContrastPreference::standard; }
  QCoro::Task<void> setChangesView(ChangesView) override { co_return; }
  void notifyListeners() override { Q_EMIT changed(); }

 private:
  mutable GitService git_;
};

class FakeNativeWindow : public NativeWindowPort {
 public:
  struct Log {
    int activations = 0;
    int destroyed = 0;
    bool failGeometry = false;
  };
  FakeNativeWindow(const WindowContext& context, std::shared_ptr<Log> log,
                   std::function<void()> onClose)
      : NativeWindowPort(context), log_(std::move(log)), onClose(std::move(onClose)) {}
  void activate() override { ++log_->activations; }
  void destroy() override {
    destroyed_ = true;
    ++log_->destroyed;
  }
  void dispose() override {}
  bool destroyed() const override { return destroyed_; }
  void saveGeometryForWindow(WindowGeometryStore&) const override {
    if (log_->failGeometry) throw StateError(QStringLiteral("no display"));
  }

 private:
  std::shared_ptr<Log> log_;
  bool destroyed_ = false;

 public:
  std::function<void()> onClose;
};

// One run of the application's windows: a temporary settings folder and home, the real encrypted
// window archive with a fixed store key, and a coordinator over a fake workspace model.
class CoordinatorFixture {
 public:
  CoordinatorFixture() {
    oldSettings_ = qgetenv("VEXA_SETTINGS");
    oldHome_ = qgetenv("HOME");
    settingsFile = root.filePath(QStringLiteral("config/vexa/settings.secure"));
    QDir().mkpath(root.filePath(QStringLiteral("config/vexa")));
    QDir().mkpath(root.filePath(QStringLiteral("home")));
    qputenv("VEXA_SETTINGS", settingsFile.toUtf8());
    qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
  }
  ~CoordinatorFixture() {
    coordinator.reset();
    archive.reset();
    qputenv("VEXA_SETTINGS", oldSettings_);
    qputenv("HOME", oldHome_);
  }

  QString repository(const QString& name) {
    const QString folder = root.filePath(QStringLiteral("repos/") + name);
    QDir().mkpath(folder);
    makeGitRepository(folder);
    return vexa::testing::waitFor(workspace.git().open(folder)).path;
  }

  // A fresh run: the archive is read from its file, then a new coordinator starts.
  void start() {
    // As at the end of a run: a save still writing the archive finishes before it goes.
    if (coordinator) vexa::testing::waitFor(coordinator->close());
    coordinator.reset();
    natives.clear();
    archive = std::make_unique<WindowArchive>(
        WindowArchive::fileFor(settingsFile),
        std::make_shared<WindowArchiveIo>(StoreKey::fixed(QByteArray(32, 'k'))));
    vexa::testing::waitFor(archive->load());
    AppCoordinator::Collaborators c;
    c.endOfFrame = []() -> QCoro::Task<void> { co_return; };
    c.measureWork = [this] { return work; };
    c.workChanges = &workChanges;
    c.archive = archive.get();
    c.shellsPresent = [] { return false; };
    c.exit = [this]() -> QCoro::Task<void> {
      ++exits;
      co_return;
    };
    c.refreshShells = []() -> QCoro::Task<void> { co_return; };
    c.workspace = &workspace;
    c.terminals = &terminals;
    c.makePage = [this](const WindowContext& context, WindowBlocOptions options) {
      return WindowBlocPtr(new WindowBloc(workspace, context, std::move(options)));
    };
    c.windowsReady.complete();
    c.makeWindow = [this](const WindowContext& context,
                          std::function<void()> onClose) -> std::unique_ptr<NativeWindowPort> {
      if (realWindows) return std::make_unique<NativeWindowPort>(context, std::move(onClose));
      auto window = std::make_unique<FakeNativeWindow>(context, nativeLog, std::move(onClose));
      natives.append(window.get());
      return window;
    };
    c.forgetGeometry = [this](QStringList ids) { keptGeometry = ids; };
    c.clock = &clock;
    c.confirm = [this](QString question) -> QCoro::Task<bool> {
      questions.append(question);
      co_return confirmAnswer;
    };
    coordinator = std::make_unique<AppCoordinator>(std::move(c));
  }

  WindowSession* openWindow(const WindowContext& context, bool separate = false) {
    return vexa::testing::waitFor(coordinator->open(context, std::nullopt, separate));
  }
  WindowContext home(const QString& workspace = QStringLiteral("w1")) {
    return WindowContext{workspace, {}, {}};
  }
  WindowContext page(const QString& path, const QString& workspace = QStringLiteral("w1")) {
    return WindowContext{workspace, path, {}};
  }
  void closeAndWait(WindowSession* window) {
    OneShot<> closed = coordinator->closeSession(window);
    ASSERT_TRUE(vexa::testing::waitUntil([&] { return closed.isCompleted(); }));
  }

  QTemporaryDir root;
  QString settingsFile;
  FakeCoordinatorWorkspace workspace;
  AgentTerminals terminals;
  AgentWorkChanges workChanges;
  AgentWork work;
  FakeClock clock;
  std::shared_ptr<FakeNativeWindow::Log> nativeLog = std::make_shared<FakeNativeWindow::Log>();
  QList<FakeNativeWindow*> natives;
  // Set before start(): windows are real top-level widgets instead of fakes.
  bool realWindows = false;
  QStringList keptGeometry;
  QStringList questions;
  bool confirmAnswer = false;
  int exits = 0;
  std::unique_ptr<WindowArchive> archive;
  std::unique_ptr<AppCoordinator> coordinator;

 private:
  QByteArray oldSettings_;
  QByteArray oldHome_;
};

}  // namespace vexa::testing
