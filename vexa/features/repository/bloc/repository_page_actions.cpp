#include "vexa/features/repository/bloc/repository_page_actions.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QSet>

#include "vexa/app/di/app_services.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/git_staging.h"
#include "vexa/core/git/git_workflow.h"
#include "vexa/core/platform/desktop_actions.h"
#include "vexa/features/diagnostics/presentation/error_log_dialog.h"
#include "vexa/features/workspaces/presentation/workspace_manager.h"
#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa/features/repository/presentation/git_output_dialog.h"
#include "vexa/features/windows/presentation/saved_windows_dialog.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_toast.h"

namespace vexa {

namespace {

OpenInHandler& openInHandler() {
  static OpenInHandler handler;
  return handler;
}

// What each command id that a later part of the window serves is called in its refusal.
QString laterFeature(const QString& id) {
  static const QHash<QString, QString> names{
      {QStringLiteral("jump"), QStringLiteral("Jump to…")},
      {QStringLiteral("waiting"), QStringLiteral("Waiting for you…")},
      {QStringLiteral("terminal"), QStringLiteral("The terminal")},
      {QStringLiteral("clone"), QStringLiteral("Cloning")},
      {QStringLiteral("folder"), QStringLiteral("Adding projects from a folder")},
      {QStringLiteral("updates"), QStringLiteral("Updating")},
      {QStringLiteral("git-actions"), QStringLiteral("The Git actions dialog")},
      {QStringLiteral("fetch"), QStringLiteral("Fetching")},
      {QStringLiteral("branch"), QStringLiteral("Creating branches")},
      {QStringLiteral("worktree"), QStringLiteral("Creating worktrees")},
      {QStringLiteral("reviews"), QStringLiteral("Pull and merge requests")},
      {QStringLiteral("create-request"), QStringLiteral("Creating pull and merge requests")},
      {QStringLiteral("issue"), QStringLiteral("Chats from issues")},
      {QStringLiteral("ci-branch"), QStringLiteral("CI")},
      {QStringLiteral("pull-recovery"), QStringLiteral("Pull recovery")},
      {QStringLiteral("backups"), QStringLiteral("Recovery copies")},
      {QStringLiteral("lighter"), QStringLiteral("Making a repository lighter")},
      {QStringLiteral("get-started"), QStringLiteral("The getting-started checklist")},
      {QStringLiteral("searchChats"), QStringLiteral("Searching chats")},
      {QStringLiteral("nextHunk"), QStringLiteral("The diff view")},
      {QStringLiteral("previousHunk"), QStringLiteral("The diff view")},
  };
  return names.value(id, QStringLiteral("Settings"));
}

}  // namespace

void setOpenInHandler(OpenInHandler handler) { openInHandler() = std::move(handler); }

RepositoryPageActions::RepositoryPageActions(RepositoryPageState& state, RepositoryActions window, QWidget* host)
    : state_(&state), window_(std::move(window)), host_(host) {}

QString RepositoryPageActions::notThereYet(const QString& what) {
  return what + QStringLiteral(" is not there yet in this build.");
}

void RepositoryPageActions::refuse(const QString& what) { state_->setMessage(notThereYet(what)); }

QCoro::Task<void> RepositoryPageActions::run(QString title, Work work, bool stoppable) {
  RepositoryPageState* state = state_;
  if (state->pageWorking()) co_return;
  QPointer<RepositoryPageState> alive(state);
  WindowBloc& bloc = state->bloc();
  PageOperation operation;
  operation.title = title;
  operation.running = title;
  operation.addLine(title + QStringLiteral("…"), false);
  state->setMessage(std::nullopt);
  state->setOperation(operation);
  bloc.setOperationInProgress(true);
  RepositoryOperation started;
  started.entries << title;
  started.running = true;
  bloc.operation().update(started);
  RepositoryOperation over;
  over.entries << title;
  // A late change of the stop handle after the end must not bring the running record back.
  auto live = std::make_shared<bool>(true);
  auto publishStop = [alive, live] {
    if (!alive || !*live) return;
    PageOperation next = alive->operation();
    next.canStop = next.stop && next.stop->available();
    alive->setOperation(std::move(next));
  };
  GitRunContext context;
  if (stoppable) {
    context.stop = std::make_shared<GitStop>(publishStop);
    PageOperation next = state->operation();
    next.stop = context.stop;
    next.canStop = context.stop->available();
    state->setOperation(std::move(next));
  }
  context.progress = [alive, live](const GitProgress& progress) {
    if (!alive || !*live) return;
    PageOperation next = alive->operation();
    next.progress = progress;
    alive->setOperation(std::move(next));
  };
  context.output = [alive, live](const QString& line, bool overwritten) {
    if (!alive || !*live) return;
    PageOperation next = alive->operation();
    next.addLine(line, overwritten);
    alive->setOperation(std::move(next));
  };
  std::exception_ptr failure;
  try {
    co_await work(context);
  } catch (...) {
    failure = std::current_exception();
  }
  *live = false;
  if (!alive) {
    bloc.operation().update(over);
    bloc.setOperationInProgress(false);
    co_return;
  }
  PageOperation ended = state->operation();
  ended.running.reset();
  ended.progress.reset();
  ended.stop.reset();
  ended.canStop = false;
  bool stopped = false;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const GitStopped&) {
      stopped = true;
    } catch (...) {
    }
  }
  ended.outcome = !failure ? QStringLiteral("Finished.") : stopped ? QStringLiteral("Stopped.") : QStringLiteral("Failed.");
  if (failure && !stopped) ended.error = describeError(failure);
  ended.addLine(*ended.outcome, false);
  state->setOperation(ended);
  bloc.operation().update(RepositoryOperation{{title}, false});
  bloc.setOperationInProgress(false);
  if (stopped && host_) {
    RepositoryPageActions* self = this;
    showAppToast(host_, AppToast{.title = QStringLiteral("Stopped"),
                                 .message = describeError(failure),
                                 .actionLabel = QStringLiteral("Git output"),
                                 .action = [self] { self->showOperationOutput(); },
                                 .duration = Millis(6000)});
  } else if (failure) {
    state->setMessage(ended.error);
  }
}

QCoro::Task<void> RepositoryPageActions::runAside(QString title, Work work) {
  if (!state_->pageWorking()) {
    co_await run(std::move(title), std::move(work));
    co_return;
  }
  QPointer<RepositoryPageState> alive(state_);
  try {
    co_await work(GitRunContext{});
  } catch (...) {
    if (alive) alive->setMessage(describeError(std::current_exception()));
  }
}

std::optional<GitChange> nextChangeAfter(const QList<ChangeRow>& rows, const GitChange& selected,
                                         const QList<GitChange>& actedOn) {
  QSet<QString> acted;
  for (const GitChange& change : actedOn) acted.insert(change.id());
  QList<GitChange> shown;
  for (const ChangeRow& row : rows) {
    if (auto* file = std::get_if<ChangeFileRow>(&row)) shown << file->change;
  }
  qsizetype at = -1;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    if (shown[i].id() == selected.id()) at = i;
  }
  if (at < 0) return std::nullopt;
  for (qsizetype i = at + 1; i < shown.size(); ++i) {
    if (!acted.contains(shown[i].id())) return shown[i];
  }
  for (qsizetype i = at - 1; i >= 0; --i) {
    if (!acted.contains(shown[i].id())) return shown[i];
  }
  return std::nullopt;
}

QCoro::Task<void> RepositoryPageActions::queueChanges(ChangeQueueAction action, QList<GitChange> changes,
                                                     QList<ChangeRow> rows) {
  RepositoryPageState* state = state_;
  RepositoryModel* model = state->model();
  if (!model || changes.isEmpty()) co_return;
  QPointer<RepositoryPageState> alive(state);
  WindowBloc& bloc = state->bloc();
  const WindowUi ui = bloc.state().data();
  std::optional<GitChange> selected = ui.repositoryShown() ? ui.selected : std::nullopt;
  std::optional<GitChange> successor;
  if (selected) successor = nextChangeAfter(rows, *selected, changes);
  state->setMessage(std::nullopt);
  QCoro::Task<void> step = model->queue().add(action, changes);
  const bool actedOnSelection =
      selected && std::any_of(changes.begin(), changes.end(), [&](const GitChange& c) { return c.id() == selected->id(); });
  if (actedOnSelection) {
    std::optional<GitChange> next = successor;
    if (!next) {
      const ChangeFilter filter = ui.changeFilter();
      const bool wasStaged = selected->scope == ChangeScope::staged;
      for (const GitChange& change : model->changes().value_or(QList<GitChange>())) {
        if (change.path != selected->path) continue;
        if ((change.scope == ChangeScope::staged) == wasStaged) continue;
        if (!filter.includes(change)) continue;
        next = change;
        break;
      }
    }
    if (next) bloc.add(std::make_unique<UpdateUi>(WindowUiChanges{.selected = *next}));
  }
  try {
    co_await std::move(step);
  } catch (...) {
    if (!alive) co_return;
    const QString what = changes.size() == 1 ? changes.first().path : QString::number(changes.size()) + QStringLiteral(" files");
    alive->setMessage(QStringLiteral("Could not ") + label(action).toLower() + QLatin1Char(' ') + what +
                      QStringLiteral(". ") + describeError(std::current_exception()));
  }
}

void RepositoryPageActions::queueCommand(const QString& word, std::optional<int> id) {
  RepositoryModel* model = state_->model();
  if (!model) return;
  ChangeQueue& queue = model->queue();
  if (word == QStringLiteral("retry")) {
    if (id) {
      queue.retry(*id);
      return;
    }
    for (const ChangeQueueEntry& entry : queue.entries()) {
      if (entry.status == ChangeQueueStatus::failed) queue.retry(entry.id);
    }
  } else if (word == QStringLiteral("cancel") && id) {
    queue.cancel(*id);
  } else if (word == QStringLiteral("dismiss") && id) {
    queue.dismiss(*id);
  } else if (word == QStringLiteral("clear")) {
    queue.clearFinished();
  }
}

QCoro::Task<void> RepositoryPageActions::discardFileChanges(QList<GitChange>, QList<ChangeRow>) {
  refuse(QStringLiteral("Discarding changes"));
  co_return;
}

QCoro::Task<void> RepositoryPageActions::ignore(QString path, bool folder) {
  RepositoryModel* model = state_->model();
  if (!model) co_return;
  QPointer<RepositoryModel> target(model);
  QPointer<RepositoryPageState> alive(state_);
  auto written = std::make_shared<bool>(true);
  Work work = [target, path, folder, written](GitRunContext) -> QCoro::Task<void> {
    if (!target) co_return;
    RepositoryModel* model = target;
    std::function<QCoro::Task<void>()> action = [model, path, folder, written]() -> QCoro::Task<void> {
      const std::optional<QString> line =
          co_await addToGitignore(model->service(), model->repository(), path, folder);
      *written = line.has_value();
    };
    co_await model->operate(std::move(action));
  };
  co_await run(QStringLiteral("Add to .gitignore"), std::move(work));
  if (alive && !*written) alive->setMessage(QStringLiteral(".gitignore already ignores ") + path + QLatin1Char('.'));
}

QCoro::Task<void> RepositoryPageActions::commit(QString message) {
  RepositoryModel* model = state_->model();
  if (!model || message.trimmed().isEmpty()) co_return;
  QPointer<RepositoryModel> target(model);
  QPointer<RepositoryPageState> alive(state_);
  auto done = std::make_shared<bool>(false);
  Work work = [target, message, done](GitRunContext) -> QCoro::Task<void> {
    if (!target) co_return;
    RepositoryModel* model = target;
    std::function<QCoro::Task<void>()> action = [model, message]() -> QCoro::Task<void> {
      co_await model->service().commit(model->repository(), message, std::nullopt);
    };
    co_await model->operate(std::move(action));
    *done = true;
  };
  co_await run(QStringLiteral("Commit"), std::move(work));
  if (alive && *done) alive->bloc().setCommitDraft(QString());
}

QCoro::Task<bool> RepositoryPageActions::checkGitAgain() {
  QPointer<RepositoryPageState> alive(state_);
  GitWorkspace& workspace = state_->workspace();
  std::optional<QString> noted;
  if (workspace.gitMissing()) noted = workspace.gitMissing()->message();
  const bool runs = co_await workspace.git().checkInstalled();
  if (!runs) co_return false;
  if (alive && noted) alive->clearStale(*noted);
  if (alive && alive->model()) alive->model()->refresh();
  co_return true;
}

QCoro::Task<void> RepositoryPageActions::checkRestoredSelection() {
  RepositoryModel* model = state_->model();
  if (!model) co_return;
  QPointer<RepositoryPageState> alive(state_);
  GitService& service = model->service();
  const GitRepository repository = model->repository();
  const std::optional<GitCommit> commit = state_->bloc().state().data().commit;
  const std::optional<QString> ref = state_->bloc().historyRef();
  auto resolves = [&service, repository](QString revision) -> QCoro::Task<bool> {
    try {
      GitWorkflow workflow(service);
      co_await workflow.resolveCommit(repository, revision);
      co_return true;
    } catch (...) {
      co_return false;
    }
  };
  if (commit) {
    static const QRegularExpression hexOid(QStringLiteral("^(?:[0-9a-f]{40}|[0-9a-f]{64})\\z"));
    bool known = hexOid.match(commit->oid).hasMatch();
    if (known) known = co_await resolves(commit->oid);
    if (!known && alive) {
      WindowUiChanges drop;
      drop.clearCommit = true;
      alive->bloc().add(std::make_unique<UpdateUi>(drop));
    }
  }
  if (ref && alive) {
    const bool known = co_await resolves(*ref);
    if (!known && alive) alive->bloc().setHistoryRef(std::nullopt);
  }
}

void RepositoryPageActions::refresh() {
  if (RepositoryModel* model = state_->model()) model->refresh();
}

QCoro::Task<void> RepositoryPageActions::reopenSavedWindow() {
  if (!host_ || state_->pageWorking()) co_return;
  co_await showSavedWindows(host_, window_);
}

QCoro::Task<void> RepositoryPageActions::openChangeWindow(GitChange change) {
  if (!window_.openChange) co_return;
  auto open = window_.openChange;
  Work work = [open, change](GitRunContext) -> QCoro::Task<void> { co_await open(change); };
  co_await runAside(QStringLiteral("Open diff in separate window"), std::move(work));
}

QCoro::Task<void> RepositoryPageActions::revealPath(QString path) {
  Work work = [path](GitRunContext) -> QCoro::Task<void> { co_await revealWorkingPath(path); };
  co_await runAside(QStringLiteral("Show in file manager"), std::move(work));
}

QCoro::Task<void> RepositoryPageActions::openWorkingFile(QString path) {
  Work work = [path](GitRunContext) -> QCoro::Task<void> { co_await vexa::openWorkingFile(path); };
  co_await runAside(QStringLiteral("Open working file"), std::move(work));
}

QCoro::Task<void> RepositoryPageActions::openIn(QWidget* anchor, OpenInTarget target) {
  const OpenInHandler handler = openInHandler();
  if (!handler) {
    refuse(QStringLiteral("Opening the folder in other programs"));
    co_return;
  }
  QPointer<RepositoryPageState> alive(state_);
  try {
    co_await handler(anchor, std::move(target));
  } catch (...) {
    if (alive) alive->setMessage(describeError(std::current_exception()));
  }
}

void RepositoryPageActions::selectArea(WorkbenchArea area) {
  switch (area) {
    case WorkbenchArea::repository:
      state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.sessions = false,
                                                                    .pipelines = false,
                                                                    .requests = false,
                                                                    .activity = false,
                                                                    .profiles = false,
                                                                    .chat = false,
                                                                    .phone = false,
                                                                    .hosts = false}));
      return;
    case WorkbenchArea::pipelines:
      refuse(QStringLiteral("CI"));
      return;
    case WorkbenchArea::requests:
      refuse(QStringLiteral("Pull and merge requests"));
      return;
    case WorkbenchArea::agents:
      refuse(QStringLiteral("The Agents area"));
      return;
    case WorkbenchArea::chat:
      refuse(QStringLiteral("The Chat area"));
      return;
    case WorkbenchArea::phone:
      refuse(QStringLiteral("The Phone area"));
      return;
    case WorkbenchArea::hosts:
      refuse(QStringLiteral("The Hosts area"));
      return;
  }
}

void RepositoryPageActions::selectSection(WorkbenchSection section) {
  if (section == WorkbenchSection::changes) {
    selectArea(WorkbenchArea::repository);
    state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.history = false, .historyLocal = false, .cleanup = false}));
    return;
  }
  if (section == WorkbenchSection::history) {
    refuse(QStringLiteral("The History section"));
  } else if (section == WorkbenchSection::cleanup) {
    refuse(QStringLiteral("The Cleanup section"));
  } else {
    refuse(WorkbenchSectionPresentation::label(section));
  }
}

bool RepositoryPageActions::changesShown() const {
  const WindowUi& ui = state_->bloc().state().data();
  return ui.repositoryShown() && !ui.history && !ui.historyLocal && !ui.cleanup;
}

void RepositoryPageActions::showOperationOutput() {
  if (host_) showGitOutput(host_, *state_);
}

void RepositoryPageActions::resolveConflicts() {
  RepositoryModel* model = state_->model();
  std::optional<GitChange> conflict;
  if (model) {
    for (const GitChange& change : model->changes().value_or(QList<GitChange>())) {
      if (change.scope == ChangeScope::conflict) {
        conflict = change;
        break;
      }
    }
  }
  if (!conflict) {
    refuse(laterFeature(QStringLiteral("git-actions")));
    return;
  }
  if (!changesShown()) selectSection(WorkbenchSection::changes);
  state_->bloc().add(std::make_unique<UpdateUi>(WindowUiChanges{.selected = *conflict}));
}

void RepositoryPageActions::mainMenu(const QString& id) {
  const bool working = state_->working();
  if (id == QStringLiteral("back")) {
    if (window_.back && !working) window_.back();
  } else if (id == QStringLiteral("forward")) {
    if (window_.forward && !working) window_.forward();
  } else if (id == QStringLiteral("home")) {
    if (window_.home) window_.home();
  } else if (id == QStringLiteral("open")) {
    if (working) return;
    if (!window_.pickRepositoryFolder || !window_.openRepositoryHere) {
      refuse(QStringLiteral("The open-repository dialog"));
      return;
    }
    auto pick = window_.pickRepositoryFolder;
    auto open = window_.openRepositoryHere;
    [](auto pick, auto open) -> QCoro::Task<void> {
      const std::optional<QString> folder = co_await pick();
      if (folder) co_await open(*folder);
    }(pick, open);
  } else if (id == QStringLiteral("restore-window")) {
    if (!working) reopenSavedWindow();
  } else if (id == QStringLiteral("shortcuts")) {
    if (host_) showKeyboardShortcuts(host_);
  } else if (id == QStringLiteral("about")) {
    if (host_) showAboutVexa(host_);
  } else if (id == QStringLiteral("error-log")) {
    AppErrorLog* log = host_ ? AppServicesScope::read(host_)->errorLog : nullptr;
    if (log) showErrorLog(host_, *log);
  } else if (id == QStringLiteral("workspace-settings") || id == QStringLiteral("provider-accounts")) {
    if (!host_) return;
    WorkspaceManager::Options options;
    options.page = id == QStringLiteral("provider-accounts") ? WorkspaceSettingsPage::accounts
                                                             : WorkspaceSettingsPage::projects;
    options.keeper = &state_->workspace().defaultBranchKeeper();
    showWorkspaceManager(host_, state_->workspace(), state_->bloc().context().workspaceId, std::move(options));
  } else if (id == QStringLiteral("terminal")) {
    command(id);
  } else {
    refuse(laterFeature(id));
  }
}

void RepositoryPageActions::repositoryCommand(const QString& id) {
  if (id == QStringLiteral("refresh")) {
    refresh();
  } else if (id == QStringLiteral("window")) {
    if (!window_.openRepositoryInNewWindow) return;
    auto open = window_.openRepositoryInNewWindow;
    const QString path = state_->path();
    run(QStringLiteral("Open in separate window"), [open, path](GitRunContext) { return open(path); });
  } else if (laterFeature(id) != QStringLiteral("Settings")) {
    refuse(laterFeature(id));
  }
}

void RepositoryPageActions::command(const QString& id) {
  if (id == QStringLiteral("refresh")) {
    refresh();
  } else if (id == QStringLiteral("settings")) {
    mainMenu(QStringLiteral("workspace-settings"));
  } else {
    refuse(laterFeature(id));
  }
}

}  // namespace vexa
