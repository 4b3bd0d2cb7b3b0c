#include "vexa/app/workspace/git_workspace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "vexa/app/workspace/bool_notifier.h"
#include "vexa/app/workspace/default_branch_keeper.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/await_all.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/settings_path.h"

namespace vexa {

GitWorkspace::GitWorkspace(GitService& git, BoolNotifier* hidden, Options options)
    : git_(git), hidden_(hidden), options_(std::move(options)) {
  settingsFile_ = options_.settingsFile ? *options_.settingsFile : defaultSettings();
  const QString tokens = QFileInfo(settingsFile_).absolutePath() + QStringLiteral("/ci-tokens");
  ciCredentials_ =
      options_.makeCiCredentials ? options_.makeCiCredentials(tokens) : makeDesktopCiCredentials(tokens, options_.key);
  if (!options_.makeModel) options_.makeModel = makeRepositoryModel;

  // Request links, stack links and merge targets have no store of their own in this build; their
  // keys stay in the document as read, so there is nothing yet to follow or to answer.
  installContentTransport();
  git_.onWorktreesRemoved = [this](QSet<QString> paths, GitRepository repository) {
    return worktreesRemoved(std::move(paths), std::move(repository));
  };
  git_.onBranchesChanged = [](GitRepository, QMap<QString, std::optional<QString>>) -> QCoro::Task<void> {
    co_return;
  };
  git_.mergeTargetsOf = [](const QString&, const std::optional<QString>&) { return QStringList(); };
  gitMissing_ = git_.missing();
  git_.onMissingChanged = [this](const std::optional<GitMissing>& missing) {
    gitMissing_ = missing;
    emit workspaceChanged();
  };
}

void GitWorkspace::uninstallGitHooks() {
  git_.onMissingChanged = nullptr;
  git_.onWorktreesRemoved = nullptr;
  git_.onBranchesChanged = nullptr;
  git_.mergeTargetsOf = nullptr;
}

GitWorkspace::~GitWorkspace() {
  if (!shuttingDown_) {
    uninstallContentTransport();
    uninstallGitHooks();
  }
}

QString GitWorkspace::defaultSettings() { return settingsFilePath(); }

SecureFile& GitWorkspace::securePreferences() {
  if (!securePreferences_) {
    securePreferences_ =
        std::make_unique<SecureFile>(settingsFile_, QStringLiteral("preferences"), true, options_.key);
  }
  return *securePreferences_;
}

void GitWorkspace::setNotice(std::optional<QString> notice) {
  if (notice == notice_) return;
  notice_ = std::move(notice);
  emit workspaceChanged();
}

// ---- Preferences store ------------------------------------------------------------------------

QCoro::Task<void> GitWorkspace::load() {
  try {
    std::optional<Json> document = co_await securePreferences().readJson();
    if (!document) {
      firstLaunch_ = true;
      co_return;
    }
    prefs_.read(*document);
  } catch (const std::exception& error) {
    readOnly_ = true;
    notice_ = QStringLiteral("Could not read preferences. The existing file will be preserved: ") +
              describeError(error);
  }
  emit workspaceChanged();
}

Json GitWorkspace::preferences() const { return prefs_.toJson(); }

QCoro::Task<void> GitWorkspace::writePreferences(Json document) {
  co_await securePreferences().writeJson(std::move(document));
}

QCoro::Task<void> GitWorkspace::writePreferencesChecked(Json document) {
  if (readOnly_) throw StateError(notice_ ? *notice_ : QStringLiteral("Preferences are read-only."));
  try {
    co_await writePreferences(std::move(document));
  } catch (const std::exception& error) {
    setNotice(QStringLiteral("Could not save preferences: ") + describeError(error));
    throw;
  }
  setNotice(std::nullopt);
}

QCoro::Task<void> GitWorkspace::save() {
  if (readOnly_) co_return;
  std::function<QCoro::Task<void>()> action = [this]() -> QCoro::Task<void> {
    co_await writePreferencesChecked(preferences());
  };
  try {
    co_await queuePreferences<void>(std::move(action));
  } catch (const std::exception&) {
    // The notice keeps the failure.
  }
}

QCoro::Task<void> GitWorkspace::change(Edit edit, bool notify) {
  std::function<QCoro::Task<void>()> action = [this, edit, notify]() -> QCoro::Task<void> {
    PreferencesDocument draft = prefs_;
    if (!edit(draft)) co_return;
    co_await writePreferencesChecked(draft.toJson());
    edit(prefs_);
    if (notify) emit workspaceChanged();
  };
  co_await queuePreferences<void>(std::move(action));
}

// ---- Lifecycle -------------------------------------------------------------------------------

QString GitWorkspace::newId(const QString& prefix) const {
  const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  return prefix + QLatin1Char('-') + QString::number(micros);
}

const WorkspaceProfile* GitWorkspace::findWorkspace(const QString& id) const {
  for (const WorkspaceProfile& workspace : prefs_.workspaces) {
    if (workspace.id == id) return &workspace;
  }
  return nullptr;
}

const QList<std::pair<QString, WorkspaceRepositoryModel*>> GitWorkspace::repositories() const {
  QList<std::pair<QString, WorkspaceRepositoryModel*>> result;
  for (const OpenModel& open : repositories_) result.append({open.path, open.model.get()});
  return result;
}

WorkspaceRepositoryModel* GitWorkspace::repositoryModel(const QString& path) const {
  for (const OpenModel& open : repositories_) {
    if (open.path == path) return open.model.get();
  }
  return nullptr;
}

QCoro::Task<WorkspaceRepositoryModel*> GitWorkspace::open(QString folder, QString workspaceId, bool awaitStatus) {
  const GitRepository repository = co_await git_.open(folder);
  if (options_.snapshotRefs) options_.snapshotRefs->opened(repository);
  attachRepository(repository, workspaceId);
  WorkspaceRepositoryModel* model = repositoryModel(repository.path);
  if (!model) {
    const bool active = !activeRepositories_ || activeRepositories_->contains(repository.path);
    auto made = options_.makeModel(git_, repository, active, hidden_);
    model = made.get();
    repositories_.push_back({repository.path, std::move(made)});
  }
  prefs_.recent.removeAll(repository.path);
  prefs_.recent.prepend(repository.path);
  while (prefs_.recent.size() > kMaxRecent) prefs_.recent.removeLast();
  OneShot<> read = model->refresh();
  if (awaitStatus) {
    auto saved = changed();
    co_await awaitAll(std::move(saved), std::move(read));
  } else {
    changed();
  }
  co_return model;
}

WorkspaceRepositoryModel* GitWorkspace::ensureRepositoryModel(const GitRepository& repository) {
  if (shuttingDown_) return nullptr;
  if (WorkspaceRepositoryModel* model = repositoryModel(repository.path)) return model;
  auto made = options_.makeModel(git_, repository, false, hidden_);
  WorkspaceRepositoryModel* model = made.get();
  repositories_.push_back({repository.path, std::move(made)});
  return model;
}

void GitWorkspace::setActiveRepositories(const QSet<QString>& paths) {
  activeRepositories_ = paths;
  for (const OpenModel& open : repositories_) open.model->setActive(paths.contains(open.path));
}

QCoro::Task<void> GitWorkspace::selectWorkspace(QString id) {
  if (!findWorkspace(id) || id == prefs_.lastWorkspaceId) co_return;
  prefs_.lastWorkspaceId = id;
  co_await save();
}

QString GitWorkspace::fallbackWorkspaceId() const {
  if (findWorkspace(prefs_.lastWorkspaceId)) return prefs_.lastWorkspaceId;
  return prefs_.workspaces.first().id;
}

WorkspaceProfile GitWorkspace::profile(const QString& id) const {
  if (const WorkspaceProfile* workspace = findWorkspace(id)) return *workspace;
  return *findWorkspace(fallbackWorkspaceId());
}

std::optional<QString> GitWorkspace::startPath(const QString& workspaceId) const {
  const WorkspaceProfile* workspace = findWorkspace(workspaceId);
  if (!workspace || workspace->projects.isEmpty()) return std::nullopt;
  auto exists = [](const QString& path) { return QFileInfo(path).isDir(); };
  auto member = [&](const QString& projectId) {
    for (const WorkspaceProject& entry : workspace->projects) {
      if (entry.projectId == projectId) return true;
    }
    return false;
  };
  for (const QString& path : prefs_.recent) {
    const auto project = projectForPath(path);
    if (project && member(project->id) && exists(path)) return path;
  }
  // Members in the order the workspace shows them: pinned first, then the rest as listed.
  QList<const WorkspaceProject*> ordered;
  for (const QString& pinned : workspace->pinned) {
    for (const WorkspaceProject& entry : workspace->projects) {
      if (entry.projectId == pinned) ordered.append(&entry);
    }
  }
  for (const WorkspaceProject& entry : workspace->projects) {
    if (!workspace->pinned.contains(entry.projectId)) ordered.append(&entry);
  }
  for (const WorkspaceProject* entry : ordered) {
    if (exists(entry->path)) return entry->path;
  }
  return std::nullopt;
}

std::optional<QString> GitWorkspace::workFolder() const {
  if (!prefs_.workChatsFolder.isEmpty()) return prefs_.workChatsFolder;
  const auto home = LocalPaths::home();
  if (!home) return std::nullopt;
  return *home + QStringLiteral("/Work");
}

QCoro::Task<void> GitWorkspace::changed() {
  emit workspaceChanged();
  co_await save();
}

QCoro::Task<void> GitWorkspace::saveMergeTools(Json choice) {
  Edit edit = [choice](PreferencesDocument& document) {
    document.kept["mergeTools"] = choice;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::beginFirstLaunch() {
  QList<WorkspaceProfile> kept;
  for (const WorkspaceProfile& workspace : prefs_.workspaces) {
    if (workspace.id == QLatin1String("default")) kept.append(workspace);
  }
  if (kept.isEmpty()) kept.append(builtInWorkspaces().first());
  prefs_.workspaces = kept;
  prefs_.lastWorkspaceId = QStringLiteral("default");
  prefs_.gettingStarted = true;
  emit workspaceChanged();
  co_await save();
}

QCoro::Task<void> GitWorkspace::shutdown() {
  shuttingDown_ = true;
  for (const OpenModel& open : repositories_) open.model->dispose();
  if (pending_) {
    OneShot<> pending = *pending_;
    co_await pending;
  }
  if (defaultBranchKeeper_) defaultBranchKeeper_->dispose();
  if (previewBrowser_) previewBrowser_->dispose();
  if (previewWindows_) co_await previewWindows_->shutdown();
  previewOwnership_.dispose();
  uninstallContentTransport();
  uninstallGitHooks();
  gitMissing_.reset();
  co_await git_.dispose();
  if (ciCredentials_) ciCredentials_->dispose();
}

QCoro::Task<void> GitWorkspace::worktreesRemoved(QSet<QString> paths, GitRepository) {
  bool failed = false;
  for (const QString& path : paths) {
    previewOwnership_.dropInside(path);
    for (auto it = previewProjects_.begin(); it != previewProjects_.end();) {
      if (LocalPaths::same(it.key(), path) || LocalPaths::within(path, it.key())) {
        it = previewProjects_.erase(it);
      } else {
        ++it;
      }
    }
    try {
      co_await clearPreviewData(path);
    } catch (const std::exception&) {
      failed = true;
    }
  }
  if (failed) {
    setNotice(QStringLiteral(
        "The worktree was removed, but its preview data could not be cleared. Its store ID is kept for retry."));
  }
}

}  // namespace vexa
