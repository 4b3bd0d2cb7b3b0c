#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa_ui/src/controls/app_dialogs.h"

class QVBoxLayout;

namespace vexa {

class DefaultBranchKeeper;
class GitWorkspace;
struct ProjectProfile;
struct WorkspaceProfile;

enum class WorkspaceSettingsPage { projects, accounts, workspace };

using WorkspaceAction = std::function<QCoro::Task<void>()>;

// What the manager window shows besides the catalogue.
struct WorkspaceManagerData {
  bool busy = false;
  std::optional<QString> error;
  std::optional<QString> notice;
  QStringList openProjects;  // member rows with their settings unfolded
  WorkspaceSettingsPage page = WorkspaceSettingsPage::projects;
  QStringList pendingRemovals;  // projects marked to leave the workspace, not applied yet
  WorkspaceAction retryAction;
};

// The window in which the user edits one workspace: its projects, accounts, name and colour, and
// the export and import of every workspace. Everything but taking projects out is written at once;
// removals wait in a bar until Save or until the window closes.
class WorkspaceManager : public QDialog {
  Q_OBJECT

 public:
  struct Options {
    WorkspaceSettingsPage page = WorkspaceSettingsPage::projects;
    bool addAccount = false;
    std::function<void()> onAddRepository;
    // Pickers; by default the desktop's file dialogs.
    std::function<QCoro::Task<std::optional<QString>>()> pickJsonFile;
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName)> pickJsonSaveFile;
    // By default the workspace name dialog and the confirmation dialog.
    std::function<QCoro::Task<std::optional<std::pair<QString, qint64>>>(QString, qint64, bool)> askName;
    std::function<QCoro::Task<bool>(ConfirmActionDialog::Config)> confirm;
    // Offers "Keep the default branch current" per project when present.
    DefaultBranchKeeper* keeper = nullptr;
  };
  // The accounts page is built elsewhere; until one is installed the page says so.
  using PageMaker = std::function<QWidget*(WorkspaceManager& manager, bool wide)>;
  static void installAccountsPage(PageMaker maker);
  static void installAccountEditor(std::function<void(WorkspaceManager& manager)> editAccount);

  WorkspaceManager(GitWorkspace& store, QString workspaceId, Options options, QWidget* parent = nullptr);
  ~WorkspaceManager() override;

  GitWorkspace& store() const { return store_; }
  const QString& workspaceId() const { return workspaceId_; }
  const WorkspaceManagerData& data() const { return data_; }
  void update(const std::function<void(WorkspaceManagerData&)>& change);
  void setPage(WorkspaceSettingsPage page);
  // The managed workspace, none once it was removed.
  std::optional<WorkspaceProfile> workspace() const;
  // The id of a workspace created here, which the window answers when it closes.
  const std::optional<QString>& result() const { return result_; }

  // Runs one action at a time: dropped while another runs; a failure goes to the banner with Retry.
  QCoro::Task<void> run(WorkspaceAction action);
  // Applies pending removals first; false when the window stays open.
  QCoro::Task<bool> closeWindow(std::optional<QString> result = std::nullopt);
  QCoro::Task<void> saveRemovals();
  void markRemoval(const QString& projectId, bool remove);
  QCoro::Task<void> exportMetadata();
  QCoro::Task<void> importMetadata();
  QCoro::Task<void> editWorkspace(bool create = false);
  QCoro::Task<void> deleteWorkspace();
  QCoro::Task<void> setColor(qint64 color);
  void toggleProject(const QString& projectId);
  QCoro::Task<void> linkProject(QString projectId);
  // Overrides of a membership ("Author: … · Git: …"), none without any.
  QString overrides(const QString& identityId, const QString& transportId) const;

  // Escape and the window's close button: closes as `closeWindow` does.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QCoro::Task<void> applyRemovals();
  void scheduleRebuild();
  void rebuild();
  QWidget* header(bool wide);
  QWidget* banner();
  QWidget* pendingBar();
  QWidget* projectsPage(bool wide);
  QWidget* workspacePage(bool wide);
  QWidget* accountsPage(bool wide);

  GitWorkspace& store_;
  QString workspaceId_;
  Options options_;
  WorkspaceManagerData data_;
  std::optional<QString> result_;
  QString hex_;  // the colour palette's hex text
  bool rebuildQueued_ = false;
  bool closing_ = false;
  QVBoxLayout* root_ = nullptr;
  QPointer<QWidget> content_;
};

// Shows the manager over the window of `context`; answers the id of a workspace created in it.
QCoro::Task<std::optional<QString>> showWorkspaceManager(QWidget* context, GitWorkspace& store, QString workspaceId,
                                                         WorkspaceManager::Options options = {});

}  // namespace vexa
