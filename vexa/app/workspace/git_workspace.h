#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/workspace/agent_grants.h"
#include "vexa/app/workspace/workspace_services.h"
#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_transfers.h"
#include "vexa/core/theme/custom_palette.h"
#include "vexa/core/theme/theme_choices.h"
#include "vexa/core/workspaces/chat_link.h"
#include "vexa/core/workspaces/preferences_document.h"
#include "vexa/core/workspaces/project_arrangement.h"
#include "vexa/core/workspaces/workspace_metadata.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

class BoolNotifier;
class DefaultBranchKeeper;
class GitService;
class SecureFile;
class StoreKey;

// What an import of repositories did.
struct FolderImport {
  int added = 0;
  int alreadyHere = 0;
  QMap<QString, QString> failures;  // path to the sentence saying why it did not open
  bool operator==(const FolderImport&) const = default;
};

// Where an account is used, over all workspaces.
struct AccountUsage {
  int workspaces = 0;  // workspaces that link it
  int defaults = 0;    // workspace default authors and transports naming it, each counted
  int projects = 0;    // member projects whose author, CI account or transport names it
  bool operator==(const AccountUsage&) const = default;
};

// The application's one settings-and-catalogue object: workspaces, projects, accounts, every
// preference (kept in one encrypted document) and one live model per open repository. Lives on
// the UI thread. Every change of a preference is one step of the preferences queue; most
// setters write the whole document first and change memory only after the write succeeded.
class GitWorkspace : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRecent = 20;

  struct Options {
    std::optional<QString> settingsFile;  // else defaultSettings()
    std::shared_ptr<StoreKey> key;        // else the process's store key
    RepositoryModelFactory makeModel;     // else live repository models
    std::shared_ptr<SnapshotRefs> snapshotRefs;
    std::function<std::unique_ptr<CiCredentials>(const QString& tokenFolder)> makeCiCredentials;
    std::function<std::unique_ptr<PreviewBrowserBroker>(std::function<UserAllowances()>)> makePreviewBrowser;
    std::function<std::unique_ptr<LivePreviewWindows>(PreviewBrowserBroker&, PreviewWindowsHooks)>
        makePreviewWindows;
  };

  GitWorkspace(GitService& git, BoolNotifier* hidden, Options options = {});
  ~GitWorkspace() override;

  // $VEXA_SETTINGS when set, else "vexa/settings.secure" in the user's configuration folder.
  static QString defaultSettings();

  // ---- Preferences store ---------------------------------------------------------------------
  // Reads and applies the document; never fails (an unreadable file makes the store read-only).
  QCoro::Task<void> load();
  // Writes the whole document behind the queued steps; nothing while read-only; drops failures.
  QCoro::Task<void> save();
  // Runs the action after every action queued before it; answers the action's own outcome.
  template <typename T>
  QCoro::Task<T> queuePreferences(std::function<QCoro::Task<T>()> action);
  // Refuses while read-only; sets or clears the notice.
  QCoro::Task<void> writePreferencesChecked(Json document);
  // The write itself.
  virtual QCoro::Task<void> writePreferences(Json document);
  // The whole document from the current state.
  Json preferences() const;

  const QString& settingsFile() const { return settingsFile_; }
  bool readOnly() const { return readOnly_; }
  bool firstLaunch() const { return firstLaunch_; }
  const std::optional<QString>& notice() const { return notice_; }
  void setNotice(std::optional<QString> notice);
  void dismissNotice() { setNotice(std::nullopt); }
  // Completes when the last queued action has finished; none while the queue is idle.
  const std::optional<OneShot<>>& pendingPreferences() const { return pending_; }
  // Every preference-backed value and the catalogue.
  const PreferencesDocument& settings() const { return prefs_; }

  // ---- Lifecycle -----------------------------------------------------------------------------
  QCoro::Task<WorkspaceRepositoryModel*> open(QString folder, QString workspaceId, bool awaitStatus = true);
  // Adds an inactive model for the repository unless one is open; answers the path's model, none
  // once shutting down.
  WorkspaceRepositoryModel* ensureRepositoryModel(const GitRepository& repository);
  void setActiveRepositories(const QSet<QString>& paths);
  QCoro::Task<void> selectWorkspace(QString id);
  WorkspaceProfile profile(const QString& id) const;
  QString fallbackWorkspaceId() const;
  std::optional<QString> startPath(const QString& workspaceId) const;
  std::optional<QString> workFolder() const;
  QCoro::Task<void> changed();
  QCoro::Task<void> beginFirstLaunch();
  QCoro::Task<void> shutdown();
  QString newAccountId() const { return newId(QStringLiteral("account")); }
  // The merge tools' save hook: writes their choice ({default, repositories}) under "mergeTools".
  QCoro::Task<void> saveMergeTools(Json choice);

  GitService& git() const { return git_; }
  const QList<std::pair<QString, WorkspaceRepositoryModel*>> repositories() const;
  WorkspaceRepositoryModel* repositoryModel(const QString& path) const;
  const std::optional<QSet<QString>>& activeRepositories() const { return activeRepositories_; }
  const std::optional<GitMissing>& gitMissing() const { return gitMissing_; }
  bool shuttingDown() const { return shuttingDown_; }
  LivePreviewOwnership& previewOwnership() { return previewOwnership_; }
  CiCredentials* ciCredentials() const { return ciCredentials_.get(); }

  // ---- Saved folders and imports -------------------------------------------------------------
  QCoro::Task<void> rememberFolder(QString path, QStringList seen);
  QCoro::Task<void> scanSavedFolders();
  QCoro::Task<FolderImport> importRepositories(QString workspaceId, QStringList paths,
                                               std::optional<QString> groupName = std::nullopt,
                                               std::optional<QString> groupPath = std::nullopt);
  ProjectProfile attachRepository(const GitRepository& repository, const QString& workspaceId);
  const QMap<QString, int>& newRepositoryCounts() const { return newRepositoryCounts_; }

  // ---- Project lookup and preview bookkeeping ------------------------------------------------
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>& path) const;
  std::optional<ProjectProfile> previewProjectForPath(const QString& worktree) const;
  QCoro::Task<void> readPreviewProject(QString worktree);
  QCoro::Task<QString> previewStoreId(QString worktree);
  QCoro::Task<void> clearPreviewData(QString folder);
  std::optional<QString> groupFolderOf(const QString& path) const;
  bool projectsShareWorkspace(const QString& first, const QString& second) const;
  PreviewBrowserBroker& previewBrowser();
  LivePreviewWindows& previewWindows();
  // Fast-forwards the default branch of the projects that allow it; made on first use.
  DefaultBranchKeeper& defaultBranchKeeper();
  const QMap<QString, QString>& previewProjects() const { return previewProjects_; }

  // ---- Settings setters ----------------------------------------------------------------------
  // Appearance: memory first, saved in the background.
  QCoro::Task<void> setTheme(ThemePreference theme);
  QCoro::Task<void> setContrast(ContrastPreference contrast);
  QCoro::Task<void> setTextScale(std::optional<double> scale);
  QCoro::Task<void> stepTextScale(int direction, double current);
  QCoro::Task<void> setPalettes(std::optional<QString> light, std::optional<QString> dark);
  QCoro::Task<void> setPalettesLinked(bool linked, QString paletteId);
  // Saved first.
  QCoro::Task<SavedCustomPalette> saveCustomPalette(CustomPalette palette, std::optional<QString> id = std::nullopt,
                                                    bool light = false, bool dark = false);
  QCoro::Task<void> deleteCustomPalette(QString id);
  std::optional<SavedCustomPalette> customPalette(const QString& id) const;
  QList<SavedCustomPalette> customPalettes() const;
  QCoro::Task<void> setDiffSplit(bool value);
  // The changes view new pages start with, in its stored form; an equal stored form writes nothing.
  // Notifies nobody.
  QCoro::Task<void> setChangesView(Json view);
  QCoro::Task<void> setImageHighlight(std::optional<QString> color, double intensity);
  QCoro::Task<void> setImageNearDivider(bool value);
  QCoro::Task<void> setChatNotifications(bool value);
  QCoro::Task<void> setClaudeLiveStatus(bool value);
  QCoro::Task<void> setAgentsInApp(bool value);
  QCoro::Task<void> setAgentWrites(AgentWrites value);
  QCoro::Task<void> setArchiveIdleChats(bool value);
  QCoro::Task<void> setChatReplySuggestions(bool value);
  QCoro::Task<void> setAgentCredit(bool value);
  QCoro::Task<void> setOrchestratorWorkers(int count);
  QCoro::Task<void> setLimitReminders(bool value);
  QCoro::Task<void> setResumeAtReset(bool value);
  QCoro::Task<void> setLimitResetClock(bool value);
  QCoro::Task<void> setWorkChatsFolder(QString path);
  QCoro::Task<void> setComputerUseChats(bool value);
  // Their readers belong to the computer-use features; the stored lists are kept as written.
  QCoro::Task<void> setComputerUseGrants(QList<ComputerUseGrant> grants);
  QCoro::Task<void> setOutsideAgents(QList<OutsideAgentGrant> grants);
  QCoro::Task<void> setShellIntegration(bool value);
  QCoro::Task<void> setKeepTerminalScrollback(bool value);
  QCoro::Task<void> setCrashReports(bool value);
  QCoro::Task<void> setGettingStarted(bool value);
  QCoro::Task<void> setWorktreeSubmodules(QString value);
  static QString paletteId(const std::optional<QString>& value);

  // ---- Chat permission modes, agents and models ----------------------------------------------
  std::optional<ChatPermissionMode> chatPermissionModeFor(const QString& folder,
                                                          AgentProvider provider = AgentProvider::claudeCode,
                                                          std::optional<QString> workspaceId = std::nullopt) const;
  std::optional<QString> listing(const std::optional<QString>& projectId) const;
  QCoro::Task<void> setChatPermissionMode(std::optional<ChatPermissionMode> mode,
                                          AgentProvider provider = AgentProvider::claudeCode);
  QCoro::Task<void> setWorkspaceChatPermissionMode(QString workspaceId, std::optional<ChatPermissionMode> mode,
                                                   AgentProvider provider = AgentProvider::claudeCode);
  QCoro::Task<void> setProjectChatPermissionMode(QString projectId, std::optional<ChatPermissionMode> mode,
                                                 AgentProvider provider = AgentProvider::claudeCode);
  QCoro::Task<void> setWorkChatPermissionMode(std::optional<ChatPermissionMode> mode,
                                              AgentProvider provider = AgentProvider::claudeCode);
  QCoro::Task<void> setChatAgent(std::optional<QString> agent, std::optional<QString> acp = std::nullopt,
                                 bool conflicts = false, std::optional<QString> login = std::nullopt);
  QCoro::Task<void> setChatModel(QString agent, std::optional<QString> effort, std::optional<QString> model,
                                 bool conflicts = false);
  QCoro::Task<void> setChatChoices(NewChatChoices choices);
  QCoro::Task<void> setQuietMcpServer(QString loginKey, QString server, bool quiet);

  // ---- Allowance answers ---------------------------------------------------------------------
  const UserAllowances& allowances() const { return prefs_.allowances; }
  QCoro::Task<void> answerAllowance(Allowance allowance);
  QCoro::Task<void> takeBackAllowance(QString key);

  // ---- Commit identity and transports --------------------------------------------------------
  // The Git identity to commit as for a path seen from a workspace; none: the repository's own
  // settings. A member's choice wins over the workspace default, even when it no longer resolves.
  std::optional<AccountProfile> commitIdentity(const QString& workspaceId, const QString& path) const;
  // The account whose SSH key or token remote commands use; none: installed credentials.
  std::optional<AccountProfile> transportAccount(const QString& workspaceId, const QString& path) const;
  QCoro::Task<std::optional<GitTransport>> transportFor(QString workspaceId, QString path);
  // Fails with a GitFailure when the account asks for its HTTPS token and none is saved.
  QCoro::Task<GitTransport> transportOf(AccountProfile account);
  // The transport of the first workspace (in catalogue order) that has the repository's project.
  QCoro::Task<std::optional<GitTransport>> contentTransport(GitRepository repository);
  // The user name that goes with an account's token over HTTPS.
  static QString gitUsername(const AccountProfile& account);
  // Without a project id the workspace default changes ("repository" is stored as none); with
  // one, the member's choice is stored as given.
  QCoro::Task<void> setCommitIdentity(QString workspaceId, std::optional<QString> accountId,
                                      std::optional<QString> projectId = std::nullopt);
  // Likewise, with "installed" as the marker.
  QCoro::Task<void> setTransportAccount(QString workspaceId, std::optional<QString> accountId,
                                        std::optional<QString> projectId = std::nullopt);

  // ---- Accounts (git_workspace_accounts.cpp) -------------------------------------------------
  // Each is one queued edit, written before memory changes. Input errors of putAccount are raised
  // before anything is queued.
  QCoro::Task<void> putAccount(AccountProfile account, QString workspaceId);
  QCoro::Task<void> linkAccount(QString workspaceId, QString accountId);
  QCoro::Task<void> unlinkAccount(QString workspaceId, QString accountId);
  QCoro::Task<void> setCiAccount(QString workspaceId, QString projectId, QString accountId);
  QCoro::Task<void> recordCiUse(AccountProfile account);
  // Removes the account everywhere, then deletes its saved token.
  QCoro::Task<void> deleteAccount(QString accountId);
  AccountUsage accountUsage(const QString& accountId) const;
  // Stores a signed-in profile: the secret goes to the token vault first, and the previous token
  // is put back (or the new one deleted) when the profile cannot be stored.
  QCoro::Task<void> saveAccount(AccountProfile account, QString workspaceId, std::optional<QString> secret);
  // Raises putAccount's input errors.
  static void checkAccount(const AccountProfile& account);

  // ---- Workspace and project editing (git_workspace_catalog.cpp) ------------------------------
  // Each completes once the change is saved and visible; a failed write changes nothing.
  QCoro::Task<WorkspaceProfile> createWorkspace(QString name, qint64 color);
  QCoro::Task<void> updateWorkspace(QString id, QString name, qint64 color);
  QCoro::Task<void> removeWorkspace(QString id);
  QCoro::Task<void> linkProject(QString workspaceId, QString projectId);
  QCoro::Task<void> unlinkProject(QString workspaceId, QString projectId);
  QCoro::Task<ProjectProfile> relocateProject(QString projectId, QString folder);
  // A clone made for a paired device becomes a member of the selected workspace (first 32 only);
  // answers its project id. Refusals are RemoteActionErrors.
  QCoro::Task<QString> registerHostClone(QString folder);
  // Whether the workspace has an account of the link's provider and host.
  bool canReadRequest(const QString& provider, const QString& host, const QString& workspaceId) const;
  // Arrangement of a workspace's projects; nothing is saved when the arrangement does not change.
  QCoro::Task<void> placeProject(QString workspaceId, QString projectId, ProjectPlace place);
  QCoro::Task<void> placeGroup(QString workspaceId, QString groupId, ProjectPlace place);
  QCoro::Task<void> pinProject(QString workspaceId, QString projectId, bool pinned);
  QCoro::Task<void> moveProjectToGroup(QString workspaceId, QString projectId, std::optional<QString> groupId);
  QCoro::Task<void> ungroup(QString workspaceId, QString groupId);
  QCoro::Task<void> renameGroup(QString workspaceId, QString groupId, QString name);

  // ---- Workspace metadata export and import (git_workspace_metadata.cpp) ------------------------
  // The catalogue as the export file's text; never a token.
  QByteArray exportMetadata() const;
  // Checks the whole text, then adds what is missing in one queued step; the summary's sentence
  // says what changed. Nothing is written when nothing is new.
  QCoro::Task<WorkspaceImportSummary> importMetadata(QByteArray text);
  // At most the size limit plus one byte, opened without blocking, so a pipe or device cannot hang it.
  static QCoro::Task<QByteArray> readMetadataFile(QString path);
  static QCoro::Task<void> writeMetadataFile(QString path, QByteArray text);

  // ---- Backup and size settings, draft agents (git_workspace_backups.cpp) ------------------------
  QCoro::Task<void> setBackupsEnabled(bool enabled);
  QCoro::Task<void> setBackupStorage(qint64 keepCount, qint64 keepDays, QString path);
  QCoro::Task<void> setSizeLimit(qint64 bytes);
  QCoro::Task<void> setDraftAgent(QString word);
  QCoro::Task<void> setDraftModel(QString agent, std::optional<QString> effort, std::optional<QString> model);
  QCoro::Task<void> setDraftPrompt(QString kind, std::optional<QString> prompt);

  // ---- Project recipes and actions (stored forms: {"name", "steps"}) --------------------------
  QCoro::Task<void> setWorktreeRecipe(QString projectId, std::optional<Json> recipe);
  QCoro::Task<void> trustWorktreeRecipe(QString projectId, QString digest);
  QCoro::Task<void> setArchiveRecipe(QString projectId, std::optional<Json> recipe);
  QCoro::Task<void> trustArchiveRecipe(QString projectId, QString digest);
  QCoro::Task<void> setProjectActions(QString projectId, QList<ProjectAction> actions);
  // The digest a recipe is trusted by: its steps and the folder it runs from, never its name.
  static QString recipeFingerprint(const QString& source, const Json& steps);

  // ---- Repository-keyed lists and links (git_workspace_settings.cpp) ---------------------------
  QCoro::Task<void> setHiddenSuggestions(QString projectId, QStringList suggestions);
  QCoro::Task<void> setHistoryBranches(QString projectId, HistoryBranches branches);
  QCoro::Task<void> setAgentBranchPrefixes(QStringList prefixes);
  // The values whose records belong to other features, in their stored JSON form until those
  // records exist: the update gets the value held when its step runs; answering it unchanged
  // writes nothing. Keys: "mergeTargets", "stackLinks", "issueLinks", "requestLinks",
  // "flowTriggers", "orchestratorGroups".
  QCoro::Task<void> updateStoredValue(QString key, std::function<Json(const Json&)> update);
  QCoro::Task<void> updateTaskSchedules(std::function<Json(const Json&)> update);

  // ---- Chat links and chat list marks (git_workspace_chats.cpp) --------------------------------
  std::optional<ChatLink> chatLink(const QString& sessionId) const;
  QCoro::Task<void> linkChat(QString sessionId, ChatLink link);
  QCoro::Task<void> addChatFolder(QString sessionId, QString folder);
  // Drops the saved chat project and detaches the links that name it.
  QCoro::Task<void> removeChatProject(QString projectId);
  QCoro::Task<void> setCodexProjectsRead(bool value);
  QCoro::Task<void> dismissChatImport();
  bool reasoningShownFor(const QString& folder) const;
  QCoro::Task<void> setReasoningShown(QString folder, bool shown);
  QCoro::Task<void> recordJumpPick(QString target);
  // `view` is "projects" or "folders"; the update gets and answers {pinned, hidden}.
  QCoro::Task<void> updateChatGroupMarks(
      QString view, std::function<std::pair<QStringList, QStringList>(QStringList, QStringList)> update);

 signals:
  // Anything shown from the workspace may have changed.
  void workspaceChanged();

 protected:
  // One queued change: the edit builds the document from a private copy, and only after the
  // write succeeded runs again on the live state. An edit answering false ends the step unwritten.
  QCoro::Task<void> change(std::function<bool(PreferencesDocument&)> edit, bool notify = true);

 private:
  void uninstallGitHooks();
  // One queued edit of the workspace list: on copies first, then on the live list after the write.
  // With `removedId`, that workspace's chat links go too.
  using CatalogEdit = std::function<void(QList<WorkspaceProfile>&)>;
  QCoro::Task<void> editWorkspaceCatalog(CatalogEdit edit, std::optional<QString> removedId = std::nullopt);
  QCoro::Task<void> arrangeWorkspace(QString workspaceId, std::function<bool(ProjectArrangement&)> arrange);
  using Edit = std::function<bool(PreferencesDocument&)>;
  struct OpenModel {
    QString path;
    std::unique_ptr<WorkspaceRepositoryModel> model;
  };

  SecureFile& securePreferences();
  QString newId(const QString& prefix) const;
  const WorkspaceProfile* findWorkspace(const QString& id) const;
  void setNewRepositoryCount(const QString& path, std::optional<int> count);
  QCoro::Task<void> worktreesRemoved(QSet<QString> paths, GitRepository repository);
  QCoro::Task<void> removePreviewData(QString folder);
  QCoro::Task<void> setAllowances(std::function<UserAllowances(const UserAllowances&)> next);
  QCoro::Task<void> setFlag(bool PreferencesDocument::*field, bool value, bool onlyWhenDifferent = false);
  // Commit identity and transports.
  std::optional<AccountProfile> chosenAccount(const QString& workspaceId, const QString& path, bool transport) const;
  void installContentTransport();
  void uninstallContentTransport();

  GitService& git_;
  BoolNotifier* hidden_;
  Options options_;
  QString settingsFile_;
  std::unique_ptr<SecureFile> securePreferences_;
  PreferencesDocument prefs_;
  bool readOnly_ = false;
  bool firstLaunch_ = false;
  std::optional<QString> notice_;
  std::optional<OneShot<>> pending_;

  LivePreviewOwnership previewOwnership_;
  QMap<QString, QString> previewProjects_;
  std::unique_ptr<PreviewBrowserBroker> previewBrowser_;
  std::unique_ptr<LivePreviewWindows> previewWindows_;
  std::unique_ptr<DefaultBranchKeeper> defaultBranchKeeper_;
  std::unique_ptr<CiCredentials> ciCredentials_;
  std::optional<GitMissing> gitMissing_;
  std::vector<OpenModel> repositories_;
  std::optional<QSet<QString>> activeRepositories_;
  QMap<QString, int> newRepositoryCounts_;
  bool shuttingDown_ = false;
  bool ownsContentTransport_ = false;
};

template <typename T>
QCoro::Task<T> GitWorkspace::queuePreferences(std::function<QCoro::Task<T>()> action) {
  // Chained at the call, so actions run in call order; the tail never fails.
  OneShot<> previous = pending_ ? *pending_ : OneShot<>();
  if (!pending_) previous.complete();
  OneShot<> mine;
  pending_ = mine;
  co_await previous;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await action();
    } else {
      T result = co_await action();
      value.emplace(std::move(result));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (pending_ && pending_->sameAs(mine)) pending_.reset();
  mine.complete();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*value);
}

}  // namespace vexa
