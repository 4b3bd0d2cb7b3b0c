#include <QCoroTask>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/writer_lock.h"

namespace vexa {

namespace {

const QStringList kCopiedBefore{QStringLiteral("reset"), QStringLiteral("restore"), QStringLiteral("rm"),
                                QStringLiteral("merge"), QStringLiteral("rebase"),
                                QStringLiteral("cherry-pick"), QStringLiteral("stash")};

// The first argument after leading "-c <setting>" pairs, or empty.
QString mutationSubcommand(const QStringList& arguments) {
  int index = 0;
  while (index + 1 < arguments.size() && arguments[index] == QLatin1String("-c")) index += 2;
  if (index >= arguments.size() || arguments[index] == QLatin1String("-c")) return {};
  return arguments[index];
}

}  // namespace

RepositoryBackups& GitService::backups() {
  if (!backups_) backups_ = std::make_shared<RepositoryBackups>();
  return *backups_;
}

void GitService::setBackups(std::shared_ptr<RepositoryBackups> backups) { backups_ = std::move(backups); }

void GitService::announceChange(const QString& commonDir) {
  if (!disposed_) emit changes(commonDir);
}

QCoro::Task<void> GitService::exclusiveRun(GitRepository repository,
                                           std::function<QCoro::Task<void>()> action, bool write) {
  const QString key = repository.commonDir;
  OneShot<> predecessor;
  if (auto found = writeQueue_.constFind(key); found != writeQueue_.cend()) {
    predecessor = *found;
  } else {
    predecessor.complete();
  }
  OneShot<> tail;
  writeQueue_.insert(key, tail);
  // Whatever the action's outcome, the chain moves on and forgets a tail nobody follows.
  struct Release {
    GitService* service;
    QString key;
    OneShot<> tail;
    ~Release() {
      if (auto found = service->writeQueue_.constFind(key);
          found != service->writeQueue_.cend() && found->sameAs(tail)) {
        service->writeQueue_.erase(found);
      }
      tail.complete();
    }
  } release{this, key, tail};

  co_await predecessor;
  if (write) {
    co_await acrossProcesses(std::move(repository), std::move(action));
  } else {
    co_await action();
  }
}

QCoro::Task<void> GitService::acrossProcesses(GitRepository repository,
                                              std::function<QCoro::Task<void>()> action) {
  std::unique_ptr<WriterLockFile> lock;
  try {
    lock = std::make_unique<WriterLockFile>(repository.commonDir + QStringLiteral("/vexa-writer"));
  } catch (const FileSystemError&) {
    // A folder that cannot hold the lock file still gets the in-process order.
  }
  if (lock) {
    const Ticks deadline = clock_.monotonic() + std::chrono::seconds(60);
    for (;;) {
      bool waiting = false;
      try {
        lock->tryLock();
      } catch (const FileSystemError& error) {
        // Any other code means a file system that cannot lock: go on without the lock.
        waiting = WriterLockFile::busy(error.osError());
      }
      if (!waiting) break;
      if (clock_.monotonic() >= deadline) {
        throw GitFailure(QStringLiteral(
            "Another vexa process is changing this repository. Try again when it finishes."));
      }
      co_await clock_.after(std::chrono::milliseconds(50));
    }
  }
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    failure = std::current_exception();
  }
  if (lock) lock->release();
  lock.reset();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::mutate(GitRepository repository, QStringList arguments,
                                     GitMutateOptions options, GitRunContext context) {
  auto step = [this, repository, arguments, options, context]() {
    return mutateLocked(repository, arguments, options, context);
  };
  co_await exclusive(repository, std::move(step));
}

QCoro::Task<void> GitService::mutateLocked(GitRepository repository, QStringList arguments,
                                           GitMutateOptions options, GitRunContext context) {
  std::exception_ptr failure;
  try {
    const QString subcommand = mutationSubcommand(arguments);
    if (kCopiedBefore.contains(subcommand)) {
      co_await backups().beforeMutation(repository, QStringLiteral("Before ") + subcommand);
    }
    if (options.authorize) options.authorize();
    GitRunOptions run;
    run.environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0"));
    for (auto it = options.environment.cbegin(); it != options.environment.cend(); ++it) {
      run.environment.insert(it.key(), it.value());
    }
    run.input = options.input;
    co_await this->run(repository.path, arguments, std::move(run), std::move(context));
  } catch (...) {
    failure = std::current_exception();
  }
  announceChange(repository.commonDir);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::dispose() {
  // Actions queued while waiting join the queue too: wait until it is empty.
  while (!writeQueue_.isEmpty()) {
    const OneShot<> tail = *writeQueue_.cbegin();
    co_await tail;
  }
  co_await prompts_->dispose();
  disposed_ = true;
  clearReadCaches();
}

}  // namespace vexa
