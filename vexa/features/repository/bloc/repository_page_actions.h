#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "vexa/app/windows/repository_actions.h"
#include "vexa/app/workspace/change_queue.h"
#include "vexa/core/git/git_run_context.h"
#include "vexa/features/repository/domain/change_rows.h"

namespace vexa {

class RepositoryPageState;

// What every header, menu, list and sidebar callback of a repository page binds to. Operations
// whose subsystems are not built yet refuse with the page message `notThereYet` gives.
class RepositoryPageActions {
 public:
  using Work = std::function<QCoro::Task<void>(GitRunContext context)>;

  RepositoryPageActions(RepositoryPageState& state, RepositoryActions window, QWidget* host);

  RepositoryPageState& state() const { return *state_; }
  const RepositoryActions& window() const { return window_; }

  // "<what> is not there yet in this build."
  static QString notThereYet(const QString& what);

  // One page operation: the page is working (and the window's operation flag set) until it ends;
  // git's output is collected; a failure becomes the page message. Refused while one runs.
  QCoro::Task<void> run(QString title, Work work);
  // Through run, or beside the operation that already runs.
  QCoro::Task<void> runAside(QString title, Work work);

  // Queues staging or unstaging; moves the selection to the next change of the shown rows.
  QCoro::Task<void> queueChanges(ChangeQueueAction action, QList<GitChange> changes, QList<ChangeRow> rows);
  // "retry", "cancel", "dismiss" or "clear" from the change queue menu.
  void queueCommand(const QString& word, std::optional<int> id);
  QCoro::Task<void> discardFileChanges(QList<GitChange> changes, QList<ChangeRow> rows);
  // Adds the path to .gitignore as a page operation.
  QCoro::Task<void> ignore(QString path, bool folder);
  QCoro::Task<void> commit(QString message);

  // Asks git again; clears the stale missing-git texts when it runs. Answers whether it runs.
  QCoro::Task<bool> checkGitAgain();
  void refresh();

  // The main menu's and the repository menu's commands, and page commands such as "terminal".
  void mainMenu(const QString& id);
  void repositoryCommand(const QString& id);
  void command(const QString& id);
  QCoro::Task<void> reopenSavedWindow();
  // Shows a change in a window of its own, beside any running operation.
  QCoro::Task<void> openChangeWindow(GitChange change);
  // Shows the file in its folder (the desktop's own "open" comes with desktop integration).
  void revealPath(const QString& path);

 private:
  void refuse(const QString& what);

  RepositoryPageState* state_;
  RepositoryActions window_;
  QPointer<QWidget> host_;
};

// The change after the selection in the shown rows that the action leaves in place, else the
// nearest one before it; none when every shown change is acted on.
std::optional<GitChange> nextChangeAfter(const QList<ChangeRow>& rows, const GitChange& selected,
                                         const QList<GitChange>& actedOn);

}  // namespace vexa
