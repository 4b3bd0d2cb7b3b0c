#include <QFileInfo>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/default_branch_keeper.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

std::optional<ProjectProfile> GitWorkspace::projectForPath(const std::optional<QString>& path) const {
  if (!path) return std::nullopt;
  std::optional<QString> commonDir;
  if (WorkspaceRepositoryModel* model = repositoryModel(*path)) commonDir = model->repository().commonDir;
  for (const ProjectProfile& project : prefs_.projects) {
    if (project.path == *path || (commonDir && *commonDir == project.commonDir)) return project;
    for (const WorkspaceProfile& workspace : prefs_.workspaces) {
      for (const WorkspaceProject& entry : workspace.projects) {
        if (entry.projectId == project.id && entry.path == *path) return project;
      }
    }
  }
  return std::nullopt;
}

std::optional<ProjectProfile> GitWorkspace::previewProjectForPath(const QString& worktree) const {
  if (auto project = projectForPath(worktree)) return project;
  for (auto it = previewProjects_.cbegin(); it != previewProjects_.cend(); ++it) {
    if (!LocalPaths::same(it.key(), worktree)) continue;
    for (const ProjectProfile& project : prefs_.projects) {
      if (project.id == it.value()) return project;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

QCoro::Task<void> GitWorkspace::readPreviewProject(QString worktree) {
  if (previewProjectForPath(worktree)) co_return;
  const GitRepository repository = co_await git_.open(worktree);
  for (const ProjectProfile& project : prefs_.projects) {
    if (LocalPaths::same(project.commonDir, repository.commonDir)) {
      previewProjects_.insert(worktree, project.id);
      co_return;
    }
  }
}

QCoro::Task<QString> GitWorkspace::previewStoreId(QString worktree) {
  std::function<QCoro::Task<QString>()> action = [this, worktree]() -> QCoro::Task<QString> {
    if (auto id = prefs_.previewStores.of(worktree)) co_return QString(*id);
    const QString id = PreviewStores::newId();
    PreviewStores next = prefs_.previewStores.put(worktree, id);
    PreferencesDocument draft = prefs_;
    draft.previewStores = next;
    co_await writePreferencesChecked(draft.toJson());
    prefs_.previewStores = prefs_.previewStores.put(worktree, id);
    co_return QString(id);
  };
  co_return co_await queuePreferences<QString>(std::move(action));
}

QCoro::Task<void> GitWorkspace::clearPreviewData(QString folder) {
  previewWindows().invalidate(folder);
  co_await removePreviewData(folder);
}

QCoro::Task<void> GitWorkspace::removePreviewData(QString folder) {
  std::function<QCoro::Task<void>()> action = [this, folder]() -> QCoro::Task<void> {
    QStringList worktrees;
    for (const auto& [path, id] : prefs_.previewStores.ids()) {
      if (LocalPaths::same(path, folder) || LocalPaths::within(folder, path)) worktrees.append(path);
    }
    LivePreviewWindows& windows = previewWindows();
    if (worktrees.isEmpty()) {
      co_await windows.removeData(folder);
    } else {
      for (const QString& worktree : worktrees) co_await windows.removeData(worktree);
    }
    PreferencesDocument draft = prefs_;
    draft.previewStores = prefs_.previewStores.without(folder);
    co_await writePreferencesChecked(draft.toJson());
    prefs_.previewStores = prefs_.previewStores.without(folder);
  };
  co_await queuePreferences<void>(std::move(action));
}

std::optional<QString> GitWorkspace::groupFolderOf(const QString& path) const {
  QString target = path;
  target.replace(QLatin1Char('\\'), QLatin1Char('/'));
  for (const WorkspaceProfile& workspace : prefs_.workspaces) {
    for (const ProjectGroup& group : workspace.groups) {
      if (group.path.isEmpty()) continue;
      QString folder = group.path;
      folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
      const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
      if (target == folder || target.startsWith(prefix)) return group.path;
    }
  }
  return std::nullopt;
}

bool GitWorkspace::projectsShareWorkspace(const QString& first, const QString& second) const {
  if (first == second) return true;
  const std::optional<QString> id = listing(first);
  if (!id) return false;
  for (const WorkspaceProject& entry : findWorkspace(*id)->projects) {
    if (entry.projectId == second) return true;
  }
  return false;
}

std::optional<QString> GitWorkspace::listing(const std::optional<QString>& projectId) const {
  if (!projectId) return std::nullopt;
  auto lists = [&](const WorkspaceProfile& workspace) {
    for (const WorkspaceProject& entry : workspace.projects) {
      if (entry.projectId == *projectId) return true;
    }
    return false;
  };
  if (const WorkspaceProfile* selected = findWorkspace(prefs_.lastWorkspaceId); selected && lists(*selected)) {
    return selected->id;
  }
  for (const WorkspaceProfile& workspace : prefs_.workspaces) {
    if (lists(workspace)) return workspace.id;
  }
  return std::nullopt;
}

PreviewBrowserBroker& GitWorkspace::previewBrowser() {
  if (!previewBrowser_) {
    std::function<UserAllowances()> allowances = [this] { return prefs_.allowances; };
    previewBrowser_ = options_.makePreviewBrowser ? options_.makePreviewBrowser(allowances)
                                                  : std::make_unique<PreviewBrowserBroker>(allowances);
  }
  return *previewBrowser_;
}

LivePreviewWindows& GitWorkspace::previewWindows() {
  if (!previewWindows_) {
    PreviewBrowserBroker& broker = previewBrowser();
    PreviewWindowsHooks hooks;
    hooks.outsideResourcesAllowed = [this](const QString& worktree) {
      const auto project = previewProjectForPath(worktree);
      const std::optional<QString> projectId = project ? std::optional<QString>(project->id) : std::nullopt;
      return prefs_.allowances.allowed(QStringLiteral("previewOutsideResources"), std::nullopt, projectId) ==
             std::optional<bool>(true);
    };
    hooks.ownership = &previewOwnership_;
    hooks.save = [this]() -> QCoro::Task<void> {
      std::function<QCoro::Task<void>()> action = [this]() -> QCoro::Task<void> {
        co_await writePreferencesChecked(preferences());
      };
      co_await queuePreferences<void>(std::move(action));
    };
    hooks.title = [this](const QString& worktree) {
      const QString folder = QFileInfo(worktree).fileName();
      const auto project = previewProjectForPath(worktree);
      return (project ? project->name : folder) + QStringLiteral(" · ") + folder;
    };
    hooks.storeId = [this](QString worktree) { return previewStoreId(std::move(worktree)); };
    hooks.clearData = [this](QString folder) { return clearPreviewData(std::move(folder)); };
    hooks.tabs = [this] { return prefs_.previewTabs; };
    hooks.setTabs = [this](const PreviewTabs& tabs) { prefs_.previewTabs = tabs; };
    previewWindows_ = options_.makePreviewWindows ? options_.makePreviewWindows(broker, std::move(hooks))
                                                  : std::make_unique<LivePreviewWindows>(&broker, std::move(hooks));
  }
  return *previewWindows_;
}

DefaultBranchKeeper& GitWorkspace::defaultBranchKeeper() {
  if (!defaultBranchKeeper_) defaultBranchKeeper_ = std::make_unique<DefaultBranchKeeper>(*this);
  return *defaultBranchKeeper_;
}

}  // namespace vexa
