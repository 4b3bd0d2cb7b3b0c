#include "vexa/app/di/git_workspace_access.h"

#include <QCoroTask>
#include <QObject>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/repository_model.h"

namespace vexa {

namespace {

Json changesViewToJson(const ChangesView& view) {
  Json kinds = Json::array();
  for (ChangeKind kind : view.kinds) kinds.push_back(toStored(kind));
  Json json = Json::object();
  json["tree"] = view.tree;
  json["group"] = toStored(view.group);
  json["kinds"] = std::move(kinds);
  json["imagesOnly"] = view.imagesOnly;
  json["showVxignored"] = view.showVxignored;
  json["hideWhitespace"] = view.hideWhitespace;
  json["wrapLines"] = view.wrapLines;
  json["commitHidden"] = view.commitHidden;
  return json;
}

// Tolerant of anything: what cannot be read keeps its default.
ChangesView changesViewFromJson(const Json& json) {
  ChangesView view;
  if (!json.is_object()) return view;
  auto flag = [&json](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
  };
  view.tree = flag("tree");
  if (auto it = json.find("group"); it != json.end() && it->is_string()) {
    view.group = changeGroupFromStored(fromStd(it->get<std::string>())).value_or(ChangeGroup::all);
  }
  if (auto it = json.find("kinds"); it != json.end() && it->is_array()) {
    for (const Json& name : *it) {
      if (!name.is_string()) continue;
      if (auto kind = changeKindFromStored(fromStd(name.get<std::string>()))) view.kinds.insert(*kind);
    }
  }
  view.imagesOnly = flag("imagesOnly");
  view.showVxignored = flag("showVxignored");
  view.hideWhitespace = flag("hideWhitespace");
  view.wrapLines = flag("wrapLines");
  view.commitHidden = flag("commitHidden");
  return view;
}

const WorkspaceProfile* findWorkspace(const PreferencesDocument& settings, const QString& id) {
  for (const WorkspaceProfile& workspace : settings.workspaces) {
    if (workspace.id == id) return &workspace;
  }
  return nullptr;
}

CatalogueProject catalogueProject(const ProjectProfile& project) {
  return CatalogueProject{project.id, project.name, project.path, project.commonDir};
}

OneShot<> completed() {
  OneShot<> done;
  done.complete();
  return done;
}

}  // namespace

QMetaObject::Connection GitWorkspaceAccess::onChanged(QObject* context, std::function<void()> slot) const {
  return QObject::connect(&workspace_, &GitWorkspace::workspaceChanged, context, std::move(slot));
}

GitService& GitWorkspaceAccess::git() const { return workspace_.git(); }

QStringList GitWorkspaceAccess::workspaceIds() const {
  QStringList ids;
  for (const WorkspaceProfile& workspace : workspace_.settings().workspaces) ids.append(workspace.id);
  return ids;
}

QString GitWorkspaceAccess::currentWorkspaceId() const { return workspace_.settings().lastWorkspaceId; }

QString GitWorkspaceAccess::fallbackWorkspaceId() const { return workspace_.fallbackWorkspaceId(); }

std::optional<QString> GitWorkspaceAccess::workspaceName(const QString& id) const {
  const WorkspaceProfile* workspace = findWorkspace(workspace_.settings(), id);
  return workspace ? std::optional(workspace->name) : std::nullopt;
}

std::optional<QString> GitWorkspaceAccess::startPath(const QString& workspaceId) const {
  return workspace_.startPath(workspaceId);
}

QCoro::Task<void> GitWorkspaceAccess::selectWorkspace(QString id) const { co_await workspace_.selectWorkspace(id); }

void GitWorkspaceAccess::setActiveRepositories(const QSet<QString>& paths) const {
  workspace_.setActiveRepositories(paths);
}

std::optional<CatalogueProject> GitWorkspaceAccess::project(const QString& id) const {
  for (const ProjectProfile& project : workspace_.settings().projects) {
    if (project.id == id) return catalogueProject(project);
  }
  return std::nullopt;
}

std::optional<CatalogueProject> GitWorkspaceAccess::projectForPath(const std::optional<QString>& path) const {
  const std::optional<ProjectProfile> project = workspace_.projectForPath(path);
  return project ? std::optional(catalogueProject(*project)) : std::nullopt;
}

bool GitWorkspaceAccess::workspaceListsProject(const QString& workspaceId, const QString& projectId) const {
  const WorkspaceProfile* workspace = findWorkspace(workspace_.settings(), workspaceId);
  if (!workspace) return false;
  for (const WorkspaceProject& entry : workspace->projects) {
    if (entry.projectId == projectId) return true;
  }
  return false;
}

std::optional<QString> GitWorkspaceAccess::notice() const { return workspace_.notice(); }

void GitWorkspaceAccess::setNotice(std::optional<QString> notice) const { workspace_.setNotice(std::move(notice)); }

ThemePreference GitWorkspaceAccess::theme() const {
  // An unknown stored value reads as the document's default.
  return fromStored<ThemePreference>(workspace_.settings().theme).value_or(ThemePreference::dark);
}

ContrastPreference GitWorkspaceAccess::contrast() const {
  return fromStored<ContrastPreference>(workspace_.settings().contrast).value_or(ContrastPreference::system);
}

ChangesView GitWorkspaceAccess::changesView() const {
  const Json& kept = workspace_.settings().kept;
  auto it = kept.find("changesView");
  return it == kept.end() ? ChangesView() : changesViewFromJson(*it);
}

QCoro::Task<void> GitWorkspaceAccess::setChangesView(ChangesView view) const {
  co_await workspace_.setChangesView(changesViewToJson(view));
}

QCoro::Task<QString> GitWorkspaceAccess::open(QString folder, QString workspaceId) const {
  WorkspaceRepositoryModel* model = co_await workspace_.open(folder, workspaceId, false);
  QString path = model->repository().path;
  co_return path;
}

bool GitWorkspaceAccess::hasModel(const QString& path) const { return workspace_.repositoryModel(path) != nullptr; }

bool GitWorkspaceAccess::ensureModel(const GitRepository& repository) const {
  if (workspace_.repositoryModel(repository.path)) return false;
  return workspace_.ensureRepositoryModel(repository) != nullptr;
}

OneShot<> GitWorkspaceAccess::refresh(const QString& path) const {
  WorkspaceRepositoryModel* model = workspace_.repositoryModel(path);
  return model ? model->refresh() : completed();
}

RepositoryModel* GitWorkspaceAccess::liveModel(const QString& path) const {
  WorkspaceRepositoryModel* model = workspace_.repositoryModel(path);
  RepositoryModel* live = model ? model->model() : nullptr;
  return live && !live->disposed() ? live : nullptr;
}

}  // namespace vexa
