#include "vexa/app/windows/window_bloc.h"

#include <QPointer>

#include "vexa/app/restoration/json_snapshot.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

QCoro::Task<void> ignoringFailure(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // The page keeps its view; the workspace keeps its old default.
  }
}

}  // namespace

// --- events ---

UpdateUi::UpdateUi(WindowUiChanges changes) : changes_(std::move(changes)) {
  // Only a refresh raises the revision or drops a vanished change.
  changes_.revision.reset();
  changes_.clearChangeSelection = false;
}

QCoro::AsyncGenerator<WindowState> UpdateUi::applyAsync(WindowBloc& bloc) {
  WindowState next = bloc.state().copyWithoutError(bloc.state().data().copy(changes_));
  co_yield next;
}

QCoro::AsyncGenerator<WindowState> RefreshShared::applyAsync(WindowBloc& bloc) {
  const WindowUi& ui = bloc.state().data();
  bool vanished = false;
  if (ui.selected && ui.selected->scope != ChangeScope::commit) {
    // Before its first status read a model lists nothing yet; that is no reason to drop.
    if (WindowRepositoryModel* model = bloc.model()) {
      if (const auto changes = model->changes()) {
        const QString id = ui.selected->id();
        vanished = std::none_of(changes->begin(), changes->end(),
                                [&id](const GitChange& change) { return change.id() == id; });
      }
    }
  }
  WindowUiChanges changes;
  changes.revision = ui.revision + 1;
  changes.clearChangeSelection = vanished;
  WindowState next = bloc.state().copyWithoutError(ui.copy(changes));
  co_yield next;
}

// --- the page ---

namespace {

WindowUi initialUi(const WindowWorkspace& workspace, const WindowContext& context,
                   const std::optional<SavedPage>& saved) {
  if (saved) return saved->ui;
  const std::optional<GitChange> change = context.path ? context.change : std::nullopt;
  return WindowUi::selecting(change).withView(workspace.changesView());
}

}  // namespace

WindowBloc::WindowBloc(WindowWorkspace& workspace, WindowContext context,
                       WindowBlocOptions options, QObject* parent)
    : VXBloc(WindowState({.data = initialUi(workspace, context, options.saved)}),
             VXEventConcurrency::sequential, parent),
      workspace_(&workspace),
      context_(std::move(context)),
      saved_(options.saved),
      options_(std::move(options)),
      notes_(new FeatureBloc<QList<BackgroundNote>>(QList<BackgroundNote>())),
      operation_(new FeatureBloc<RepositoryOperation>(RepositoryOperation())) {
  if (saved_) {
    commitDraft_ = saved_->draft;
    reviewDrafts_ = jsonValueSnapshot(saved_->reviewDrafts);
    historyRef_ = saved_->historyRef;
    ciSelection_ = saved_->ciSelection;
    ciLog_ = saved_->ciLog;
    panes = saved_->panes;
    ciLogWrap = saved_->ciLogWrap;
  }
  workspaceConnection_ = connect(workspace_, &WindowWorkspace::changed, this, [this] { refresh(); });
  bindModel();
  baseline_ = jsonValueSnapshot(persisted().toJson());
  view_ = state().data().view();
  stateConnection_ = connect(this, &VXBlocBase::changed, this, [this] { onStateChanged(); });
}

WindowBloc::~WindowBloc() {
  if (pipeline_) pipeline_->dispose();
}

WindowRepositoryModel* WindowBloc::model() const {
  return context_.path ? workspace_->openModel(*context_.path) : nullptr;
}

void WindowBloc::bindModel() {
  WindowRepositoryModel* next = model();
  if (next == model_) return;
  disconnect(modelConnection_);
  model_ = next;
  if (model_) {
    modelConnection_ = connect(model_, &WindowRepositoryModel::changed, this, [this] { refresh(); });
  }
}

void WindowBloc::refresh() {
  bindModel();
  if (!isClosed()) add(RefreshShared());
}

void WindowBloc::onStateChanged() {
  Json snapshot = jsonValueSnapshot(persisted().toJson());
  if (!jsonValuesEqual(snapshot, baseline_)) {
    baseline_ = std::move(snapshot);
    callChanged();
  }
  const ChangesView view = state().data().view();
  if (view != view_) {
    view_ = view;
    if (options_.setChangesView) {
      try {
        ignoringFailure(options_.setChangesView(view));
      } catch (...) {
        // Failed before it could start: ignored the same way.
      }
    }
  }
}

void WindowBloc::callChanged() const {
  if (options_.changed) options_.changed();
}

void WindowBloc::callOperationChanged() const {
  if (options_.operationChanged) options_.operationChanged();
}

WindowState WindowBloc::onErrorState(const std::exception_ptr& error) {
  WindowState next = state().copy({.error = error});
  return next;
}

// --- fields beside the state ---

void WindowBloc::setCommitDraft(QString draft) {
  if (draft == commitDraft_) return;
  commitDraft_ = std::move(draft);
  callChanged();
}

void WindowBloc::setHistoryRef(std::optional<QString> ref) {
  if (ref == historyRef_) return;
  historyRef_ = std::move(ref);
  callChanged();
}

void WindowBloc::setCiSelection(Json selection) {
  ciSelection_ = std::move(selection);
  callChanged();
}

void WindowBloc::setCiLog(std::optional<Json> position) {
  ciLog_ = std::move(position);
  callChanged();
}

bool WindowBloc::operationInProgress() const { return operationFlag_ || !held_.isEmpty(); }

void WindowBloc::setOperationInProgress(bool value) {
  if (value == operationFlag_) return;
  operationFlag_ = value;
  callOperationChanged();
}

void WindowBloc::holdBackground(QString title, QCoro::Task<void> work) {
  const QString token = newToken();
  held_.insert(token, std::move(title));
  callOperationChanged();
  watchBackground(token, std::move(work));
}

QCoro::Task<void> WindowBloc::watchBackground(QString token, QCoro::Task<void> work) {
  QPointer<WindowBloc> self(this);
  try {
    co_await std::move(work);
  } catch (...) {
    // The work reports its own failures.
  }
  if (!self) co_return;
  self->held_.remove(token);
  self->callOperationChanged();
}

void WindowBloc::noteBackground(QString title, QString detail) {
  QList<BackgroundNote> notes = notes_->data();
  notes.append(BackgroundNote{std::move(title), std::move(detail)});
  notes_->update(std::move(notes));
}

// --- CI ---

void WindowBloc::requestCiFilter(QString ref, QString sha, bool followBranch) {
  Json selection = Json::object();
  for (const char* key : {"host", "project", "account"}) {
    selection[key] = jsonString(ciSelection_, key).value_or(QString());
  }
  selection["provider"] = jsonString(ciSelection_, "provider").value_or(QStringLiteral("gitlab"));
  selection["ref"] = ref;
  selection["sha"] = sha;
  for (const char* key : {"status", "actor", "event", "workflow", "runId", "jobId"}) {
    selection[key] = "";
  }
  selection["downstream"] = Json::array();
  selection["followBranch"] = followBranch;
  setCiSelection(std::move(selection));
  ++ciRequestCount_;
  Q_EMIT ciRequested();
}

PipelineController& WindowBloc::pipelines(
    const std::function<std::unique_ptr<PipelineController>()>& make) {
  if (!pipeline_) pipeline_ = make();
  return *pipeline_;
}

std::optional<QString> WindowBloc::ciProjectKey() const {
  if (!context_.path || context_.change) return std::nullopt;
  std::optional<QString> key;
  if (auto project = workspace_->projectForPath(context_.path)) {
    key = project->id;
  } else if (saved_ && saved_->projectId) {
    key = saved_->projectId;
  } else if (WindowRepositoryModel* repository = model()) {
    key = repository->commonDir();
  } else if (saved_ && saved_->commonDir) {
    key = saved_->commonDir;
  }
  if (!key) return std::nullopt;
  return context_.workspaceId + u'|' + *key;
}

void WindowBloc::handCiTo(WindowBloc& other) {
  if (&other == this || !pipeline_) return;
  const auto key = ciProjectKey();
  if (!key || key != other.ciProjectKey()) return;
  if (other.pipeline_) other.pipeline_->dispose();
  other.pipeline_ = std::move(pipeline_);
  other.ciSelection_ = ciSelection_;
  other.ciLog_ = ciLog_;
  other.callChanged();
}

// --- saving ---

QCoro::Task<void> WindowBloc::saveReviewDrafts() {
  callChanged();
  bool saved = false;
  if (options_.flush) saved = co_await options_.flush();
  if (!saved) throw StateError(QStringLiteral("Could not save review drafts. Retry before submitting."));
}

SavedPage WindowBloc::persisted() const {
  SavedPage page;
  page.context = context_;
  const auto project = workspace_->projectForPath(context_.path);
  page.projectId = project ? std::optional(project->id) : (saved_ ? saved_->projectId : std::nullopt);
  if (WindowRepositoryModel* repository = model()) {
    page.commonDir = repository->commonDir();
  } else if (project) {
    page.commonDir = project->commonDir;
  } else if (saved_) {
    page.commonDir = saved_->commonDir;
  }
  page.draft = commitDraft_;
  page.ui = state().data();
  page.historyRef = historyRef_;
  page.ciSelection = ciSelection_;
  page.ciLog = ciLog_;
  page.reviewDrafts = reviewDrafts_;
  page.panes = panes;
  page.ciLogWrap = ciLogWrap;
  return page;
}

void WindowBloc::onClosing() {
  disconnect(workspaceConnection_);
  disconnect(modelConnection_);
  disconnect(stateConnection_);
  model_ = nullptr;
  if (pipeline_) {
    pipeline_->dispose();
    pipeline_.reset();
  }
  notes_->close();
  operation_->close();
}

}  // namespace vexa
