#include "vexa/features/sidebar/domain/workspace_folders.h"

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/repository_model.h"

namespace vexa {

QString WorkspaceFolders::slash(const QString& text) {
  QString portable = text;
  portable.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return portable;
}

WorkspaceFolders::WorkspaceFolders(const GitWorkspace& workspace, std::optional<QString> workspaceId,
                                   CommonDirOf commonDirOf)
    : commonDirOf_(std::move(commonDirOf)) {
  const PreferencesDocument& settings = workspace.settings();
  QList<const WorkspaceProfile*> chosen;
  for (const WorkspaceProfile& profile : settings.workspaces) {
    if (!workspaceId || profile.id == *workspaceId) chosen << &profile;
  }
  QList<ProjectProfile> projects;
  if (workspaceId) {
    for (const WorkspaceProfile* profile : chosen) {
      for (const WorkspaceProject& member : profile->projects) {
        for (const ProjectProfile& project : settings.projects) {
          if (project.id == member.projectId) {
            projects << project;
            break;
          }
        }
      }
    }
  } else {
    projects = settings.projects;
  }
  QSet<QString> chosenIds;
  QStringList paths;
  for (const ProjectProfile& project : projects) {
    chosenIds.insert(project.id);
    if (!project.commonDir.isEmpty()) commonDirs_.insert(project.commonDir);
    paths << project.path;
  }
  for (const WorkspaceProfile& profile : settings.workspaces) {
    for (const WorkspaceProject& member : profile.projects) {
      if (chosenIds.contains(member.projectId)) paths << member.path;
    }
  }
  for (const auto& [path, open] : workspace.repositories()) {
    if (!open || !commonDirs_.contains(open->repository().commonDir)) continue;
    paths << open->repository().path;
    const RepositoryModel* model = open->model();
    if (!model || !model->snapshot()) continue;
    for (const GitWorktree& worktree : model->snapshot()->worktrees) paths << worktree.path;
  }
  for (const QString& path : paths) {
    if (!path.isEmpty()) folders_.insert(slash(path));
  }
  for (const WorkspaceProfile* profile : chosen) {
    for (const ProjectGroup& group : profile->groups) {
      if (!group.path.isEmpty()) groupFolders_.insert(slash(group.path));
    }
  }
}

bool WorkspaceFolders::contains(const QString& path) const {
  const QString portable = slash(path);
  if (groupFolders_.contains(portable)) return true;
  for (const QString& folder : folders_) {
    if (portable == folder) return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (portable.startsWith(prefix)) return true;
  }
  if (commonDirs_.isEmpty() || !commonDirOf_) return false;
  const std::optional<QString> common = commonDirOf_(path);
  return common && commonDirs_.contains(*common);
}

}  // namespace vexa
