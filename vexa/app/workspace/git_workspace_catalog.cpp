// Workspace and project editing, and the arrangement of a workspace's projects.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/remote_action_error.h"
#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

WorkspaceProfile* find(QList<WorkspaceProfile>& workspaces, const QString& id) {
  for (WorkspaceProfile& workspace : workspaces) {
    if (workspace.id == id) return &workspace;
  }
  return nullptr;
}

WorkspaceProfile& existing(QList<WorkspaceProfile>& workspaces, const QString& id) {
  WorkspaceProfile* workspace = find(workspaces, id);
  if (!workspace) throw StateError(QStringLiteral("Workspace no longer exists."));
  return *workspace;
}

// Trimmed, or the sentence when it is not 1 to 80 characters.
QString checkedName(const QString& name, const QString& sentence) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty() || trimmed.size() > 80) throw ArgumentError(sentence, QStringLiteral("name"), name);
  return trimmed;
}

QString workspaceName(const QString& name) {
  return checkedName(name, QStringLiteral("Enter a workspace name (1–80 characters)."));
}

// A plain function: the record's braced values would be destroyed twice inside a coroutine (g++ 12).
WorkspaceProfile newWorkspace(const QString& id, const QString& name, qint64 color) {
  return WorkspaceProfile(id, workspaceName(name), {.color = color});
}

bool isMember(const WorkspaceProfile& workspace, const QString& projectId) {
  for (const WorkspaceProject& entry : workspace.projects) {
    if (entry.projectId == projectId) return true;
  }
  return false;
}

ProjectGroup& existingGroup(WorkspaceProfile& workspace, const QString& groupId) {
  for (ProjectGroup& group : workspace.groups) {
    if (group.id == groupId) return group;
  }
  throw StateError(QStringLiteral("Group no longer exists."));
}

void dropUnusedGroups(WorkspaceProfile& workspace) {
  workspace.groups.removeIf([&](const ProjectGroup& group) {
    for (const WorkspaceProject& entry : workspace.projects) {
      if (entry.groupId == group.id) return false;
    }
    return true;
  });
}

}  // namespace

QCoro::Task<void> GitWorkspace::editWorkspaceCatalog(CatalogEdit edit, std::optional<QString> removedId) {
  Edit apply = [edit, removedId](PreferencesDocument& document) {
    // Copies through the stored form, so the edit never shares lists with the live records.
    QList<WorkspaceProfile> workspaces;
    for (const WorkspaceProfile& workspace : document.workspaces) workspaces.append(workspace.copy());
    edit(workspaces);
    document.workspaces = workspaces;
    if (removedId) {
      document.chatLinks.removeIf([&](const SavedChatLink& link) { return link.workspaceId == *removedId; });
    }
    if (!find(document.workspaces, document.lastWorkspaceId) && !document.workspaces.isEmpty()) {
      document.lastWorkspaceId = document.workspaces.first().id;
    }
    return true;
  };
  co_await change(std::move(apply));
}

QCoro::Task<WorkspaceProfile> GitWorkspace::createWorkspace(QString name, qint64 color) {
  const WorkspaceProfile created = newWorkspace(newId(QStringLiteral("workspace")), name, color);
  CatalogEdit edit = [created](QList<WorkspaceProfile>& workspaces) { workspaces.append(created); };
  co_await editWorkspaceCatalog(std::move(edit));
  co_return created;
}

QCoro::Task<void> GitWorkspace::updateWorkspace(QString id, QString name, qint64 color) {
  const QString trimmed = workspaceName(name);
  CatalogEdit edit = [id, trimmed, color](QList<WorkspaceProfile>& workspaces) {
    WorkspaceProfile& workspace = existing(workspaces, id);
    workspace.name = trimmed;
    workspace.color = color;
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

QCoro::Task<void> GitWorkspace::removeWorkspace(QString id) {
  CatalogEdit edit = [id](QList<WorkspaceProfile>& workspaces) {
    existing(workspaces, id);
    if (workspaces.size() == 1) throw StateError(QStringLiteral("Keep at least one workspace. Create another first."));
    workspaces.removeIf([&](const WorkspaceProfile& workspace) { return workspace.id == id; });
  };
  co_await editWorkspaceCatalog(std::move(edit), id);
}

QCoro::Task<void> GitWorkspace::linkProject(QString workspaceId, QString projectId) {
  CatalogEdit edit = [this, workspaceId, projectId](QList<WorkspaceProfile>& workspaces) {
    WorkspaceProfile& workspace = existing(workspaces, workspaceId);
    const ProjectProfile* project = nullptr;
    for (const ProjectProfile& known : prefs_.projects) {
      if (known.id == projectId) project = &known;
    }
    if (!project) throw StateError(QStringLiteral("Project no longer exists."));
    if (isMember(workspace, projectId)) return;
    WorkspaceProject member;
    member.projectId = projectId;
    member.path = project->path;
    workspace.projects.append(member);
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

QCoro::Task<void> GitWorkspace::unlinkProject(QString workspaceId, QString projectId) {
  CatalogEdit edit = [this, workspaceId, projectId](QList<WorkspaceProfile>& workspaces) {
    WorkspaceProfile& workspace = existing(workspaces, workspaceId);
    bool known = false;
    for (const ProjectProfile& project : prefs_.projects) known = known || project.id == projectId;
    if (!known) throw StateError(QStringLiteral("Project no longer exists."));
    if (!isMember(workspace, projectId)) {
      throw StateError(QStringLiteral("Project is no longer linked to this workspace."));
    }
    workspace.projects.removeIf([&](const WorkspaceProject& entry) { return entry.projectId == projectId; });
    workspace.pinned.removeAll(projectId);
    dropUnusedGroups(workspace);
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

QCoro::Task<ProjectProfile> GitWorkspace::relocateProject(QString projectId, QString folder) {
  std::optional<ProjectProfile> current;
  for (const ProjectProfile& project : prefs_.projects) {
    if (project.id == projectId) current = project;
  }
  if (!current) throw StateError(QStringLiteral("Project no longer exists."));
  const GitRepository repository = co_await git_.open(folder);
  for (const ProjectProfile& other : prefs_.projects) {
    if (other.id == projectId) continue;
    if (other.commonDir == repository.commonDir || other.path == repository.path) {
      throw StateError(repository.path + QStringLiteral(" already belongs to the project ") + other.name +
                       QStringLiteral(". Remove the missing project instead."));
    }
  }
  for (const OpenModel& open : repositories_) {
    if (open.model->repository().commonDir != current->commonDir) continue;
    if (RepositoryModel* model = open.model->model(); model && model->busy()) {
      throw StateError(QStringLiteral("Wait for the project operation to finish."));
    }
  }
  // Decided before the step is queued: a member elsewhere that still exists keeps its folder.
  QSet<QString> stale;
  for (const WorkspaceProfile& workspace : prefs_.workspaces) {
    for (const WorkspaceProject& entry : workspace.projects) {
      if (entry.projectId != projectId) continue;
      if (entry.path == current->path || !QFileInfo(entry.path).isDir()) stale.insert(entry.path);
    }
  }
  ProjectProfile moved = *current;
  moved.path = repository.path;
  moved.commonDir = repository.commonDir;
  const QString oldPath = current->path;
  Edit edit = [moved, stale, oldPath](PreferencesDocument& document) {
    for (ProjectProfile& project : document.projects) {
      if (project.id == moved.id) project = moved;
    }
    for (WorkspaceProfile& workspace : document.workspaces) {
      for (WorkspaceProject& entry : workspace.projects) {
        if (entry.projectId == moved.id && stale.contains(entry.path)) entry.path = moved.path;
      }
    }
    for (QString& path : document.recent) {
      if (path == oldPath) path = moved.path;
    }
    for (SavedChatLink& link : document.chatLinks) {
      if (link.cwd == oldPath) link.cwd = moved.path;
    }
    return true;
  };
  std::function<QCoro::Task<void>()> action = [this, edit, oldPath]() -> QCoro::Task<void> {
    PreferencesDocument draft = prefs_;
    edit(draft);
    co_await writePreferencesChecked(draft.toJson());
    edit(prefs_);
    for (auto it = repositories_.begin(); it != repositories_.end(); ++it) {
      if (it->path != oldPath) continue;
      std::unique_ptr<WorkspaceRepositoryModel> model = std::move(it->model);
      repositories_.erase(it);
      model->dispose();
      break;
    }
    emit workspaceChanged();
  };
  co_await queuePreferences<void>(std::move(action));
  co_return moved;
}

bool GitWorkspace::canReadRequest(const QString& provider, const QString& host, const QString& workspaceId) const {
  const WorkspaceProfile workspace = profile(workspaceId);
  for (const QString& accountId : workspace.accountIds) {
    for (const AccountProfile& account : prefs_.accounts) {
      if (account.id == accountId && toStored(account.provider) == provider && account.host == host) return true;
    }
  }
  return false;
}

// ---- Arrangement ------------------------------------------------------------------------------

QCoro::Task<void> GitWorkspace::arrangeWorkspace(QString workspaceId, std::function<bool(ProjectArrangement&)> arrange) {
  const WorkspaceProfile* live = findWorkspace(workspaceId);
  if (!live) throw StateError(QStringLiteral("Workspace no longer exists."));
  WorkspaceProfile trial = live->copy();
  ProjectArrangement trialArrangement(trial);
  if (!arrange(trialArrangement)) co_return;
  CatalogEdit edit = [workspaceId, arrange](QList<WorkspaceProfile>& workspaces) {
    ProjectArrangement arrangement(existing(workspaces, workspaceId));
    arrange(arrangement);
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

QCoro::Task<void> GitWorkspace::placeProject(QString workspaceId, QString projectId, ProjectPlace place) {
  std::function<bool(ProjectArrangement&)> arrange = [projectId, place](ProjectArrangement& arrangement) {
    return arrangement.placeProject(projectId, place);
  };
  co_await arrangeWorkspace(std::move(workspaceId), std::move(arrange));
}

QCoro::Task<void> GitWorkspace::placeGroup(QString workspaceId, QString groupId, ProjectPlace place) {
  std::function<bool(ProjectArrangement&)> arrange = [groupId, place](ProjectArrangement& arrangement) {
    return arrangement.placeGroup(groupId, place);
  };
  co_await arrangeWorkspace(std::move(workspaceId), std::move(arrange));
}

QCoro::Task<void> GitWorkspace::pinProject(QString workspaceId, QString projectId, bool pinned) {
  std::function<bool(ProjectArrangement&)> arrange = [projectId, pinned](ProjectArrangement& arrangement) {
    return arrangement.setPinned(projectId, pinned);
  };
  co_await arrangeWorkspace(std::move(workspaceId), std::move(arrange));
}

QCoro::Task<void> GitWorkspace::moveProjectToGroup(QString workspaceId, QString projectId,
                                                   std::optional<QString> groupId) {
  CatalogEdit edit = [workspaceId, projectId, groupId](QList<WorkspaceProfile>& workspaces) {
    WorkspaceProfile& workspace = existing(workspaces, workspaceId);
    WorkspaceProject* member = nullptr;
    for (WorkspaceProject& entry : workspace.projects) {
      if (entry.projectId == projectId && !member) member = &entry;
    }
    if (!member) throw StateError(QStringLiteral("Project is no longer linked to this workspace."));
    if (groupId) existingGroup(workspace, *groupId);
    member->groupId = groupId;
    dropUnusedGroups(workspace);
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

QCoro::Task<void> GitWorkspace::ungroup(QString workspaceId, QString groupId) {
  CatalogEdit edit = [workspaceId, groupId](QList<WorkspaceProfile>& workspaces) {
    WorkspaceProfile& workspace = existing(workspaces, workspaceId);
    existingGroup(workspace, groupId);
    for (WorkspaceProject& entry : workspace.projects) {
      if (entry.groupId == groupId) entry.groupId.reset();
    }
    workspace.groups.removeIf([&](const ProjectGroup& group) { return group.id == groupId; });
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

QCoro::Task<void> GitWorkspace::renameGroup(QString workspaceId, QString groupId, QString name) {
  const QString trimmed = checkedName(name, QStringLiteral("Enter a group name (1–80 characters)."));
  CatalogEdit edit = [workspaceId, groupId, trimmed](QList<WorkspaceProfile>& workspaces) {
    existingGroup(existing(workspaces, workspaceId), groupId).name = trimmed;
  };
  co_await editWorkspaceCatalog(std::move(edit));
}

}  // namespace vexa

// ---- Clones for paired devices ------------------------------------------------------------------

namespace vexa {

QCoro::Task<QString> GitWorkspace::registerHostClone(QString folder) {
  const GitRepository repository = co_await git_.open(folder);
  const QString dotGit = QDir(folder).filePath(QStringLiteral(".git"));
  struct stat info {};
  const bool plainFolder = ::lstat(QFile::encodeName(dotGit).constData(), &info) == 0 && S_ISDIR(info.st_mode);
  if (!LocalPaths::same(repository.path, folder) || !LocalPaths::same(repository.commonDir, dotGit) || !plainFolder ||
      QFileInfo(dotGit).canonicalFilePath() != QFileInfo(repository.commonDir).canonicalFilePath()) {
    throw RemoteActionError(QStringLiteral("The clone changed before project registration."), false);
  }
  std::function<QCoro::Task<QString>()> action = [this, repository]() -> QCoro::Task<QString> {
    const QList<WorkspaceProfile> candidates = prefs_.workspaces.mid(0, 32);
    if (candidates.isEmpty()) throw StateError(QStringLiteral("There is no workspace for the cloned project."));
    QString targetId = candidates.first().id;
    for (const WorkspaceProfile& candidate : candidates) {
      if (candidate.id == prefs_.lastWorkspaceId) targetId = candidate.id;
    }
    std::optional<ProjectProfile> project;
    for (const ProjectProfile& known : prefs_.projects) {
      if (!project && LocalPaths::same(known.commonDir, repository.commonDir)) project = known;
    }
    const bool isNew = !project;
    if (isNew) {
      // Built field by field: g++ 12 destroys an aggregate's temporaries twice inside a coroutine.
      ProjectProfile made;
      made.id = projectIdOf(repository.commonDir);
      made.name = repository.name();
      made.path = repository.path;
      made.commonDir = repository.commonDir;
      project = made;
    }
    QSet<QString> members;
    for (const WorkspaceProfile& candidate : candidates) {
      for (const WorkspaceProject& member : candidate.projects) members.insert(member.projectId);
    }
    if (!members.contains(project->id) && members.size() >= 256) {
      throw RemoteActionError(QStringLiteral("The host project catalog is full."), false);
    }
    const WorkspaceProfile* target = findWorkspace(targetId);
    if (isMember(*target, project->id)) co_return project->id;
    const ProjectProfile added = *project;
    WorkspaceProject member;
    member.projectId = added.id;
    member.path = repository.path;
    Edit edit = [added, member, targetId](PreferencesDocument& document) {
      bool known = false;
      for (const ProjectProfile& entry : document.projects) known = known || entry.id == added.id;
      if (!known) document.projects.append(added);
      if (WorkspaceProfile* workspace = find(document.workspaces, targetId); workspace && !isMember(*workspace, added.id)) {
        workspace->projects.append(member);
      }
      return true;
    };
    PreferencesDocument draft = prefs_;
    edit(draft);
    co_await writePreferencesChecked(draft.toJson());
    edit(prefs_);
    emit workspaceChanged();
    co_return added.id;
  };
  co_return co_await queuePreferences<QString>(std::move(action));
}

}  // namespace vexa
