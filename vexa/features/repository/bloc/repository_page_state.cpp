#include "vexa/features/repository/bloc/repository_page_state.h"

#include <QPointer>

#include "vexa/app/windows/window_bloc.h"
#include "vexa/core/git/git_service.h"
#include "vexa_ui/src/state/vx_bloc.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/app/workspace/workspace_services.h"

namespace vexa {

void PageOperation::addLine(const QString& line, bool overwritten) {
  if (lastOverwritten_ && !output.isEmpty()) output.removeLast();
  output.append(line);
  lastOverwritten_ = overwritten;
  if (output.size() > kKeptLines) {
    const qsizetype excess = output.size() - kKeptLines;
    output.remove(0, excess);
    dropped += int(excess);
  }
}

QString PageOperation::shownOutput() const {
  QString text;
  if (dropped > 0) {
    text = QString::number(dropped) + (dropped == 1 ? QStringLiteral(" earlier line") : QStringLiteral(" earlier lines")) +
           QStringLiteral(" dropped; the last ") + QString::number(kKeptLines) + QStringLiteral(" are shown.\n");
  }
  return text + output.join(QLatin1Char('\n'));
}

std::optional<QString> PageOperation::phase() const {
  if (!progress) return std::nullopt;
  return progress->remote ? QStringLiteral("Remote: ") + progress->phase : progress->phase;
}

RepositoryPageState::RepositoryPageState(WindowBloc& bloc, GitWorkspace& workspace, QObject* parent)
    : QObject(parent), bloc_(&bloc), workspace_(&workspace) {
  connect(&workspace, &GitWorkspace::workspaceChanged, this, [this] {
    bindModel();
    touch();
  });
  connect(&bloc, &VXBlocBase::changed, this, [this] { touch(); });
  bindModel();
  if (!model_ && !path().isEmpty()) ensureModel();
}

QCoro::Task<void> RepositoryPageState::ensureModel() {
  QPointer<RepositoryPageState> self(this);
  QPointer<GitWorkspace> workspace(workspace_);
  const QString folder = path();
  std::optional<GitRepository> repository;
  try {
    GitRepository opened = co_await workspace_->git().open(folder);
    repository = std::move(opened);
  } catch (...) {
    // The page keeps saying it reads the repository; the window's own checks report why not.
  }
  if (!self || !workspace || !repository || self->model_) co_return;
  if (!workspace->repositoryModel(folder)) workspace->ensureRepositoryModel(*repository);
  self->bindModel();
  if (!self->model_) co_return;
  if (!self->model_->snapshot()) self->model_->refresh();
  self->touch();
}

RepositoryPageState::~RepositoryPageState() = default;

QString RepositoryPageState::path() const { return bloc_->context().path.value_or(QString()); }

void RepositoryPageState::bindModel() {
  WorkspaceRepositoryModel* entry = workspace_->repositoryModel(path());
  RepositoryModel* model = entry ? entry->model() : nullptr;
  if (model == model_) return;
  disconnect(modelConnection_);
  model_ = model;
  if (model) modelConnection_ = connect(model, &RepositoryModel::changed, this, [this] { touch(); });
}

void RepositoryPageState::touch() {
  ++freshness_;
  emit changed();
}

void RepositoryPageState::setMessage(std::optional<QString> message) {
  if (message_ == message) return;
  message_ = std::move(message);
  touch();
}

bool RepositoryPageState::working() const { return pageWorking() || (model_ && model_->busy()); }

void RepositoryPageState::setOperation(PageOperation operation) {
  operation_ = std::move(operation);
  touch();
}

void RepositoryPageState::setCollapsedFileFolders(QSet<QString> folders) {
  if (collapsed_ == folders) return;
  collapsed_ = std::move(folders);
  touch();
}

void RepositoryPageState::toggleFolder(const QString& id) {
  QSet<QString> next = collapsed_;
  if (!next.remove(id)) next.insert(id);
  setCollapsedFileFolders(std::move(next));
}

std::optional<QString> RepositoryPageState::errorText() const {
  if (message_) return message_;
  if (model_ && model_->error()) return model_->error();
  return workspace_->notice();
}

void RepositoryPageState::dismissError() {
  message_.reset();
  if (model_) model_->clearError();
  workspace_->dismissNotice();
  touch();
}

void RepositoryPageState::clearStale(const QString& text) {
  if (message_ && message_->contains(text)) message_.reset();
  if (model_ && model_->error() && model_->error()->contains(text)) model_->clearError();
  if (workspace_->notice() && workspace_->notice()->contains(text)) workspace_->dismissNotice();
  touch();
}

}  // namespace vexa
