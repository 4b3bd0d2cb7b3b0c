#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

class GitWorkspace;
class RepositoryModel;

// What a page reads of one live repository model; changed() relays the model's.
class GitWindowRepositoryModel : public WindowRepositoryModel {
  Q_OBJECT

 public:
  GitWindowRepositoryModel(RepositoryModel& model, QObject* parent);

  QString commonDir() const override;
  std::optional<QList<GitChange>> changes() const override;

 private:
  QPointer<RepositoryModel> model_;
};

// The application's GitWorkspace as the coordinator and the window pages see it. Every read goes to
// the live workspace; changed() fires on every change of it.
class GitCoordinatorWorkspace : public CoordinatorWorkspace {
  Q_OBJECT

 public:
  explicit GitCoordinatorWorkspace(GitWorkspace& workspace, QObject* parent = nullptr);
  ~GitCoordinatorWorkspace() override;

  // One wrapper per open live model, made on first ask; none once the model is disposed or gone.
  WindowRepositoryModel* openModel(const QString& path) const override;
  std::optional<ProjectProfile> projectForPath(const std::optional<QString>& path) const override;
  ChangesView changesView() const override;

  GitService& git() const override;
  GitWorkspace* liveWorkspace() const override { return &workspace_; }
  QStringList workspaceIds() const override;
  QString currentWorkspaceId() const override;
  QString fallbackWorkspaceId() const override;
  std::optional<QString> workspaceName(const QString& id) const override;
  std::optional<QString> startPath(const QString& workspaceId) const override;
  QCoro::Task<void> selectWorkspace(QString id) override;
  void setActiveRepositories(const QSet<QString>& paths) override;
  std::optional<ProjectProfile> project(const QString& id) const override;
  bool workspaceListsProject(const QString& workspaceId, const QString& projectId) const override;
  QCoro::Task<QString> openRepository(QString folder, QString workspaceId) override;
  // Also true while the model asked for by ensureRepositoryModel is being added.
  bool hasRepositoryModel(const QString& path) const override;
  // The model is added once git has resolved the repository again; refreshRepository waits for that.
  void ensureRepositoryModel(const QString& path) override;
  QCoro::Task<void> refreshRepository(QString path) override;
  void setStartNotice(QString notice) override;
  std::optional<QString> notice() const override;
  ThemePreference theme() const override;
  ContrastPreference contrast() const override;
  QCoro::Task<void> setChangesView(ChangesView view) override;
  void notifyListeners() override;

 private:
  struct Wrapper {
    QString path;
    GitWindowRepositoryModel* model = nullptr;
  };

  static QCoro::Task<void> addModel(QPointer<GitCoordinatorWorkspace> self, GitService& git, QString path,
                                    OneShot<> done);
  // Drops the wrappers whose model is no longer the open, undisposed model of its path.
  void dropStale() const;
  void drop(RepositoryModel* model) const;

  GitWorkspace& workspace_;
  mutable QHash<RepositoryModel*, Wrapper> wrappers_;
  QHash<QString, OneShot<>> ensuring_;
};

}  // namespace vexa
