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
#include "vexa_ui/src/controls/workbench_chrome.h"

namespace vexa {

class RepositoryPageState;

// Where "Open in" opens: the folder, with its branch and that branch's upstream when known.
struct OpenInTarget {
  QString folder;
  std::optional<QString> branch;
  std::optional<QString> upstream;
  bool operator==(const OpenInTarget&) const = default;
};
// Offers the programs that open a folder and launches the chosen one; fails with the sentence the
// page shows. Desktop integration installs it.
using OpenInHandler = std::function<QCoro::Task<void>(QWidget* anchor, OpenInTarget target)>;
void setOpenInHandler(OpenInHandler handler);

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
  // A stoppable operation hands its runs a stop handle that the status and the Git output offer.
  QCoro::Task<void> run(QString title, Work work, bool stoppable = false);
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
  // What the window archive restored is checked before it reaches git: a commit must be a full hex
  // object id naming a commit here, the history ref must resolve (passed after --end-of-options);
  // whatever fails is dropped from the window.
  QCoro::Task<void> checkRestoredSelection();

  // The main menu's and the repository menu's commands, and page commands such as "terminal".
  void mainMenu(const QString& id);
  void repositoryCommand(const QString& id);
  void command(const QString& id);
  QCoro::Task<void> reopenSavedWindow();
  // Shows a change in a window of its own, beside any running operation.
  QCoro::Task<void> openChangeWindow(GitChange change);
  // Beside any running operation, hands the item to the desktop; failures become the page message.
  QCoro::Task<void> revealPath(QString path);
  QCoro::Task<void> openWorkingFile(QString path);
  // The header's "Open in": refuses with a sentence until desktop integration installs a handler.
  QCoro::Task<void> openIn(QWidget* anchor, OpenInTarget target);

  // The rail's and the area menu's choice; areas not built yet refuse.
  void selectArea(WorkbenchArea area);
  // The section tabs' choice; sections not built yet refuse.
  void selectSection(WorkbenchSection section);
  // Whether the window shows the Changes list.
  bool changesShown() const;
  // The "Git output" dialog of the window.
  void showOperationOutput();
  // Selects the first conflicted change; refuses while the Git actions dialog is not there.
  void resolveConflicts();

  // Sets the page message "<what> is not there yet in this build.".
  void refuse(const QString& what);

 private:

  RepositoryPageState* state_;
  RepositoryActions window_;
  QPointer<QWidget> host_;
};

// The change after the selection in the shown rows that the action leaves in place, else the
// nearest one before it; none when every shown change is acted on.
std::optional<GitChange> nextChangeAfter(const QList<ChangeRow>& rows, const GitChange& selected,
                                         const QList<GitChange>& actedOn);

}  // namespace vexa
