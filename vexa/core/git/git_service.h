#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_prompts.h"
#include "vexa/core/git/git_run_context.h"
#include "vexa/core/platform/process_spawner.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The options of one git run.
struct GitRunOptions {
  static constexpr qint64 kDefaultLimit = 67'108'864;

  // Laid over the runner's fixed environment; a caller's entry wins.
  QMap<QString, QString> environment;
  // Written to git's standard input, which is then closed.
  std::optional<QByteArray> input;
  // Most bytes of standard output accepted.
  qint64 limit = kDefaultLimit;
  // A failing git yields empty output instead of an error.
  bool optional = false;
  // Not applied inside a stoppable transfer.
  Millis timeout = std::chrono::seconds(120);
  // Exit codes 1 to 127 are a count, not a failure (three-way file merge).
  bool countExitCode = false;
  // Exit code 1 reports differences or conflicts, not a failure.
  bool diffExitCode = false;
  // The result is standard output followed by standard error.
  bool withErrors = false;
};

// The only way the application touches a repository: every git command runs through this
// service's runner, with a fixed command line and environment.
class GitService : public QObject {
  Q_OBJECT

 public:
  // Without a spawner, git runs on the calling thread's event loop.
  explicit GitService(std::shared_ptr<ProcessSpawner> spawner = nullptr, Clock& clock = systemClock(),
                      QObject* parent = nullptr);
  ~GitService() override;

  // ---- Runner -----------------------------------------------------------------------------
  // Runs git in the folder (none: the application's current folder) and answers its standard
  // output. Every failure is a GitFailure whose message a screen shows unchanged.
  QCoro::Task<QByteArray> run(std::optional<QString> folder, QStringList arguments,
                              GitRunOptions options = {}, GitRunContext context = {});
  // The output decoded (malformed UTF-8 replaced) with trailing white space removed.
  QCoro::Task<QString> text(std::optional<QString> folder, QStringList arguments, bool optional = false,
                            GitRunContext context = {});
  // Standard output followed by standard error, decoded and right-trimmed.
  QCoro::Task<QString> textWithErrors(std::optional<QString> folder, QStringList arguments,
                                      GitRunContext context = {});
  // The git command an argument list runs, for messages: the first argument after leading
  // "-c <setting>" pairs, or "git".
  static QString subcommand(const QStringList& arguments);
  // The variables removed from the inherited environment of every git run: those that would
  // point git at another repository, index or object store, or reconfigure it unseen.
  static QStringList scrubbedEnvironment();

  ProcessSpawner& spawner() const { return *spawner_; }
  Clock& clock() const { return clock_; }
  GitPrompts& prompts() const { return *prompts_; }
  void setPrompts(std::unique_ptr<GitPrompts> prompts);

  // ---- Failures and missing-git state -----------------------------------------------------
  // Whether git can run; also sets or clears the missing state.
  QCoro::Task<bool> checkInstalled();
  const std::optional<GitMissing>& missing() const { return missing_; }
  // Called whenever the missing state's message changes.
  std::function<void(const std::optional<GitMissing>&)> onMissingChanged;

 private:
  QCoro::Task<QByteArray> attempt(std::optional<QString> folder, QStringList arguments,
                                  GitRunOptions options, GitRunContext context);
  void setMissing(std::optional<GitMissing> missing);

  std::shared_ptr<ProcessSpawner> spawner_;
  Clock& clock_;
  std::unique_ptr<GitPrompts> prompts_;
  std::optional<GitMissing> missing_;
};

}  // namespace vexa
