#include "vexa/app/di/git_coordinator_workspace.h"

#include <QCoroTask>

#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"

namespace vexa {

namespace {

std::optional<WorkspaceProject> windowProject(const std::optional<CatalogueProject>& project) {
  if (!project) return std::nullopt;
  return WorkspaceProject{project->id, project->name, project->path, project->commonDir};
}

}  // namespace

// --- one repository model ---

GitWindowRepositoryModel::GitWindowRepositoryModel(RepositoryModel& model, QObject* parent)
    : WindowRepositoryModel(parent), model_(&model) {
  connect(&model, &RepositoryModel::changed, this, &WindowRepositoryModel::changed);
}

QString GitWindowRepositoryModel::commonDir() const { return model_ ? model_->repository().commonDir : QString(); }

std::optional<QList<GitChange>> GitWindowRepositoryModel::changes() const {
  return model_ ? model_->changes() : std::nullopt;
}

// --- the workspace ---

GitCoordinatorWorkspace::GitCoordinatorWorkspace(GitWorkspace& workspace, QObject* parent)
    : CoordinatorWorkspace(parent), workspace_(workspace) {
  workspace_.onChanged(this, [this] {
    dropStale();
    Q_EMIT changed();
  });
}

GitCoordinatorWorkspace::~GitCoordinatorWorkspace() = default;

WindowRepositoryModel* GitCoordinatorWorkspace::openModel(const QString& path) const {
  dropStale();
  RepositoryModel* live = workspace_.liveModel(path);
  if (!live) return nullptr;
  if (auto it = wrappers_.constFind(live); it != wrappers_.constEnd()) return it->model;
  auto* self = const_cast<GitCoordinatorWorkspace*>(this);
  auto* wrapper = new GitWindowRepositoryModel(*live, self);
  wrappers_.insert(live, Wrapper{path, wrapper});
  connect(live, &QObject::destroyed, self, [self, live] { self->drop(live); });
  return wrapper;
}

void GitCoordinatorWorkspace::dropStale() const {
  QList<RepositoryModel*> stale;
  for (auto it = wrappers_.cbegin(); it != wrappers_.cend(); ++it) {
    if (workspace_.liveModel(it->path) != it.key()) stale.append(it.key());
  }
  for (RepositoryModel* model : stale) drop(model);
}

void GitCoordinatorWorkspace::drop(RepositoryModel* model) const {
  const Wrapper wrapper = wrappers_.take(model);
  if (!wrapper.model) return;
  disconnect(model, &QObject::destroyed, this, nullptr);
  // A page may be inside the wrapper's own signal right now.
  wrapper.model->deleteLater();
}

std::optional<WorkspaceProject> GitCoordinatorWorkspace::projectForPath(const std::optional<QString>& path) const {
  return windowProject(workspace_.projectForPath(path));
}

ChangesView GitCoordinatorWorkspace::changesView() const { return workspace_.changesView(); }

GitService& GitCoordinatorWorkspace::git() const { return workspace_.git(); }

QStringList GitCoordinatorWorkspace::workspaceIds() const { return workspace_.workspaceIds(); }

QString GitCoordinatorWorkspace::currentWorkspaceId() const { return workspace_.currentWorkspaceId(); }

QString GitCoordinatorWorkspace::fallbackWorkspaceId() const { return workspace_.fallbackWorkspaceId(); }

std::optional<QString> GitCoordinatorWorkspace::workspaceName(const QString& id) const {
  return workspace_.workspaceName(id);
}

std::optional<QString> GitCoordinatorWorkspace::startPath(const QString& workspaceId) const {
  return workspace_.startPath(workspaceId);
}

QCoro::Task<void> GitCoordinatorWorkspace::selectWorkspace(QString id) {
  const GitWorkspaceAccess workspace = workspace_;
  co_await workspace.selectWorkspace(id);
}

void GitCoordinatorWorkspace::setActiveRepositories(const QSet<QString>& paths) {
  workspace_.setActiveRepositories(paths);
}

std::optional<WorkspaceProject> GitCoordinatorWorkspace::project(const QString& id) const {
  return windowProject(workspace_.project(id));
}

bool GitCoordinatorWorkspace::workspaceListsProject(const QString& workspaceId, const QString& projectId) const {
  return workspace_.workspaceListsProject(workspaceId, projectId);
}

QCoro::Task<QString> GitCoordinatorWorkspace::openRepository(QString folder, QString workspaceId) {
  const GitWorkspaceAccess workspace = workspace_;
  QString path = co_await workspace.open(folder, workspaceId);
  co_return path;
}

bool GitCoordinatorWorkspace::hasRepositoryModel(const QString& path) const {
  return workspace_.hasModel(path) || ensuring_.contains(path);
}

void GitCoordinatorWorkspace::ensureRepositoryModel(const QString& path) {
  if (hasRepositoryModel(path)) return;
  OneShot<> done;
  ensuring_.insert(path, done);
  addModel(QPointer<GitCoordinatorWorkspace>(this), workspace_.git(), path, done);
}

QCoro::Task<void> GitCoordinatorWorkspace::addModel(QPointer<GitCoordinatorWorkspace> self, GitService& git,
                                                    QString path, OneShot<> done) {
  // The caller has just opened the path; a failure now leaves the workspace without the model.
  std::optional<GitRepository> repository;
  try {
    GitRepository opened = co_await git.open(path);
    repository = std::move(opened);
  } catch (...) {
  }
  if (self) {
    self->ensuring_.remove(path);
    // Pages showing the path can now bind to the new model.
    if (repository && self->workspace_.ensureModel(*repository)) Q_EMIT self->changed();
  }
  done.complete();
}

QCoro::Task<void> GitCoordinatorWorkspace::refreshRepository(QString path) {
  const GitWorkspaceAccess workspace = workspace_;
  if (auto it = ensuring_.constFind(path); it != ensuring_.constEnd()) {
    OneShot<> added = *it;
    co_await added;
  }
  OneShot<> read = workspace.refresh(path);
  co_await read;
}

void GitCoordinatorWorkspace::setStartNotice(QString notice) { workspace_.setNotice(std::move(notice)); }

std::optional<QString> GitCoordinatorWorkspace::notice() const { return workspace_.notice(); }

ThemePreference GitCoordinatorWorkspace::theme() const { return workspace_.theme(); }

ContrastPreference GitCoordinatorWorkspace::contrast() const { return workspace_.contrast(); }

QCoro::Task<void> GitCoordinatorWorkspace::setChangesView(ChangesView view) {
  const GitWorkspaceAccess workspace = workspace_;
  // Equal by value, however the stored form is written: nothing to save.
  if (view == workspace.changesView()) co_return;
  co_await workspace.setChangesView(view);
}

void GitCoordinatorWorkspace::notifyListeners() { Q_EMIT changed(); }

}  // namespace vexa
