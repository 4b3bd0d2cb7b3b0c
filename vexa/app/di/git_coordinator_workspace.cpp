#include "vexa/app/di/git_coordinator_workspace.h"

#include <QCoroTask>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"

namespace vexa {

namespace {

const WorkspaceProfile* findWorkspace(const PreferencesDocument& settings, const QString& id) {
  for (const WorkspaceProfile& workspace : settings.workspaces) {
    if (workspace.id == id) return &workspace;
  }
  return nullptr;
}

OneShot<> completed() {
  OneShot<> done;
  done.complete();
  return done;
}

// The live, undisposed model of the repository at the path; null for none or a stand-in.
RepositoryModel* liveModel(GitWorkspace& workspace, const QString& path) {
  WorkspaceRepositoryModel* model = workspace.repositoryModel(path);
  RepositoryModel* live = model ? model->model() : nullptr;
  return live && !live->disposed() ? live : nullptr;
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
  connect(&workspace_, &GitWorkspace::workspaceChanged, this, [this] {
    dropStale();
    Q_EMIT changed();
  });
}

GitCoordinatorWorkspace::~GitCoordinatorWorkspace() = default;

WindowRepositoryModel* GitCoordinatorWorkspace::openModel(const QString& path) const {
  dropStale();
  RepositoryModel* live = liveModel(workspace_, path);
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
    if (liveModel(workspace_, it->path) != it.key()) stale.append(it.key());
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

std::optional<ProjectProfile> GitCoordinatorWorkspace::projectForPath(const std::optional<QString>& path) const {
  return workspace_.projectForPath(path);
}

ChangesView GitCoordinatorWorkspace::changesView() const {
  const Json& kept = workspace_.settings().kept;
  auto it = kept.find("changesView");
  return it == kept.end() ? ChangesView() : ChangesView::fromJson(*it);
}

GitService& GitCoordinatorWorkspace::git() const { return workspace_.git(); }

QStringList GitCoordinatorWorkspace::workspaceIds() const {
  QStringList ids;
  for (const WorkspaceProfile& workspace : workspace_.settings().workspaces) ids.append(workspace.id);
  return ids;
}

QString GitCoordinatorWorkspace::currentWorkspaceId() const { return workspace_.settings().lastWorkspaceId; }

QString GitCoordinatorWorkspace::fallbackWorkspaceId() const { return workspace_.fallbackWorkspaceId(); }

std::optional<QString> GitCoordinatorWorkspace::workspaceName(const QString& id) const {
  const WorkspaceProfile* workspace = findWorkspace(workspace_.settings(), id);
  return workspace ? std::optional(workspace->name) : std::nullopt;
}

std::optional<QString> GitCoordinatorWorkspace::startPath(const QString& workspaceId) const {
  return workspace_.startPath(workspaceId);
}

QCoro::Task<void> GitCoordinatorWorkspace::selectWorkspace(QString id) { co_await workspace_.selectWorkspace(id); }

void GitCoordinatorWorkspace::setActiveRepositories(const QSet<QString>& paths) {
  workspace_.setActiveRepositories(paths);
}

std::optional<ProjectProfile> GitCoordinatorWorkspace::project(const QString& id) const {
  for (const ProjectProfile& project : workspace_.settings().projects) {
    if (project.id == id) return project;
  }
  return std::nullopt;
}

bool GitCoordinatorWorkspace::workspaceListsProject(const QString& workspaceId, const QString& projectId) const {
  const WorkspaceProfile* workspace = findWorkspace(workspace_.settings(), workspaceId);
  if (!workspace) return false;
  for (const WorkspaceProject& entry : workspace->projects) {
    if (entry.projectId == projectId) return true;
  }
  return false;
}

QCoro::Task<QString> GitCoordinatorWorkspace::openRepository(QString folder, QString workspaceId) {
  WorkspaceRepositoryModel* model = co_await workspace_.open(folder, workspaceId, false);
  QString path = model->repository().path;
  co_return path;
}

bool GitCoordinatorWorkspace::hasRepositoryModel(const QString& path) const {
  return workspace_.repositoryModel(path) != nullptr || ensuring_.contains(path);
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
    if (repository && !self->workspace_.repositoryModel(repository->path) &&
        self->workspace_.ensureRepositoryModel(*repository)) {
      Q_EMIT self->changed();
    }
  }
  done.complete();
}

QCoro::Task<void> GitCoordinatorWorkspace::refreshRepository(QString path) {
  if (auto it = ensuring_.constFind(path); it != ensuring_.constEnd()) {
    OneShot<> added = *it;
    co_await added;
  }
  WorkspaceRepositoryModel* model = workspace_.repositoryModel(path);
  OneShot<> read = model ? model->refresh() : completed();
  co_await read;
}

void GitCoordinatorWorkspace::setStartNotice(QString notice) { workspace_.setNotice(std::move(notice)); }

std::optional<QString> GitCoordinatorWorkspace::notice() const { return workspace_.notice(); }

ThemePreference GitCoordinatorWorkspace::theme() const {
  // An unknown stored value reads as the document's default.
  return fromStored<ThemePreference>(workspace_.settings().theme).value_or(ThemePreference::dark);
}

ContrastPreference GitCoordinatorWorkspace::contrast() const {
  return fromStored<ContrastPreference>(workspace_.settings().contrast).value_or(ContrastPreference::system);
}

QCoro::Task<void> GitCoordinatorWorkspace::setChangesView(ChangesView view) {
  // Equal by value, however the stored form is written: nothing to save.
  if (view == changesView()) co_return;
  co_await workspace_.setChangesView(view.toJson());
}

void GitCoordinatorWorkspace::notifyListeners() { Q_EMIT changed(); }

}  // namespace vexa
