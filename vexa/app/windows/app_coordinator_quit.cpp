// Closing windows, quitting, and holding an update until agent work has finished.

#include <QCoroTask>
#include <QMetaObject>
#include <algorithm>

#include "vexa/app/restoration/window_archive.h"
#include "vexa/app/windows/agent_terminals.h"
#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

const QString kGitStillRunning = QStringLiteral(
    "A Git operation is still running. vexa quits once it finishes and you quit again, or stop it "
    "from the header.");
const QString kUnreadableArchive = QStringLiteral(
    "Saved windows could not be read, so windows and drafts cannot be saved without overwriting "
    "them. Close without saving windows?");

// The title of the page's own Git operation when its flag is set, else none.
std::optional<QString> ownOperation(WindowBloc& page) {
  const RepositoryOperation& operation = page.operation().state().data();
  const bool flagged =
      operation.running || (page.operationInProgress() && page.heldTitles().isEmpty());
  if (!flagged) return std::nullopt;
  return operation.entries.isEmpty() ? QStringLiteral("A Git operation") : operation.entries.first();
}

}  // namespace

OneShot<> AppCoordinator::closeSession(WindowSession* window) {
  if (closing_.contains(window)) return closing_.value(window);
  OneShot<> done;
  if (!windows_.contains(window)) {
    done.complete();
    return done;
  }
  ++window->navigationCounter;
  closing_.insert(window, done);
  QMetaObject::invokeMethod(
      this, [this, window, done] { closeNow(window, done); }, Qt::QueuedConnection);
  return done;
}

QCoro::Task<void> AppCoordinator::closeNow(WindowSession* window, OneShot<> done) {
  std::exception_ptr failure;
  try {
    co_await close(window);
  } catch (...) {
    failure = std::current_exception();
  }
  closing_.remove(window);
  if (failure) {
    done.fail(failure);
  } else {
    done.complete();
  }
}

QCoro::Task<void> AppCoordinator::reReadShells() {
  if (collaborators_.refreshShells) co_await collaborators_.refreshShells();
}

QCoro::Task<bool> AppCoordinator::saveForClose(WindowSession* closingWindow) {
  if (collaborators_.archive->unreadable()) {
    // Saving would overwrite the file that could not be read: ask to close without it instead.
    if (!collaborators_.confirm) co_return false;
    const QString question = kUnreadableArchive;
    const bool agreed = co_await collaborators_.confirm(question);
    co_return agreed && !disposed_;
  }
  const bool saved = co_await flush(closingWindow);
  co_return saved;
}

QCoro::Task<void> AppCoordinator::close(WindowSession* window) {
  const bool last = windows_.size() == 1 && windows_.first() == window;
  auto retry = [this, window]() -> QCoro::Task<void> { co_await closeSession(window); };
  bool confirmed = quitConfirmed();
  if (last && !confirmed) co_await reReadShells();
  if (last) confirmed = takeConsent() || confirmed;
  if (!confirmed) {
    if (last ? askBeforeEnding(retry) : waitToClose(window)) co_return;
  }
  window->updatedAt = QDateTime::currentDateTime();
  if (!window->isViewer() && !window->native().destroyed()) {
    try {
      window->native().saveGeometryForWindow(geometryStore());
    } catch (...) {
      notice_ = QStringLiteral("Could not save window position: ") +
                describeError(std::current_exception());
      notify();
      co_return;
    }
  }
  const bool saved = co_await saveForClose(window);
  if (!saved) co_return;
  if (last && !confirmed) {
    co_await reReadShells();
    if (askBeforeEnding(retry)) co_return;
  }
  windows_.removeAll(window);
  waitingToClose_.remove(window);
  notify();
  if (collaborators_.endOfFrame) co_await collaborators_.endOfFrame();
  if (!window->native().destroyed()) window->native().destroy();
  window->native().dispose();
  window->terminalPanel().close();
  window->pages.clear();
  for (auto& [id, trail] : window->trails) trail->dispose();
  window->trails.clear();
  const bool othersClosing =
      std::any_of(closing_.keyBegin(), closing_.keyEnd(),
                  [window](WindowSession* other) { return other != window; });
  if (windows_.isEmpty() && !othersClosing && collaborators_.exit) co_await collaborators_.exit();
}

QStringList AppCoordinator::operationTitles(WindowSession* window) const {
  QStringList titles;
  for (const auto& [context, page] : window->pages) {
    if (const auto title = ownOperation(*page)) titles.append(*title);
    titles.append(page->heldTitles());
  }
  return titles;
}

bool AppCoordinator::waitToClose(WindowSession* window) {
  bool busy = false;
  for (const auto& [context, page] : window->pages) busy = busy || page->operationInProgress();
  if (!busy) return false;
  if (!waitingToClose_.contains(window)) {
    waitingToClose_.insert(window);
    notify();
  }
  return true;
}

std::optional<QStringList> AppCoordinator::closeWait(WindowSession* window) const {
  if (!waitingToClose_.contains(window)) return std::nullopt;
  return operationTitles(window);
}

void AppCoordinator::keepOpen(WindowSession* window) {
  if (waitingToClose_.remove(window)) notify();
}

void AppCoordinator::operationChanged() {
  if (watching_) checkWait();
  if (quitNotice_ && operations().isEmpty()) {
    quitNotice_.reset();
    notify();
  }
  const QSet<WindowSession*> waiting = waitingToClose_;
  for (WindowSession* window : waiting) {
    bool busy = false;
    for (const auto& [context, page] : window->pages) busy = busy || page->operationInProgress();
    if (busy) continue;
    waitingToClose_.remove(window);
    notify();
    closeSession(window);
  }
}

QList<BusyOperation> AppCoordinator::operations() const {
  QList<BusyOperation> list;
  for (WindowSession* window : windows_) {
    for (const auto& [context, page] : window->pages) {
      const QString path = context.path.value_or(QString());
      if (const auto title = ownOperation(*page)) list.append({*title, path});
      for (const QString& title : page->heldTitles()) list.append({title, path});
    }
  }
  return list;
}

AgentWork AppCoordinator::work() const {
  const AgentWork measured = collaborators_.measureWork ? collaborators_.measureWork() : AgentWork{};
  return measured.withOperations(operations());
}

bool AppCoordinator::operationBlocksClose() {
  bool busy = false;
  for (WindowSession* window : windows_) {
    for (const auto& [context, page] : window->pages) busy = busy || page->operationInProgress();
  }
  if (!busy) return false;
  quitNotice_ = kGitStillRunning;
  notify();
  return true;
}

bool AppCoordinator::askBeforeEnding(const std::function<QCoro::Task<void>()>& retry) {
  const AgentWork current = work();
  if (current.isEmpty()) return false;
  if (asking()) return true;
  if (!current.operations.isEmpty() && !quitQuestions_.canAsk()) return operationBlocksClose();
  beginAsking();
  askQuestion(current, retry);
  return true;
}

QCoro::Task<void> AppCoordinator::askQuestion(AgentWork current,
                                              std::function<QCoro::Task<void>()> retry) {
  try {
    const std::optional<QuitChoice> answer = co_await quitQuestions_.ask(current);
    if (disposed_) {
      endAsking();
      co_return;
    }
    if (!answer && !current.operations.isEmpty()) {
      operationBlocksClose();
      cancelQuit();
    } else if (!answer || *answer == QuitChoice::now) {
      pendingQuit_ = nullptr;
      confirmQuit();
      co_await checkWait();
      endAsking();
      co_await retry();
    } else if (*answer == QuitChoice::whenFinished) {
      pendingQuit_ = retry;
      watch();
    } else {
      cancelQuit();
    }
  } catch (...) {
  }
  endAsking();
}

void AppCoordinator::watch() {
  if (!watching_ && collaborators_.workChanges) {
    watching_ = true;
    workConnection_ =
        connect(collaborators_.workChanges, &AgentWorkChanges::changed, this, [this] { checkWait(); });
  }
  watching_ = true;
  checkWait();
}

QCoro::Task<void> AppCoordinator::checkWait() {
  if (disposed_) co_return;
  if (!pendingQuit_ && !updateHold_) {
    setWait(std::nullopt);
    co_return;
  }
  if (checking_) co_return;
  const AgentWork current = work();
  if (current.finished()) {
    if (collaborators_.shellsPresent && collaborators_.shellsPresent()) {
      checking_ = true;
      try {
        co_await reReadShells();
      } catch (...) {
      }
      checking_ = false;
      if (disposed_ || !watching_) co_return;
      if (work().finished()) {
        release();
      } else {
        co_await checkWait();
      }
    } else {
      release();
    }
    co_return;
  }
  waitForShells();
  setWait(QuitWait{current, bool(pendingQuit_), updateHold_.has_value()});
}

void AppCoordinator::waitForShells() {
  if ((shellTimer_ && shellTimer_->isActive()) || !watching_) return;
  const AgentWork current = work();
  const bool shells = collaborators_.shellsPresent && collaborators_.shellsPresent();
  if (current.busyShells.isEmpty() && (current.runningTerminalAgents == 0 || !shells)) return;
  if (!shellTimer_) {
    shellTimer_ = collaborators_.clock->makeTimer(false, [this] {
      auto poll = [](AppCoordinator* self) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
          co_await self->reReadShells();
        } catch (...) {
          failure = std::current_exception();
        }
        if (self->disposed_ || !self->watching_) co_return;
        co_await self->checkWait();
        self->waitForShells();
      };
      poll(this);
    });
  }
  shellTimer_->start(std::chrono::seconds(1));
}

void AppCoordinator::setWait(std::optional<QuitWait> wait) {
  if (!wait && watching_) {
    disconnect(workConnection_);
    if (shellTimer_) shellTimer_->stop();
    watching_ = false;
  }
  if (wait != quitWait_) {
    quitWait_ = std::move(wait);
    notify();
  }
}

void AppCoordinator::release() {
  auto quit = std::move(pendingQuit_);
  pendingQuit_ = nullptr;
  auto hold = std::move(updateHold_);
  updateHold_.reset();
  setWait(std::nullopt);
  confirmQuit();
  if (quit) {
    quit();
  } else if (hold) {
    hold->complete();
  }
}

void AppCoordinator::quitNow() {
  if (pendingQuit_ || updateHold_) release();
}

void AppCoordinator::cancelQuit() {
  pendingQuit_ = nullptr;
  checkWait();
}

QCoro::Task<bool> AppCoordinator::prepareQuit() {
  if (disposed_) co_return true;
  auto retry = [this]() -> QCoro::Task<void> { co_await quitApp(); };
  co_await reReadShells();
  if (disposed_) co_return true;
  const bool confirmed = takeConsent();
  if (!confirmed && askBeforeEnding(retry)) co_return false;
  for (WindowSession* window : windows_) {
    if (window->isViewer() || window->native().destroyed()) continue;
    try {
      window->native().saveGeometryForWindow(geometryStore());
    } catch (...) {
      notice_ = QStringLiteral("Could not save window position: ") +
                describeError(std::current_exception());
      notify();
      co_return false;
    }
  }
  const bool saved = co_await saveForClose(nullptr);
  if (!saved) co_return false;
  if (!confirmed) {
    co_await reReadShells();
    if (askBeforeEnding(retry)) co_return false;
  }
  co_return true;
}

QCoro::Task<bool> AppCoordinator::saveForExit() {
  if (disposed_ || collaborators_.archive->unreadable()) co_return false;
  for (WindowSession* window : windows_) {
    if (window->isViewer() || window->native().destroyed()) continue;
    try {
      window->native().saveGeometryForWindow(geometryStore());
    } catch (...) {
      // A position is not worth keeping the application alive for.
    }
  }
  const bool saved = co_await flush(nullptr);
  co_return saved;
}

QCoro::Task<void> AppCoordinator::requestQuit() {
  const bool now = co_await prepareQuit();
  if (now && !disposed_ && collaborators_.exit) co_await collaborators_.exit();
}

QCoro::Task<void> AppCoordinator::quitApp() {
  const QList<WindowSession*> open = windows_;
  for (WindowSession* window : open) {
    confirmQuit();
    co_await closeSession(window);
  }
}

OneShot<> AppCoordinator::holdUpdate() {
  OneShot<> result;
  auto run = [](AppCoordinator* self, OneShot<> result) -> QCoro::Task<void> {
    try {
      co_await self->reReadShells();
    } catch (...) {
    }
    if (!self->disposed_ && !self->work().finished()) {
      if (!self->updateHold_) self->updateHold_ = OneShot<>();
      OneShot<> hold = *self->updateHold_;
      self->watch();
      co_await hold;
      result.complete();
      co_return;
    }
    self->confirmQuit();
    result.complete();
  };
  run(this, result);
  return result;
}

QCoro::Task<bool> AppCoordinator::quitForUpdate(std::function<QCoro::Task<void>()> install) {
  co_await holdUpdate();
  if (disposed_) co_return false;
  co_await install();
  try {
    co_await quitApp();
  } catch (...) {
    if (!windows_.isEmpty() && !disposed_) throw;
  }
  co_return disposed_ || windows_.isEmpty();
}

}  // namespace vexa
