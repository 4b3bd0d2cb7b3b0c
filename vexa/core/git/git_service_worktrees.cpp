#include <QCoroTask>
#include <QFileInfo>

#include "vexa/core/git/git_parsers.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/git_workflow.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

namespace {

const QString kConfirmationChanged =
    QStringLiteral("The current branch changed while confirmation was open. Review it and try again.");

// A partial clone may fetch the objects the command needs.
GitRunOptions lazyFetching() {
  GitRunOptions options;
  options.environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0"));
  return options;
}

QString headsRef(const QString& branch) { return QStringLiteral("refs/heads/") + branch; }

}  // namespace

QCoro::Task<void> GitService::ensureTreesOf(GitRepository repository, QString commit) {
  const std::function<QCoro::Task<void>()> beforeFetch;
  co_await partialClone().ensureTrees(*this, std::move(repository), std::move(commit), std::nullopt, std::nullopt,
                                      beforeFetch);
}

QCoro::Task<void> GitService::checkBranchName(GitRepository repository, QString branch) {
  requireRepresentableRef(branch);
  // Git's own rule; it also refuses names that would read as options.
  const QStringList arguments{QStringLiteral("check-ref-format"), QStringLiteral("--branch"), branch};
  co_await run(repository.path, arguments);
}

QCoro::Task<void> GitService::addWorktree(GitRepository repository, QString path, QString branch,
                                          GitWorktreeAddOptions options) {
  co_await checkBranchName(repository, branch);
  std::optional<QString> start;
  if (!options.create) {
    const auto target = co_await branchTarget(repository, branch);
    if (target) {
      co_await ensureTreesOf(repository, *target);
    }
  } else if (options.startPoint) {
    const QStringList resolve{QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                              QStringLiteral("--end-of-options"), *options.startPoint + QStringLiteral("^{commit}")};
    const QString commit = co_await text(repository.path, resolve);
    start = commit;
    co_await ensureTreesOf(repository, commit);
  }
  QStringList arguments{QStringLiteral("worktree"), QStringLiteral("add")};
  if (options.create) arguments << QStringLiteral("-b") << branch;
  arguments << QStringLiteral("--") << path;
  if (!options.create) arguments << branch;
  if (start) arguments << *start;
  GitMutateOptions mutation;
  mutation.authorize = options.authorize;
  co_await mutate(std::move(repository), std::move(arguments), std::move(mutation));
}

QCoro::Task<void> GitService::addDetachedWorktree(GitRepository repository, QString path, QString revision) {
  GitWorkflow workflow(*this);
  const QString commit = co_await workflow.resolveCommit(repository, revision);
  co_await ensureTreesOf(repository, commit);
  QStringList arguments{QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--detach"),
                        QStringLiteral("--"), path, commit};
  co_await mutate(std::move(repository), std::move(arguments));
}

QCoro::Task<void> GitService::initSubmodules(GitRepository repository, QString worktreePath,
                                             WorktreeSubmodules submodules, std::function<void()> authorize) {
  if (submodules == WorktreeSubmodules::none) co_return;
  if (!QFileInfo::exists(worktreePath + QStringLiteral("/.gitmodules"))) co_return;
  std::exception_ptr failure;
  try {
    auto step = [this, repository, worktreePath, submodules, authorize]() {
      return submodulesLocked(repository, worktreePath, submodules, authorize);
    };
    co_await exclusive(repository, std::move(step));
  } catch (...) {
    failure = std::current_exception();
  }
  announceChange(repository.commonDir);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::submodulesLocked(GitRepository repository, QString worktreePath,
                                               WorktreeSubmodules submodules, std::function<void()> authorize) {
  if (authorize) authorize();
  QStringList arguments{QStringLiteral("submodule"), QStringLiteral("update"), QStringLiteral("--init")};
  if (submodules == WorktreeSubmodules::all) arguments << QStringLiteral("--recursive");
  co_await run(worktreePath, arguments, lazyFetching());
}

QCoro::Task<void> GitService::checkout(GitRepository repository, QString branch, GitCheckoutOptions options,
                                       GitRunContext context) {
  auto step = [this, repository, branch, options, context]() {
    return checkoutLocked(repository, branch, options, context);
  };
  co_await exclusive(repository, std::move(step));
}

QCoro::Task<void> GitService::checkoutLocked(GitRepository repository, QString branch, GitCheckoutOptions options,
                                             GitRunContext context) {
  co_await backups().requireReviewedPull(repository);
  co_await checkBranchName(repository, branch);
  co_await requireConfirmed(repository, options.expectedBranch, options.expectedHead);
  std::exception_ptr failure;
  try {
    co_await prepareSwitch(repository, branch, options.create);
    // Downloads and recovery copies take time: check again right before switching.
    co_await requireConfirmed(repository, options.expectedBranch, options.expectedHead);
    QStringList arguments(QStringLiteral("switch"));
    arguments += progressFlag(context);
    arguments << QStringLiteral("--no-overwrite-ignore");
    if (options.create) arguments << QStringLiteral("-c");
    arguments << branch;
    co_await run(repository.path, arguments, lazyFetching(), context);
  } catch (...) {
    failure = std::current_exception();
  }
  announceChange(repository.commonDir);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::switchDetached(GitRepository repository, QString revision,
                                             std::optional<QString> expectedBranch,
                                             std::optional<QString> expectedHead, GitRunContext context) {
  auto step = [this, repository, revision, expectedBranch, expectedHead, context]() {
    return switchDetachedLocked(repository, revision, expectedBranch, expectedHead, context);
  };
  co_await exclusive(repository, std::move(step));
}

QCoro::Task<void> GitService::switchDetachedLocked(GitRepository repository, QString revision,
                                                   std::optional<QString> expectedBranch,
                                                   std::optional<QString> expectedHead, GitRunContext context) {
  co_await backups().requireReviewedPull(repository);
  GitWorkflow workflow(*this);
  const QString commit = co_await workflow.resolveCommit(repository, revision);
  const QString shortId = commit.left(8);
  co_await requireConfirmed(repository, expectedBranch, expectedHead);
  std::exception_ptr failure;
  try {
    co_await ensureTreesOf(repository, commit);
    const bool kept = co_await workflow.keepDetachedCommits(repository, shortId);
    if (!kept) co_await backups().beforeMutation(repository, QStringLiteral("Before switching to ") + shortId);
    co_await requireConfirmed(repository, expectedBranch, expectedHead);
    QStringList arguments(QStringLiteral("switch"));
    arguments += progressFlag(context);
    arguments << QStringLiteral("--detach") << QStringLiteral("--no-overwrite-ignore") << commit;
    co_await run(repository.path, arguments, lazyFetching(), context);
  } catch (...) {
    failure = std::current_exception();
  }
  announceChange(repository.commonDir);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::checkoutFromWorktree(GitRepository repository, QString branch,
                                                   std::optional<QString> expectedBranch,
                                                   std::optional<QString> expectedHead, GitRepository holder,
                                                   QString holderHead, std::function<void()> recheck,
                                                   std::optional<QString> releaseBranch, GitRunContext context) {
  // The holder shares the common folder, so this lock is its lock too.
  auto step = [this, repository, branch, expectedBranch, expectedHead, holder, holderHead, recheck, releaseBranch,
               context]() {
    return takeOverLocked(repository, branch, expectedBranch, expectedHead, holder, holderHead, recheck,
                          releaseBranch, context);
  };
  co_await exclusive(repository, std::move(step));
}

QCoro::Task<void> GitService::takeOverLocked(GitRepository repository, QString branch,
                                             std::optional<QString> expectedBranch,
                                             std::optional<QString> expectedHead, GitRepository holder,
                                             QString holderHead, std::function<void()> recheck,
                                             std::optional<QString> releaseBranch, GitRunContext context) {
  co_await backups().requireReviewedPull(repository);
  co_await backups().requireReviewedPull(holder);
  co_await checkBranchName(repository, branch);
  if (!LocalPaths::same(holder.commonDir, repository.commonDir) || LocalPaths::same(holder.path, repository.path)) {
    throw GitFailure(QStringLiteral("Choose another worktree of this repository."));
  }
  co_await requireConfirmed(repository, expectedBranch, expectedHead);
  std::exception_ptr failure;
  try {
    co_await holderAsShown(holder, branch, holderHead);
    if (releaseBranch) {
      co_await checkBranchName(repository, *releaseBranch);
      const QStringList resolve{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                                QStringLiteral("--end-of-options"),
                                headsRef(*releaseBranch) + QStringLiteral("^{commit}")};
      const QString target = co_await text(repository.path, resolve, true);
      const QStringList list{QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"),
                             QStringLiteral("-z")};
      const QByteArray listing = co_await run(repository.path, list);
      bool held = false;
      for (const GitWorktree& worktree : parseWorktrees(listing)) {
        if (worktree.fullBranchRef() == headsRef(*releaseBranch)) held = true;
      }
      if (target != holderHead || held) {
        throw GitFailure(*releaseBranch +
                         QStringLiteral(" moved or was checked out while confirmation was open. Review it and try "
                                        "again."));
      }
    }
    co_await prepareSwitch(repository, branch, false);
    co_await requireConfirmed(repository, expectedBranch, expectedHead);
    co_await holderAsShown(holder, branch, holderHead);
    if (recheck) recheck();

    // The holder moves to a commit equal to its head, so none of its files change.
    QStringList release{QStringLiteral("switch"), QStringLiteral("--no-overwrite-ignore")};
    if (releaseBranch) {
      release << *releaseBranch;
    } else {
      release << QStringLiteral("--detach") << holderHead;
    }
    std::exception_ptr moveFailure;
    QString moveMessage;
    try {
      co_await run(holder.path, release);
    } catch (const GitFailure& error) {
      moveFailure = std::current_exception();
      moveMessage = error.message();
    }
    if (moveFailure) co_await giveBack(holder, branch, moveFailure, moveMessage);

    QStringList arguments(QStringLiteral("switch"));
    arguments += progressFlag(context);
    arguments << QStringLiteral("--no-overwrite-ignore") << branch;
    std::exception_ptr switchFailure;
    QString switchMessage;
    try {
      co_await run(repository.path, arguments, lazyFetching(), context);
    } catch (const GitFailure& error) {
      switchFailure = std::current_exception();
      switchMessage = error.message();
    }
    if (switchFailure) {
      const bool switched = co_await onBranch(repository, branch);
      if (switched) {
        throw GitFailure(QStringLiteral("Switched to ") + branch +
                         QStringLiteral(", but Git reported an error after it:\n") + switchMessage);
      }
      co_await giveBack(holder, branch, switchFailure, switchMessage);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  announceChange(repository.commonDir);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<bool> GitService::onBranch(GitRepository worktree, QString branch) {
  const QStringList arguments{QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("HEAD")};
  const QString ref = co_await text(worktree.path, arguments, true);
  co_return ref == headsRef(branch);
}

QCoro::Task<void> GitService::holderAsShown(GitRepository holder, QString branch, QString holderHead) {
  const QStringList resolve{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                            QStringLiteral("HEAD^{commit}")};
  const QString head = co_await text(holder.path, resolve, true);
  const bool on = co_await onBranch(holder, branch);
  if (!on || head != holderHead) {
    throw GitFailure(holder.path + QStringLiteral(" changed while confirmation was open. Review it and try again."));
  }
  if (GitWorkflow::operation(holder)) {
    throw GitFailure(QStringLiteral("A Git operation is unfinished in ") + holder.path +
                     QStringLiteral(". Continue or abort it there first."));
  }
}

QCoro::Task<void> GitService::giveBack(GitRepository holder, QString branch, std::exception_ptr failure,
                                       QString message) {
  const bool kept = co_await onBranch(holder, branch);
  if (kept) std::rethrow_exception(failure);
  std::optional<QString> second;
  try {
    const QStringList arguments{QStringLiteral("switch"), QStringLiteral("--no-overwrite-ignore"), branch};
    co_await run(holder.path, arguments);
  } catch (const GitFailure& error) {
    second = error.message();
  }
  if (second) {
    const bool back = co_await onBranch(holder, branch);
    if (!back) {
      throw GitFailure(message + QStringLiteral("\n") + branch + QStringLiteral(" could not go back to ") +
                       holder.path + QStringLiteral(": ") + *second);
    }
  }
  std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::removeOwnWorktree(GitRepository repository, QString path) {
  requireRepresentablePath(path);
  QStringList arguments{QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--"), path};
  co_await mutate(std::move(repository), std::move(arguments));
}

QCoro::Task<std::optional<QString>> GitService::branchTarget(GitRepository repository, QString name) {
  const QStringList local{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                          QStringLiteral("--end-of-options"), headsRef(name) + QStringLiteral("^{commit}")};
  const QString commit = co_await text(repository.path, local, true);
  if (!commit.isEmpty()) co_return std::optional<QString>(commit);
  const QStringList remote{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname)"),
                           QStringLiteral("refs/remotes/*/") + name};
  const QString listing = co_await text(repository.path, remote);
  QStringList commits;
  for (const QString& line : listing.split(QLatin1Char('\n'))) {
    const QString id = line.trimmed();
    if (!id.isEmpty() && !commits.contains(id)) commits << id;
  }
  if (commits.size() != 1) co_return std::nullopt;
  co_return std::optional<QString>(commits.first());
}

QCoro::Task<void> GitService::prepareSwitch(GitRepository repository, QString branch, bool create) {
  if (!create) {
    const auto target = co_await branchTarget(repository, branch);
    if (target) {
      co_await ensureTreesOf(repository, *target);
    }
    GitWorkflow workflow(*this);
    const bool kept = co_await workflow.keepDetachedCommits(repository, branch);
    if (kept) co_return;
  }
  co_await backups().beforeMutation(repository, QStringLiteral("Before switching to ") + branch);
}

QCoro::Task<void> GitService::requireConfirmed(GitRepository repository, std::optional<QString> expectedBranch,
                                               std::optional<QString> expectedHead) {
  if (!expectedBranch) co_return;
  const QStringList arguments{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("--branch"),
                              QStringLiteral("-z"), QStringLiteral("--untracked-files=no")};
  const QByteArray output = co_await run(repository.path, arguments);
  const GitStatus status = parseStatus(output);
  if (status.branch != *expectedBranch || status.head != expectedHead) throw GitFailure(kConfirmationChanged);
}

}  // namespace vexa
