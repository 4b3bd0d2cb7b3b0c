#include "vexa/core/git/git_service.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "vexa/core/git/git_log.h"
#include "vexa/core/platform/direct_process_spawner.h"

namespace vexa {

namespace {

QString rightTrimmed(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// The word of "Git <word> failed": the first argument that is neither an option nor a setting.
QString failedWord(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (!argument.startsWith(QLatin1Char('-')) && !argument.contains(QLatin1Char('='))) return argument;
  }
  return arguments.isEmpty() ? QString() : arguments.first();
}

GitFailure classify(const QByteArray& stdErr, int exitCode, const QStringList& arguments,
                    bool progressRead) {
  QString text = hintsLast(QString::fromUtf8(stdErr).trimmed());
  if (progressRead) text = GitProgress::withoutProgress(text);
  if (text.contains(QLatin1String("lazy fetching disabled"))) {
    throw GitContentMissing(
        QStringLiteral("This file version is not downloaded yet. The repository is a partial clone, "
                       "which keeps earlier versions on its remote until they are opened.\n") +
            text,
        exitCode);
  }
  if (auto lfs = GitLfsMissing::fromErrors(text, exitCode)) throw *lfs;
  if (auto signIn = signInMissing(text)) return GitFailure(*signIn, exitCode);
  if (text.contains(QLatin1String("from promisor remote"))) {
    return GitFailure(QStringLiteral("Git could not download file versions this partial clone keeps on "
                                     "its remote. Check the connection and try again.\n") +
                          text,
                      exitCode);
  }
  if (text.isEmpty()) {
    text = QStringLiteral("Git ") + failedWord(arguments) + QStringLiteral(" failed (") +
           QString::number(exitCode) + QStringLiteral(").");
  }
  return GitFailure(text, exitCode);
}

// Hands the spawner's result over to the run awaiting it, if that run still waits: the spawner's
// task is owned here, so a child outliving its service ends into nothing.
QCoro::Task<void> forwardRun(std::function<QCoro::Task<SpawnResult>()> start, OneShot<SpawnResult> outcome) {
  try {
    SpawnResult result = co_await start();
    outcome.complete(std::move(result));
  } catch (...) {
    outcome.fail(std::current_exception());
  }
}

}  // namespace

GitService::GitService(std::shared_ptr<ProcessSpawner> spawner, Clock& clock, QObject* parent)
    : QObject(parent),
      spawner_(spawner ? std::move(spawner) : std::make_shared<DirectProcessSpawner>(clock)),
      clock_(clock),
      prompts_(std::make_unique<GitPrompts>(clock)) {}

GitService::~GitService() {
  destroying_ = true;
  // Failing a run resumes its callers here and now; a queued action that starts meanwhile fails at once.
  while (!inFlight_.isEmpty()) {
    inFlight_.takeFirst().fail(GitFailure(
        QStringLiteral("Git did not finish: vexa closed the repository while it ran. Refresh before trying again.")));
  }
}

FileWatcher& GitService::watcher() {
  if (!watcher_) watcher_ = std::make_shared<DirectFileWatcher>(folderEvents, clock_);
  return *watcher_;
}

void GitService::setWatcher(std::shared_ptr<FileWatcher> watcher) { watcher_ = std::move(watcher); }

void GitService::setPrompts(std::unique_ptr<GitPrompts> prompts) { prompts_ = std::move(prompts); }

QString GitService::subcommand(const QStringList& arguments) {
  int index = 0;
  while (index + 1 < arguments.size() && arguments[index] == QLatin1String("-c")) index += 2;
  // A lone trailing "-c" is a pair without its value: nothing names a command then.
  if (index < arguments.size() && arguments[index] == QLatin1String("-c")) return QStringLiteral("git");
  return index < arguments.size() ? arguments[index] : QStringLiteral("git");
}

QStringList GitService::scrubbedEnvironment() {
  QStringList names{
      QStringLiteral("GIT_DIR"),          QStringLiteral("GIT_WORK_TREE"),
      QStringLiteral("GIT_INDEX_FILE"),   QStringLiteral("GIT_COMMON_DIR"),
      QStringLiteral("GIT_OBJECT_DIRECTORY"), QStringLiteral("GIT_ALTERNATE_OBJECT_DIRECTORIES"),
      QStringLiteral("GIT_NAMESPACE"),    QStringLiteral("GIT_CONFIG_PARAMETERS"),
      QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("GIT_ASKPASS"),
  };
  // Every numbered pair, whatever GIT_CONFIG_COUNT says: a stale pair must not come back to life.
  static const QRegularExpression pair(QStringLiteral("^GIT_CONFIG_(KEY|VALUE)_\\d+\\z"));
  for (const QString& name : QProcessEnvironment::systemEnvironment().keys()) {
    if (pair.match(name).hasMatch()) names << name;
  }
  return names;
}

QCoro::Task<QByteArray> GitService::run(std::optional<QString> folder, QStringList arguments,
                                        GitRunOptions options, GitRunContext context) {
  if (!options.environment.contains(QStringLiteral("VEXA_PROMPT_DIR"))) {
    co_return co_await attempt(std::move(folder), std::move(arguments), std::move(options),
                               std::move(context));
  }
  const auto action = options.environment.contains(QStringLiteral("VEXA_PROMPT_ACTION"))
                          ? std::optional<QString>(options.environment.value(QStringLiteral("VEXA_PROMPT_ACTION")))
                          : std::nullopt;
  const auto session = prompts_->open(GitPromptOrigin::of(folder, arguments, action));
  struct Closer {
    std::shared_ptr<GitPromptSession> session;
    ~Closer() { session->close(); }
  } closer{session};
  options.environment.insert(QStringLiteral("VEXA_PROMPT_SESSION"), session->id());

  std::exception_ptr first;
  QByteArray output;
  try {
    output = co_await attempt(folder, arguments, options, context);
  } catch (const GitStopped&) {
    throw;
  } catch (const GitFailure&) {
    first = std::current_exception();
  }
  if (!first) co_return output;
  // A service being destroyed asks nobody: its prompts end with it.
  if (destroying_) std::rethrow_exception(first);
  co_await session->idle();
  // Held until the retry has ended: it keeps the chosen account's token file.
  const auto retry = session->takeRetry();
  if (!retry) std::rethrow_exception(first);
  options.environment = retry->environmentFor(std::move(options.environment));
  QByteArray retried = co_await attempt(std::move(folder), retry->argumentsFor(arguments), std::move(options),
                                        std::move(context));
  co_return retried;
}

QCoro::Task<QByteArray> GitService::attempt(std::optional<QString> folder, QStringList arguments,
                                            GitRunOptions options, GitRunContext context) {
  QStringList command{QStringLiteral("--no-pager")};
  if (arguments.isEmpty() || (arguments.first() != QLatin1String("stash") &&
                              arguments.first() != QLatin1String("check-ignore"))) {
    command << QStringLiteral("--literal-pathspecs");
  }
  command += arguments;

  SpawnOptions spawn;
  spawn.environment = {
      {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
      {QStringLiteral("GCM_INTERACTIVE"), QStringLiteral("Never")},
      {QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0")},
      {QStringLiteral("LC_ALL"), QStringLiteral("C")},
      {QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1")},
      // No askpass program of the user's (core.askPass, a desktop SSH_ASKPASS) asks behind the
      // application's back; the prompt bridge names its own script for interactive commands.
      {QStringLiteral("GIT_ASKPASS"), QStringLiteral("/bin/false")},
      {QStringLiteral("SSH_ASKPASS"), QStringLiteral("/bin/false")},
  };
  const bool listening = static_cast<bool>(context.progress) || static_cast<bool>(context.output);
  if (listening) spawn.environment.insert(QStringLiteral("COLUMNS"), QStringLiteral("400"));
  for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it) {
    spawn.environment.insert(it.key(), it.value());
  }
  spawn.removeEnvironment = scrubbedEnvironment();

  std::shared_ptr<GitProgressReader> reader;
  if (listening) {
    reader = std::make_shared<GitProgressReader>(context.progress, context.output);
    spawn.errorOutput = [reader](const QByteArray& chunk) { reader->add(chunk); };
  }

  const auto stop = context.transferStop();
  if (stop && stop->requested()) throw GitStopped(subcommand(arguments));

  spawn.workingDirectory = folder;
  spawn.input = options.input;
  spawn.limit = options.limit;
  if (stop) {
    spawn.stop = stop->signal();
  } else {
    spawn.timeout = options.timeout;
  }

  SpawnResult result;
  const auto started = std::chrono::steady_clock::now();
  const auto logRun = [&](const QString& outcome) {
    logGitRun(command, folder, outcome,
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started));
  };
  if (destroying_) throw GitFailure(QStringLiteral("Git did not run: vexa is closing the repository."));
  OneShot<SpawnResult> outcome;
  inFlight_.append(outcome);
  struct Forget {
    QList<OneShot<SpawnResult>>& runs;
    OneShot<SpawnResult> outcome;
    ~Forget() {
      runs.removeIf([this](const OneShot<SpawnResult>& run) { return run.sameAs(outcome); });
    }
  } forget{inFlight_, outcome};
  {
    // Bound to locals: g++ 12 mishandles capturing temporaries in coroutines.
    std::function<QCoro::Task<SpawnResult>()> start = [spawner = spawner_, command, spawn]() {
      return spawner->run(QStringLiteral("git"), command, spawn);
    };
    if (stop) {
      std::function<QCoro::Task<SpawnResult>()> plain = std::move(start);
      start = [stop, plain]() { return stop->running(plain); };
    }
    forwardRun(std::move(start), outcome);
  }
  try {
    result = co_await outcome;
  } catch (const ProcessSpawnerLost&) {
    logRun(QStringLiteral("lost"));
    throw GitFailure(QStringLiteral("vexa lost track of a Git command before it finished, so it may "
                                    "have run. Refresh before trying again."));
  } catch (const ProcessStartError& error) {
    logRun(QStringLiteral("did not start"));
    if (folder && !QFileInfo(*folder).isDir()) {
      throw GitFailure(QStringLiteral("Git cannot run in ") + *folder +
                       QStringLiteral(": the folder does not exist. It may have been moved or deleted."));
    }
    auto missing = GitMissing::notFound(error.message());
    setMissing(missing);
    throw missing;
  }

  logRun(result.stopped    ? QStringLiteral("stopped")
         : result.timedOut ? QStringLiteral("timed out")
         : result.tooLarge ? QStringLiteral("output too large")
                           : QStringLiteral("exit ") + QString::number(result.exitCode));
  if (result.stopped) throw GitStopped(subcommand(arguments));
  if (result.timedOut) {
    throw GitFailure(
        QStringLiteral("Git timed out. Check credentials, signing prompts, hooks, or the remote connection."));
  }
  if (result.tooLarge) {
    throw GitFailure(QStringLiteral("Output exceeds the ") + QString::number(options.limit / 1'048'576) +
                     QStringLiteral(" MiB preview limit. Narrow the selection or use the terminal."));
  }
  const int code = result.exitCode;
  const bool succeeded = code == 0 || (code == 1 && options.diffExitCode) ||
                         (code >= 1 && code <= 127 && options.countExitCode);
  std::optional<GitMissing> missing;
  if (!succeeded) missing = GitMissing::fromErrors(QString::fromUtf8(result.stdErr), code);
  setMissing(missing);
  if (missing) {
    if (options.optional) co_return QByteArray();
    throw *missing;
  }
  if (succeeded) {
    if (options.withErrors) co_return result.stdOut + result.stdErr;
    co_return result.stdOut;
  }
  if (options.optional) co_return QByteArray();
  throw classify(result.stdErr, code, arguments, reader != nullptr);
}

QCoro::Task<QString> GitService::text(std::optional<QString> folder, QStringList arguments, bool optional,
                                      GitRunContext context) {
  GitRunOptions options;
  options.optional = optional;
  const QByteArray bytes =
      co_await run(std::move(folder), std::move(arguments), std::move(options), std::move(context));
  co_return rightTrimmed(QString::fromUtf8(bytes));
}

QCoro::Task<QString> GitService::textWithErrors(std::optional<QString> folder, QStringList arguments,
                                                GitRunContext context) {
  GitRunOptions options;
  options.withErrors = true;
  const QByteArray bytes =
      co_await run(std::move(folder), std::move(arguments), std::move(options), std::move(context));
  co_return rightTrimmed(QString::fromUtf8(bytes));
}

void GitService::setMissing(std::optional<GitMissing> missing) {
  const std::optional<QString> before =
      missing_ ? std::optional<QString>(missing_->message()) : std::nullopt;
  const std::optional<QString> after = missing ? std::optional<QString>(missing->message()) : std::nullopt;
  missing_ = std::move(missing);
  if (before != after && onMissingChanged) onMissingChanged(missing_);
}

QCoro::Task<bool> GitService::checkInstalled() {
  GitRunOptions options;
  options.timeout = std::chrono::seconds(20);
  const QStringList arguments(QString::fromLatin1("version"));
  bool installed = true;
  try {
    co_await run(std::nullopt, arguments, options);
  } catch (const GitMissing&) {
    installed = false;
  } catch (const GitFailure&) {
    // Git ran, so it is there (a time-out included).
  }
  co_return installed;
}

}  // namespace vexa
