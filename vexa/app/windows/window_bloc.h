#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/app/di/window_bloc_options.h"
#include "vexa/app/restoration/saved_window.h"
#include "vexa/app/windows/window_context.h"
#include "vexa/app/windows/window_state.h"
#include "vexa/app/windows/window_workspace.h"
#include "vexa_ui/src/state/feature_bloc.h"
#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {

class WindowBloc;
using WindowEvent = VXBlocEvent<WindowBloc, WindowState>;

// Changes the page's UI choices by exactly the values it carries.
class UpdateUi : public WindowEvent {
 public:
  explicit UpdateUi(WindowUiChanges changes);
  QCoro::AsyncGenerator<WindowState> applyAsync(WindowBloc& bloc) override;

 private:
  WindowUiChanges changes_;
};

// The shared repository data was refreshed: a new revision, and a selected change that the
// repository no longer lists is dropped.
class RefreshShared : public WindowEvent {
 public:
  QCoro::AsyncGenerator<WindowState> applyAsync(WindowBloc& bloc) override;
};

// The state of one page of a window: its UI choices as the container's state, and beside them
// its unsent text, layout, background work and notes. It becomes a SavedPage for the window
// archive and calls `changed` whenever something saved has changed.
class WindowBloc : public VXBloc<WindowEvent, WindowState> {
  Q_OBJECT

 public:
  WindowBloc(WindowWorkspace& workspace, WindowContext context, WindowBlocOptions options,
             QObject* parent = nullptr);
  ~WindowBloc() override;

  const WindowContext& context() const { return context_; }
  const std::optional<SavedPage>& saved() const { return saved_; }
  // The workspace's open model of the page's repository, or null.
  WindowRepositoryModel* model() const;

  const QString& commitDraft() const { return commitDraft_; }
  void setCommitDraft(QString draft);
  const std::optional<QString>& historyRef() const { return historyRef_; }
  void setHistoryRef(std::optional<QString> ref);
  const Json& ciSelection() const { return ciSelection_; }
  void setCiSelection(Json selection);
  const std::optional<Json>& ciLog() const { return ciLog_; }
  void setCiLog(std::optional<Json> position);
  const Json& reviewDrafts() const { return reviewDrafts_; }
  void setReviewDrafts(Json drafts) { reviewDrafts_ = std::move(drafts); }

  // The panels that own them set them and then call panesChanged().
  PaneSizes panes;
  void panesChanged() const { callChanged(); }
  bool ciLogWrap = true;

  // While set, the page shows this reason instead of its repository.
  std::optional<QString> unavailableReason;

  // Set, or background work is held.
  bool operationInProgress() const;
  void setOperationInProgress(bool value);
  // Counts the work as running under its title until it ends, however it ends.
  void holdBackground(QString title, QCoro::Task<void> work);
  void noteBackground(QString title, QString detail);
  QList<QString> heldTitles() const { return held_.values(); }
  FeatureBloc<QList<BackgroundNote>>& backgroundNotes() { return *notes_; }
  FeatureBloc<RepositoryOperation>& operation() { return *operation_; }

  // Asks the Pipelines area to show the runs of a ref or commit.
  void requestCiFilter(QString ref = {}, QString sha = {}, bool followBranch = false);
  int ciRequestCount() const { return ciRequestCount_; }
  // The page's controller, made by the factory on the first request.
  PipelineController& pipelines(const std::function<std::unique_ptr<PipelineController>()>& make);
  bool hasPipelines() const { return pipeline_ != nullptr; }
  std::optional<QString> ciProjectKey() const;
  // Moves the CI state to another page of the same window showing the same CI project.
  void handCiTo(WindowBloc& other);

  // Saves now; fails with "Could not save review drafts. Retry before submitting."
  QCoro::Task<void> saveReviewDrafts();
  SavedPage persisted() const;

 Q_SIGNALS:
  void ciRequested();

 protected:
  WindowState onErrorState(const std::exception_ptr& error) override;
  // Closing ends the page's listeners, its controller and feature blocs before the container.
  void onClosing() override;

 private:
  void bindModel();
  void refresh();
  void onStateChanged();
  void callChanged() const;
  void callOperationChanged() const;
  QCoro::Task<void> watchBackground(QString token, QCoro::Task<void> work);

  WindowWorkspace* workspace_;
  WindowContext context_;
  std::optional<SavedPage> saved_;
  WindowBlocOptions options_;
  QString commitDraft_;
  std::optional<QString> historyRef_;
  Json ciSelection_ = Json::object();
  std::optional<Json> ciLog_;
  Json reviewDrafts_ = Json::object();
  bool operationFlag_ = false;
  QHash<QString, QString> held_;
  std::unique_ptr<FeatureBloc<QList<BackgroundNote>>, VXBlocDeleter> notes_;
  std::unique_ptr<FeatureBloc<RepositoryOperation>, VXBlocDeleter> operation_;
  int ciRequestCount_ = 0;
  std::unique_ptr<PipelineController> pipeline_;
  WindowRepositoryModel* model_ = nullptr;
  QMetaObject::Connection workspaceConnection_;
  QMetaObject::Connection modelConnection_;
  QMetaObject::Connection stateConnection_;
  Json baseline_;
  ChangesView view_;
};

}  // namespace vexa
