#include <QDir>
#include <QFileInfo>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/workspace_git.h"
#include "vexa/core/git/repository_scanner.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

QCoro::Task<void> GitWorkspace::rememberFolder(QString path, QStringList seen) {
  const SavedFolder folder{path, seen.mid(0, SavedFolder::maxSeen)};
  Edit edit = [folder](PreferencesDocument& document) {
    QList<SavedFolder> list{folder};
    for (const SavedFolder& saved : document.savedFolders) {
      if (saved.path != folder.path) list.append(saved);
    }
    document.savedFolders = list.mid(0, SavedFolder::maxFolders);
    return true;
  };
  co_await change(std::move(edit));
  setNewRepositoryCount(path, std::nullopt);
}

void GitWorkspace::setNewRepositoryCount(const QString& path, std::optional<int> count) {
  if (shuttingDown_) return;
  const auto it = newRepositoryCounts_.constFind(path);
  const std::optional<int> current =
      it == newRepositoryCounts_.constEnd() ? std::nullopt : std::optional<int>(*it);
  if (current == count) return;
  QMap<QString, int> next = newRepositoryCounts_;
  next.remove(path);
  if (count) next.insert(path, *count);
  newRepositoryCounts_ = next;
  emit workspaceChanged();
}

QCoro::Task<void> GitWorkspace::scanSavedFolders() {
  RepositoryScanner scanner = RepositoryScanner::forFolders(LocalPaths::home());
  scanner.maxDepth = 4;
  scanner.maxFolders = 100'000;
  scanner.guarded.clear();
  const QList<SavedFolder> folders = prefs_.savedFolders;
  for (const SavedFolder& folder : folders) {
    if (shuttingDown_) co_return;
    std::unique_ptr<RepositoryScanStream> stream = scanner.scanInWorker(folder.path);
    QSet<QString> fresh;
    bool finished = false;
    bool stopped = false;
    OneShot<> done;
    QObject::connect(stream.get(), &RepositoryScanStream::event, this, [&](const RepositoryScanEvent& event) {
      if (stopped) return;
      if (shuttingDown_) {
        stopped = true;
        stream->cancel();
        QMetaObject::invokeMethod(this, [done]() mutable { done.complete(); }, Qt::QueuedConnection);
        return;
      }
      if (const auto* found = std::get_if<RepositoryScanFound>(&event)) {
        const FoundRepository& repository = found->repository;
        if (folder.seen.contains(repository.commonDir)) return;
        for (const ProjectProfile& project : prefs_.projects) {
          if (project.path == repository.path ||
              (!project.commonDir.isEmpty() && project.commonDir == repository.commonDir)) {
            return;
          }
        }
        fresh.insert(repository.commonDir);
      } else if (std::holds_alternative<RepositoryScanFinished>(event)) {
        finished = true;
      }
    });
    QObject::connect(stream.get(), &RepositoryScanStream::failed, this, [&](std::exception_ptr) {
      QMetaObject::invokeMethod(this, [done]() mutable { done.complete(); }, Qt::QueuedConnection);
    });
    QObject::connect(stream.get(), &RepositoryScanStream::ended, this, [&] {
      // Resumed from the event loop: the stream is still inside its own signal here.
      QMetaObject::invokeMethod(this, [done]() mutable { done.complete(); }, Qt::QueuedConnection);
    });
    stream->listen();
    co_await done;
    if (stopped || shuttingDown_) co_return;
    if (!finished) continue;
    // A folder saved again meanwhile is a different entry, counted at its own saving.
    bool same = false;
    for (const SavedFolder& saved : prefs_.savedFolders) {
      if (saved.path == folder.path) {
        same = saved == folder;
        break;
      }
    }
    if (same) setNewRepositoryCount(folder.path, int(fresh.size()));
  }
}

ProjectProfile GitWorkspace::attachRepository(const GitRepository& repository, const QString& workspaceId) {
  if (!findWorkspace(workspaceId)) throw StateError(QStringLiteral("Workspace no longer exists"));
  QList<ProjectProfile> candidates;
  for (const ProjectProfile& project : prefs_.projects) {
    if (project.commonDir == repository.commonDir || project.path == repository.path) candidates.append(project);
  }
  std::optional<ProjectProfile> chosen;
  for (const ProjectProfile& candidate : candidates) {
    if (candidate.commonDir == repository.commonDir) {
      chosen = candidate;
      break;
    }
  }
  if (!chosen && !candidates.isEmpty()) chosen = candidates.first();
  const ProjectProfile result{chosen ? chosen->id : projectIdOf(repository.commonDir),
                              chosen ? chosen->name : repository.name(),
                              chosen ? chosen->path : repository.path, repository.commonDir};
  bool stored = false;
  for (ProjectProfile& project : prefs_.projects) {
    if (project.id == result.id) {
      project = result;
      stored = true;
    }
  }
  if (!stored) prefs_.projects.append(result);

  for (const ProjectProfile& other : candidates) {
    if (other.id == result.id) continue;
    for (WorkspaceProfile& workspace : prefs_.workspaces) {
      const WorkspaceProject* otherEntry = nullptr;
      bool hasResult = false;
      for (const WorkspaceProject& entry : workspace.projects) {
        if (entry.projectId == other.id && !otherEntry) otherEntry = &entry;
        if (entry.projectId == result.id) hasResult = true;
      }
      if (otherEntry && !hasResult) {
        WorkspaceProject moved = *otherEntry;
        moved.projectId = result.id;
        workspace.projects.append(moved);
      }
      workspace.projects.removeIf([&](const WorkspaceProject& entry) { return entry.projectId == other.id; });
      const qsizetype at = workspace.pinned.indexOf(other.id);
      if (at >= 0) {
        if (workspace.pinned.contains(result.id)) {
          workspace.pinned.removeAt(at);
        } else {
          workspace.pinned[at] = result.id;
        }
      }
    }
    prefs_.projects.removeIf([&](const ProjectProfile& project) { return project.id == other.id; });
  }

  for (WorkspaceProfile& workspace : prefs_.workspaces) {
    if (workspace.id != workspaceId) continue;
    bool member = false;
    for (WorkspaceProject& entry : workspace.projects) {
      if (entry.projectId == result.id) {
        entry.path = repository.path;
        member = true;
      }
    }
    if (!member) workspace.projects.append(WorkspaceProject{result.id, repository.path, {}, {}, {}, {}});
  }
  return result;
}

QCoro::Task<FolderImport> GitWorkspace::importRepositories(QString workspaceId, QStringList paths,
                                                           std::optional<QString> groupName,
                                                           std::optional<QString> groupPath) {
  std::optional<QString> name;
  if (groupName) {
    name = groupName->trimmed();
    if (name->isEmpty() || name->size() > 80) {
      throw FormatError(QStringLiteral("Enter a group name (1–80 characters)."));
    }
  }
  FolderImport result;
  QList<GitRepository> opened;
  for (const QString& path : paths) {
    try {
      GitRepository repository = co_await workspace_git::open(git_, path);
      const QFileInfo common(repository.commonDir);
      if (common.fileName() == QLatin1String(".git")) {
        const QString main = common.absolutePath();
        if (main != repository.path && QFileInfo(main).isDir()) {
          GitRepository mainRepository = co_await workspace_git::open(git_, main);
          repository = mainRepository;
        }
      }
      opened.append(repository);
    } catch (const std::exception& error) {
      result.failures.insert(path, describeError(error));
    }
  }
  if (!findWorkspace(workspaceId)) throw StateError(QStringLiteral("Workspace no longer exists."));

  QSet<QString> before;
  for (const WorkspaceProject& entry : findWorkspace(workspaceId)->projects) before.insert(entry.projectId);

  std::optional<ProjectGroup> group;
  if (name) {
    const QString folder = groupPath.value_or(QString());
    for (const ProjectGroup& existing : findWorkspace(workspaceId)->groups) {
      if (existing.path == folder) {
        group = existing;
        break;
      }
    }
    if (!group) group = ProjectGroup{newId(QStringLiteral("group")), *name, folder};
    for (WorkspaceProfile& workspace : prefs_.workspaces) {
      if (workspace.id == workspaceId && !workspace.groups.contains(*group)) workspace.groups.append(*group);
    }
  }

  QSet<QString> met;
  for (const GitRepository& repository : opened) {
    const ProjectProfile project = attachRepository(repository, workspaceId);
    if (before.contains(project.id) || met.contains(project.id)) continue;
    met.insert(project.id);
    for (WorkspaceProfile& workspace : prefs_.workspaces) {
      if (workspace.id != workspaceId) continue;
      for (WorkspaceProject& entry : workspace.projects) {
        if (entry.projectId == project.id) {
          entry.groupId = group ? std::optional<QString>(group->id) : std::nullopt;
        }
      }
    }
    ++result.added;
  }
  for (WorkspaceProfile& workspace : prefs_.workspaces) {
    if (workspace.id != workspaceId) continue;
    workspace.groups.removeIf([&](const ProjectGroup& candidate) {
      for (const WorkspaceProject& entry : workspace.projects) {
        if (entry.groupId == candidate.id) return false;
      }
      return true;
    });
  }
  co_await changed();
  result.alreadyHere = int(opened.size()) - result.added;
  co_return result;
}

}  // namespace vexa
