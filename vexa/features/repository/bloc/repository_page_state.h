#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_run_context.h"

namespace vexa {

class GitWorkspace;
class WindowBloc;

// The last page operation: what runs, what git wrote, how it ended.
struct PageOperation {
  // Lines kept of git's output; older lines are dropped and counted.
  static constexpr int kKeptLines = 2000;

  QString title;
  std::optional<QString> running;
  // The last progress line git wrote while it runs.
  std::optional<GitProgress> progress;
  // The stop handle of a stoppable operation; offered while canStop.
  std::shared_ptr<GitStop> stop;
  bool canStop = false;
  QStringList output;
  int dropped = 0;
  std::optional<QString> outcome;  // "Finished.", "Stopped." or "Failed."
  std::optional<QString> error;

  // A line that a carriage return ended replaces the previous overwritten one.
  void addLine(const QString& line, bool overwritten);
  // The output as the Git output dialog shows it, headed by the number of dropped lines.
  QString shownOutput() const;
  // "Remote: <phase>" for the remote side's progress, the phase, or none without progress.
  std::optional<QString> phase() const;
  bool operator==(const PageOperation&) const = default;

 private:
  bool lastOverwritten_ = false;
};

// The state of one repository page beside the window's own (WindowBloc): the page's message, its
// operation, the folded folders of the changes list, and the live model it reads. changed() fires
// for any change of these, of the model or of the workspace; the page rebuilds what differs.
class RepositoryPageState : public QObject {
  Q_OBJECT

 public:
  RepositoryPageState(WindowBloc& bloc, GitWorkspace& workspace, QObject* parent = nullptr);
  ~RepositoryPageState() override;

  WindowBloc& bloc() const { return *bloc_; }
  GitWorkspace& workspace() const { return *workspace_; }
  QString path() const;
  // The live model of the page's repository; null until the workspace has one.
  RepositoryModel* model() const { return model_; }

  const std::optional<QString>& message() const { return message_; }
  void setMessage(std::optional<QString> message);
  // A page operation runs.
  bool pageWorking() const { return operation_.running.has_value(); }
  // The page or its model is busy: repository-changing entries are disabled.
  bool working() const;
  const PageOperation& operation() const { return operation_; }
  void setOperation(PageOperation operation);

  const QSet<QString>& collapsedFileFolders() const { return collapsed_; }
  void setCollapsedFileFolders(QSet<QString> folders);
  void toggleFolder(const QString& id);

  // The error the banner shows: the page's message, else the model's, else the workspace's.
  std::optional<QString> errorText() const;
  // Clears all three.
  void dismissError();
  // Clears the three texts where they hold the stale text (git came back).
  void clearStale(const QString& text);

  // Moves on every change the page shows; equal numbers mean nothing changed.
  quint64 freshness() const { return freshness_; }

 Q_SIGNALS:
  void changed();

 private:
  void bindModel();
  // A restored window's page can come before anyone opened its repository: it opens the model itself.
  QCoro::Task<void> ensureModel();
  void touch();

  WindowBloc* bloc_;
  GitWorkspace* workspace_;
  QPointer<RepositoryModel> model_;
  QMetaObject::Connection modelConnection_;
  std::optional<QString> message_;
  PageOperation operation_;
  QSet<QString> collapsed_;
  quint64 freshness_ = 0;
};

}  // namespace vexa
