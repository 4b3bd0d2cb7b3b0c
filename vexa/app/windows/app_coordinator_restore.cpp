// Restoring saved windows, binding their pages to repositories again, and archive edits.

#include <QCoroTask>
#include <algorithm>
#include <cmath>

#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/await_all.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

constexpr int kRestoreWorkers = 8;

double sidebarWidthRule(double width) {
  if (!std::isfinite(width)) return 188;
  return std::clamp(width, 160.0, 320.0);
}

Json defaultSidebar(double width) {
  Json sidebar = Json::object();
  sidebar["query"] = "";
  sidebar["collapsed"] = Json::array();
  sidebar["scrollOffset"] = 0;
  sidebar["width"] = sidebarWidthRule(width);
  return sidebar;
}

}  // namespace

QCoro::Task<std::optional<QString>> AppCoordinator::restoreIssue(SavedPage page) {
  CoordinatorWorkspace& workspace = *collaborators_.workspace;
  const QString workspaceId = page.context.workspaceId;
  if (!workspace.hasWorkspace(workspaceId)) {
    co_return QStringLiteral(
        "This workspace was removed. Its saved draft is still available below.");
  }
  if (!page.context.path) co_return std::nullopt;
  const std::optional<ProjectProfile> project =
      page.projectId ? workspace.project(*page.projectId) : std::nullopt;
  if (!project || !workspace.workspaceListsProject(workspaceId, project->id)) {
    co_return QStringLiteral(
        "This project is no longer linked to the workspace. Its saved draft is still available "
        "below.");
  }
  std::exception_ptr failure;
  try {
    const QString path = *page.context.path;
    const GitRepository repository = co_await workspace.git().open(path);
    const QString saved = page.commonDir.value_or(QString());
    if (repository.path != path || (!saved.isEmpty() && saved != repository.commonDir) ||
        (!project->commonDir.isEmpty() && project->commonDir != repository.commonDir)) {
      throw StateError(QStringLiteral("The path now refers to a different repository."));
    }
    workspace.ensureRepositoryModel(repository.path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return std::nullopt;
  co_return QStringLiteral("Repository unavailable. Saved text is kept at its original path. ") +
      describeError(failure);
}

QCoro::Task<WindowSession*> AppCoordinator::reopen(QString id) {
  // A second call while the first still restores the window joins it: two windows with one id
  // would overwrite each other's saved state.
  if (reopening_.contains(id)) {
    OneShot<WindowSession*> pending = reopening_.value(id);
    WindowSession* joined = co_await pending;
    co_return joined;
  }
  OneShot<WindowSession*> done;
  reopening_.insert(id, done);
  std::exception_ptr failure;
  WindowSession* reopened = nullptr;
  try {
    reopened = co_await reopenNow(id);
  } catch (...) {
    failure = std::current_exception();
  }
  reopening_.remove(id);
  if (failure) {
    done.fail(failure);
    std::rethrow_exception(failure);
  }
  done.complete(reopened);
  co_return reopened;
}

QCoro::Task<WindowSession*> AppCoordinator::reopenNow(QString id) {
  for (WindowSession* window : windows_) {
    if (window->id() == id) {
      window->native().activate();
      co_return window;
    }
  }
  const SavedWindow* found = collaborators_.archive->windows().find(id);
  if (!found) co_return nullptr;
  const SavedWindow saved = *found;
  restoring_ = true;
  std::vector<WindowBlocPtr> made;
  std::unique_ptr<WindowSession> session;
  std::exception_ptr failure;
  WindowSession* result = nullptr;
  try {
    // Each worker takes the next page not yet taken; git runs for several pages at once.
    QList<std::optional<QString>> issues(saved.pages.size());
    int next = 0;
    auto worker = [](AppCoordinator* self, const QList<SavedPage>* pages,
                     QList<std::optional<QString>>* issues, int* next) -> QCoro::Task<void> {
      while (*next < pages->size()) {
        const int index = (*next)++;
        const SavedPage page = (*pages)[index];
        const std::optional<QString> issue = co_await self->restoreIssue(page);
        (*issues)[index] = issue;
      }
    };
    std::vector<QCoro::Task<void>> steps;
    for (int i = 0; i < kRestoreWorkers; ++i) {
      steps.push_back(worker(this, &saved.pages, &issues, &next));
    }
    steps.insert(steps.begin(), passWindowsReady());
    co_await awaitAll(std::move(steps));

    QList<WindowContext> contexts;
    for (int i = 0; i < saved.pages.size(); ++i) {
      const SavedPage& page = saved.pages[i];
      if (contexts.contains(page.context)) continue;
      made.push_back(makePage(page.context, page));
      made.back()->unavailableReason = issues[i];
      contexts.append(page.context);
    }
    int current = int(contexts.indexOf(saved.current));
    if (current < 0) {
      made.push_back(makePage(saved.current, std::nullopt));
      contexts.append(saved.current);
      current = int(made.size()) - 1;
    }
    auto* self = this;
    auto onClose = [self, id]() {
      for (WindowSession* window : self->windows_) {
        if (window->id() == id) self->closeSession(window);
      }
    };
    auto root = [this](const QString& path) { return projectRoot(path); };
    std::unique_ptr<NativeWindowPort> native = collaborators_.makeWindow(saved.current, onClose);
    session = std::make_unique<WindowSession>(saved.current, std::move(made[current]),
                                              std::move(native), saved.id,
                                              [this] { markChanged(); }, root, *collaborators_.terminals);
    made[current] = std::move(session->pages.front().second);
    session->pages.clear();
    for (int i = 0; i < int(made.size()); ++i) {
      session->pages.push_back({contexts[i], std::move(made[i])});
    }
    made.clear();

    for (auto& [workspaceId, trail] : session->trails) trail->dispose();
    session->trails.clear();
    for (const auto& [workspaceId, savedTrail] : saved.trails) {
      if (savedTrail.contexts.isEmpty()) continue;
      SavedTrail copy = savedTrail;
      copy.position = std::clamp(copy.position, 0, int(copy.contexts.size()) - 1);
      if (!copy.sidebar) {
        const WindowContext shown = copy.contexts[copy.position];
        double width = 188;
        for (const SavedPage& page : saved.pages) {
          if (page.context == shown) width = page.panes.sidebarWidth;
        }
        copy.sidebar = defaultSidebar(width);
      }
      auto trail = std::make_unique<WindowTrail>(copy.contexts.first(), [this] { markChanged(); },
                                                 &copy);
      trail->contexts = copy.contexts;
      trail->position = copy.position;
      session->trails.push_back({workspaceId, std::move(trail)});
    }
    if (!session->trailOf(saved.current.workspaceId)) {
      // A window always has a trail for what it shows.
      session->trails.push_back({saved.current.workspaceId,
                              std::make_unique<WindowTrail>(saved.current,
                                                            [this] { markChanged(); })});
    }
    session->updatedAt = saved.updatedAt;
    session->native().windowId = saved.id;
    co_await session->terminalPanel().restore(saved.terminals, saved.terminalHeight);

    result = session.get();
    windows_.append(result);
    owned_.push_back(std::move(session));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && session) {
    session->terminalPanel().close();
    if (!session->native().destroyed()) session->native().destroy();
    session->native().dispose();
  }
  session.reset();
  made.clear();
  restoring_ = false;
  markChanged();
  if (failure) std::rethrow_exception(failure);
  notify();
  co_return result;
}

QList<SavedWindow> AppCoordinator::savedWindows() const {
  QList<SavedWindow> list = collaborators_.archive->windows().values();
  std::stable_sort(list.begin(), list.end(), [](const SavedWindow& a, const SavedWindow& b) {
    return a.updatedAt > b.updatedAt;
  });
  return list;
}

bool AppCoordinator::isOpen(const QString& id) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [&id](WindowSession* window) { return window->id() == id; });
}

QCoro::Task<WindowSession*> AppCoordinator::restoreLast() {
  if (const auto& error = collaborators_.archive->error()) {
    notice_ = *error;
    notify();
    co_return nullptr;
  }
  const QString fallback = collaborators_.workspace->fallbackWorkspaceId();
  const QList<SavedWindow> saved = savedWindows();
  if (saved.isEmpty()) co_return nullptr;
  const SavedWindow* chosen = nullptr;
  for (const SavedWindow& window : saved) {
    if (!chosen && window.current.workspaceId == fallback) chosen = &window;
  }
  for (const SavedWindow& window : saved) {
    if (!chosen && window.trail(fallback)) chosen = &window;
  }
  if (!chosen) chosen = &saved.first();
  const QString id = chosen->id;
  WindowSession* window = co_await reopen(id);
  if (window && window->context().workspaceId != fallback) switchWorkspace(window, fallback);
  co_return window;
}

QCoro::Task<WindowSession*> AppCoordinator::openStartWindow() {
  std::optional<QString> failed;
  try {
    WindowSession* window = co_await restoreLast();
    if (window) co_return window;
  } catch (...) {
    failed = describeError(std::current_exception());
  }
  if (failed) {
    collaborators_.workspace->setStartNotice(QStringLiteral("Could not restore the last window: ") + *failed);
  }
  WindowSession* home = co_await openHome(collaborators_.workspace->fallbackWorkspaceId());
  co_return home;
}

QCoro::Task<WindowSession*> AppCoordinator::reopenWithoutWindows() {
  if (disposed_ || !windows_.isEmpty() || !closing_.isEmpty()) co_return nullptr;
  WindowSession* window = co_await openStartWindow();
  co_return window;
}

QCoro::Task<void> AppCoordinator::retryRestoration(WindowSession* window) {
  if (!windows_.contains(window)) co_return;
  CoordinatorWorkspace& workspace = *collaborators_.workspace;
  WindowBloc* page = &window->bloc();
  const SavedPage saved = page->persisted();
  try {
    const std::optional<ProjectProfile> project =
        saved.projectId ? workspace.project(*saved.projectId) : std::nullopt;
    const QString workspaceId = page->context().workspaceId;
    if (!project || !workspace.hasWorkspace(workspaceId) ||
        !workspace.workspaceListsProject(workspaceId, project->id) || !saved.context.path) {
      throw StateError(
          QStringLiteral("Restore the workspace membership first, or copy the draft."));
    }
    const QString path = *saved.context.path;
    const GitRepository repository = co_await workspace.git().open(path);
    const QString commonDir = saved.commonDir.value_or(QString());
    if (repository.path != path || (!commonDir.isEmpty() && commonDir != repository.commonDir)) {
      throw StateError(QStringLiteral("This path refers to a different repository."));
    }
    workspace.ensureRepositoryModel(repository.path);
    co_await workspace.refreshRepository(repository.path);
    if (window->page(saved.context) == page) {
      page->unavailableReason.reset();
      workspace.notifyListeners();
    }
  } catch (...) {
    if (window->page(saved.context) == page) {
      page->unavailableReason = describeError(std::current_exception());
      page->add(RefreshShared());
    }
  }
  notify();
}

QCoro::Task<void> AppCoordinator::forget(QStringList ids) {
  if (ids.isEmpty()) co_return;
  for (const QString& id : ids) {
    if (isOpen(id)) throw StateError(QStringLiteral("Close the window before forgetting it."));
  }
  const SavedWindows before = collaborators_.archive->windows();
  for (const QString& id : ids) collaborators_.archive->windows().remove(id);
  try {
    co_await collaborators_.archive->save();
  } catch (...) {
    collaborators_.archive->windows() = before;
    throw;
  }
  forgetMissingGeometry();
  notify();
}

WindowGeometryStore& AppCoordinator::geometryStore() {
  static WindowGeometryStore none;
  return collaborators_.geometry ? *collaborators_.geometry : none;
}

void AppCoordinator::forgetMissingGeometry() {
  if (collaborators_.archive->error() || !collaborators_.forgetGeometry) return;
  QStringList ids;
  for (const SavedWindow& window : collaborators_.archive->windows().values()) ids.append(window.id);
  for (WindowSession* window : windows_) {
    if (!ids.contains(window->id())) ids.append(window->id());
  }
  collaborators_.forgetGeometry(ids);
}

}  // namespace vexa
