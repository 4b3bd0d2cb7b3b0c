#include "vexa/app/windows/app_coordinator.h"

#include <QCoroTask>
#include <algorithm>

#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

constexpr auto kSaveDelay = std::chrono::milliseconds(400);

const QString kWorkspaceRemoved = QStringLiteral(
    "Workspace removed. Finish any running operation, copy the saved draft below, or switch "
    "workspace.");
const QString kProjectRemoved = QStringLiteral(
    "Project removed from workspace. Finish any running operation, copy the saved draft below, or "
    "open another project.");

WindowContext homeOf(const QString& workspaceId) { return WindowContext{workspaceId, {}, {}}; }

}  // namespace

AppCoordinator::AppCoordinator(Collaborators collaborators, QObject* parent)
    : QObject(parent), collaborators_(std::move(collaborators)) {
  if (!collaborators_.clock) collaborators_.clock = &systemClock();
  saveTimer_ = collaborators_.clock->makeTimer(false, [this] { flush(); });
  workspaceConnection_ =
      connect(collaborators_.workspace, &WindowWorkspace::changed, this, [this] { reconcile(); });
  collaborators_.workspace->setActiveRepositories({});
}

AppCoordinator::~AppCoordinator() {
  disconnect(workspaceConnection_);
  disconnect(workConnection_);
  // Pages go before their windows' native windows; nothing is saved from here.
  for (auto& window : owned_) {
    window->pages.clear();
    for (auto& [id, trail] : window->trails) trail->dispose();
  }
}

bool AppCoordinator::archiveUnreadable() const { return collaborators_.archive->unreadable(); }

void AppCoordinator::notify() {
  QSet<QString> paths;
  for (WindowSession* window : windows_) {
    if (window->context().path) paths.insert(*window->context().path);
  }
  collaborators_.workspace->setActiveRepositories(paths);
  Q_EMIT changed();
}

void AppCoordinator::markChanged() {
  if (restoring_ || disposed_) return;
  ++changeCount_;
  saveTimer_->start(kSaveDelay);
}

bool AppCoordinator::isLive(WindowSession* window) const {
  return windows_.contains(window) && !closing_.contains(window);
}

void AppCoordinator::later(std::function<void()> step) {
  auto run = [](std::function<QCoro::Task<void>()> frame,
                std::function<void()> step) -> QCoro::Task<void> {
    if (frame) co_await frame();
    step();
  };
  run(collaborators_.endOfFrame, std::move(step));
}

WindowBlocPtr AppCoordinator::makePage(const WindowContext& context,
                                       std::optional<SavedPage> saved) {
  WindowBlocOptions options;
  options.saved = std::move(saved);
  options.changed = [this] { markChanged(); };
  options.flush = [this]() -> QCoro::Task<bool> { return flush(); };
  options.setChangesView = [this](ChangesView view) { return collaborators_.workspace->setChangesView(view); };
  options.operationChanged = [this] { operationChanged(); };
  return collaborators_.makePage(context, std::move(options));
}

WindowBloc& AppCoordinator::pageFor(WindowSession* window, const WindowContext& context,
                                    std::optional<SavedPage> saved) {
  if (WindowBloc* existing = window->page(context)) return *existing;
  window->pages.push_back({context, makePage(context, std::move(saved))});
  return *window->pages.back().second;
}

QString AppCoordinator::projectRoot(const QString& path) const {
  const auto project = collaborators_.workspace->projectForPath(path);
  return project ? project->path : path;
}

QCoro::Task<void> AppCoordinator::passWindowsReady() {
  if (windowsReady_) co_return;
  co_await collaborators_.windowsReady;
  windowsReady_ = true;
}

WindowSession* AppCoordinator::operator[](const WindowContext& context) const {
  for (WindowSession* window : windows_) {
    if (!window->isViewer() && window->context() == context) return window;
  }
  return nullptr;
}

QCoro::Task<WindowSession*> AppCoordinator::open(WindowContext context,
                                                 std::optional<MarkdownWindowRequest> markdown, bool separate) {
  co_await passWindowsReady();
  for (auto it = closing_.begin(); it != closing_.end();) {
    if (it.key()->context() == context) {
      OneShot<> pending = it.value();
      co_await pending;
      it = closing_.begin();
    } else {
      ++it;
    }
  }
  if (!separate) {
    if (WindowSession* existing = (*this)[context]) {
      existing->native().activate();
      co_return existing;
    }
  }
  WindowBlocPtr page = makePage(context, std::nullopt);
  const QString id = newWindowId();
  auto* self = this;
  auto onClose = [self, id]() {
    for (WindowSession* window : self->windows_) {
      if (window->id() == id) self->closeSession(window);
    }
  };
  std::unique_ptr<NativeWindowPort> native = collaborators_.makeWindow(context, onClose);
  const bool viewer = markdown.has_value();
  auto root = [this](const QString& path) { return projectRoot(path); };
  auto session = std::make_unique<WindowSession>(context, std::move(page), std::move(native), id,
                                                 [this] { markChanged(); }, root, *collaborators_.terminals,
                                                 std::move(markdown));
  WindowSession* created = session.get();
  if (!viewer) created->native().windowId = id;
  windows_.append(created);
  owned_.push_back(std::move(session));
  markChanged();
  notify();
  co_return created;
}

void AppCoordinator::openStart(WindowSession* window) {
  const auto path = collaborators_.workspace->startPath(window->context().workspaceId);
  if (!path || window->context() != homeOf(window->context().workspaceId)) return;
  auto run = [](AppCoordinator* self, WindowSession* window, QString path) -> QCoro::Task<void> {
    try {
      co_await self->openRepository(window, path);
    } catch (...) {
    }
  };
  run(this, window, *path);
}

QCoro::Task<WindowSession*> AppCoordinator::openHome(QString workspaceId) {
  WindowSession* window = co_await open(homeOf(workspaceId));
  openStart(window);
  co_return window;
}

QCoro::Task<void> AppCoordinator::openRepository(WindowSession* window, QString path,
                                                 std::function<void()> onOpened) {
  if (!isLive(window)) co_return;
  const int navigation = ++window->navigationCounter;
  const QString workspaceId = window->context().workspaceId;
  if (window->context().path == path && !window->context().change) {
    if (onOpened) onOpened();
    co_return;
  }
  const QString opened = co_await collaborators_.workspace->openRepository(path, workspaceId);
  if (!isLive(window) || window->navigationCounter != navigation ||
      window->context().workspaceId != workspaceId || !collaborators_.workspace->hasWorkspace(workspaceId)) {
    co_return;
  }
  WindowBloc* before = &window->bloc();
  const WindowUi ui = before->state().data();
  navigate(window, WindowContext{workspaceId, opened, {}});
  if (&window->bloc() != before) {
    window->bloc().add(UpdateUi(WindowUiChanges{
        .history = ui.history, .historyLocal = ui.historyLocal, .sessions = ui.sessions,
        .pipelines = ui.pipelines, .requests = ui.requests, .activity = ui.activity,
        .profiles = ui.profiles, .cleanup = ui.cleanup, .chat = ui.chat, .phone = ui.phone,
        .hosts = ui.hosts}));
  }
  if (onOpened) onOpened();
}

void AppCoordinator::navigate(WindowSession* window, const WindowContext& context) {
  if (!isLive(window)) return;
  ++window->navigationCounter;
  if (window->context() == context) return;
  if (context.workspaceId != window->context().workspaceId) {
    switchWorkspace(window, context.workspaceId);
    if (window->context() == context) return;
  }
  pageFor(window, context);
  window->show(context);
  WindowTrail& trail = window->trail();
  trail.contexts.resize(trail.position + 1);
  trail.contexts.append(context);
  trail.position = trail.contexts.size() - 1;
  window->updatedAt = QDateTime::currentDateTime();
  markChanged();
  notify();
}

void AppCoordinator::move(WindowSession* window, int by) {
  if (!isLive(window)) return;
  WindowTrail& trail = window->trail();
  const int position = trail.position + by;
  if (position < 0 || position >= trail.contexts.size()) return;
  ++window->navigationCounter;
  trail.position = position;
  pageFor(window, trail.current());
  window->show(trail.current());
  window->updatedAt = QDateTime::currentDateTime();
  markChanged();
  notify();
}

void AppCoordinator::switchWorkspace(WindowSession* window, const QString& workspaceId) {
  if (!isLive(window) || !collaborators_.workspace->hasWorkspace(workspaceId)) return;
  ++window->navigationCounter;
  if (window->context().workspaceId == workspaceId) return;
  const bool fresh = window->trailOf(workspaceId) == nullptr;
  if (fresh) {
    window->trails.push_back({workspaceId, std::make_unique<WindowTrail>(
                                            homeOf(workspaceId), [this] { markChanged(); })});
  }
  const WindowContext target = window->trailOf(workspaceId)->current();
  pageFor(window, target);
  window->show(target);
  window->updatedAt = QDateTime::currentDateTime();
  markChanged();
  collaborators_.workspace->selectWorkspace(workspaceId);
  notify();
  if (fresh) openStart(window);
}

QCoro::Task<WindowSession*> AppCoordinator::showWorkspace(WindowSession* window,
                                                          QString workspaceId) {
  if (!isLive(window) || !collaborators_.workspace->hasWorkspace(workspaceId)) co_return nullptr;
  if (window->context().workspaceId == workspaceId) co_return window;
  collaborators_.workspace->selectWorkspace(workspaceId);
  WindowSession* best = nullptr;
  for (WindowSession* other : windows_) {
    if (closing_.contains(other) || other->isViewer() ||
        other->context().workspaceId != workspaceId) {
      continue;
    }
    if (!best || other->updatedAt > best->updatedAt) best = other;
  }
  if (best) {
    best->native().activate();
    co_return best;
  }
  WindowSession* home = co_await openHome(workspaceId);
  co_return home;
}

void AppCoordinator::activated(WindowSession* window) {
  if (!isLive(window) || window->isViewer()) return;
  window->updatedAt = QDateTime::currentDateTime();
  collaborators_.workspace->selectWorkspace(window->context().workspaceId);
}

void AppCoordinator::reconcile() {
  CoordinatorWorkspace& workspace = *collaborators_.workspace;
  for (WindowSession* window : windows_) {
    if (window->isViewer() || closing_.contains(window)) continue;
    auto valid = [&](const WindowContext& context) {
      WindowBloc* page = window->page(context);
      if (page && page->unavailableReason) return true;
      const bool keep = page && (!page->commitDraft().isEmpty() || page->operationInProgress());
      if (!workspace.hasWorkspace(context.workspaceId)) {
        if (keep) page->unavailableReason = kWorkspaceRemoved;
        return keep;
      }
      const auto project = workspace.projectForPath(context.path);
      if (!project || workspace.workspaceListsProject(context.workspaceId, project->id)) return true;
      if (keep) page->unavailableReason = kProjectRemoved;
      return keep;
    };
    QSet<QString> invalid;
    auto isValid = [&](const WindowContext& context) {
      if (invalid.contains(context.key())) return false;
      if (valid(context)) return true;
      invalid.insert(context.key());
      return false;
    };
    const WindowContext before = window->context();
    for (int i = 0; i < int(window->trails.size());) {
      WindowTrail& trail = *window->trails[i].second;
      const QString trailWorkspace = window->trails[i].first;
      const WindowContext remembered = trail.current();
      trail.contexts.removeIf([&](const WindowContext& context) { return !isValid(context); });
      if (!workspace.hasWorkspace(trailWorkspace) && trail.contexts.isEmpty()) {
        std::shared_ptr<WindowTrail> dropped(window->trails[i].second.release());
        window->trails.erase(window->trails.begin() + i);
        later([dropped] { dropped->dispose(); });
        continue;
      }
      if (trail.contexts.isEmpty()) trail.contexts.append(homeOf(trailWorkspace));
      const int at = trail.contexts.indexOf(remembered);
      trail.position = at >= 0 ? at : trail.contexts.size() - 1;
      ++i;
    }
    if (!isValid(window->context())) {
      QString target = window->context().workspaceId;
      if (!workspace.hasWorkspace(target)) target = workspace.currentWorkspaceId();
      if (!workspace.hasWorkspace(target)) {
        const QStringList ids = workspace.workspaceIds();
        target = ids.isEmpty() ? QString() : ids.first();
      }
      if (!target.isEmpty()) {
        if (!window->trailOf(target)) {
          window->trails.push_back({target, std::make_unique<WindowTrail>(
                                             homeOf(target), [this] { markChanged(); })});
        }
        const WindowContext shown = window->trailOf(target)->current();
        pageFor(window, shown);
        window->show(shown);
      }
    }
    if (!(window->context() == before)) ++window->navigationCounter;
    for (int i = 0; i < int(window->pages.size());) {
      const WindowContext key = window->pages[i].first;
      if (!(key == window->context()) && !isValid(key)) {
        std::shared_ptr<WindowBlocPtr> dropped =
            std::make_shared<WindowBlocPtr>(std::move(window->pages[i].second));
        window->pages.erase(window->pages.begin() + i);
        later([dropped] { dropped->reset(); });
      } else {
        ++i;
      }
    }
  }
  markChanged();
  notify();
}

QCoro::Task<bool> AppCoordinator::flush(WindowSession* closingWindow) {
  if (disposed_) co_return false;
  // Counted until this frame is done with the archive, so close() can wait for it.
  struct InFlight {
    AppCoordinator* self;
    explicit InFlight(AppCoordinator* coordinator) : self(coordinator) { ++self->savesInFlight_; }
    ~InFlight() { self->saveEnded(); }
  } inFlight(this);
  saveTimer_->stop();
  try {
    while (true) {
      const int seen = changeCount_;
      for (WindowSession* window : windows_) {
        if (window->isViewer()) continue;
        collaborators_.archive->windows().put(window->snapshot(window == closingWindow));
      }
      co_await collaborators_.archive->save();
      if (disposed_) co_return changeCount_ == seen;
      if (changeCount_ == seen) {
        if (notice_) {
          notice_.reset();
          notify();
        }
        co_return true;
      }
    }
  } catch (...) {
    if (disposed_) co_return false;
    notice_ = QStringLiteral(
                  "Could not save windows and drafts. Keep this window open, retry saving, or copy "
                  "your drafts. ") +
              describeError(std::current_exception());
  }
  notify();
  co_return false;
}

void AppCoordinator::saveEnded() {
  if (--savesInFlight_ > 0 || !savesDone_) return;
  OneShot<> done = *savesDone_;
  savesDone_.reset();
  done.complete();
}

QCoro::Task<void> AppCoordinator::close() {
  dispose();
  while (savesInFlight_ > 0) {
    if (!savesDone_) savesDone_ = OneShot<>();
    OneShot<> done = *savesDone_;
    co_await done;
  }
}

void AppCoordinator::dispose() {
  if (disposed_) return;
  disposed_ = true;
  if (shellTimer_) shellTimer_->stop();
  saveTimer_->stop();
  for (WindowSession* window : windows_) window->terminalPanel().close();
  disconnect(workspaceConnection_);
  disconnect(workConnection_);
  watching_ = false;
  if (updateHold_) {
    OneShot<> hold = *updateHold_;
    updateHold_.reset();
    hold.complete();
  }
}

}  // namespace vexa
