#include "vexa/core/git/default_branch.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

QString DefaultBranch::ref() const {
  return QStringLiteral("refs/remotes/") + remote + QLatin1Char('/') + defaultBranch;
}

QCoro::Task<std::optional<DefaultBranch>> WorktreeHealthReads::defaultBranch(GitService& service, QString folder) {
  const QStringList listArguments{QStringLiteral("remote")};
  const QString listed = co_await service.text(folder, listArguments);
  const QStringList remotes = listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (remotes.isEmpty()) co_return std::nullopt;
  const QString origin = QStringLiteral("origin");
  const QString remote = remotes.contains(origin) ? origin : remotes.first().trimmed();
  // Every argument begins with "refs/", so no remote name can read as an option.
  const QString prefix = QStringLiteral("refs/remotes/") + remote + QLatin1Char('/');
  const QStringList headArguments{QStringLiteral("symbolic-ref"), QStringLiteral("-q"), prefix + QStringLiteral("HEAD")};
  const QString head = (co_await service.text(folder, headArguments, true)).trimmed();
  if (head.startsWith(prefix) && head.size() > prefix.size()) {
    const DefaultBranch found{remote, head.mid(prefix.size())};
    co_return found;
  }
  const QStringList usual{QStringLiteral("main"), QStringLiteral("master")};
  for (const QString& name : usual) {
    const QStringList verify{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("-q"),
                             prefix + name + QStringLiteral("^{commit}")};
    const QString commit = co_await service.text(folder, verify, true);
    if (!commit.isEmpty()) {
      const DefaultBranch found{remote, name};
      co_return found;
    }
  }
  co_return std::nullopt;
}

WorktreeHealthReads& GitService::worktreeHealthReads() {
  if (!worktreeHealthReads_) worktreeHealthReads_ = std::make_shared<WorktreeHealthReads>();
  return *worktreeHealthReads_;
}

void GitService::setWorktreeHealthReads(std::shared_ptr<WorktreeHealthReads> reads) {
  worktreeHealthReads_ = std::move(reads);
}

QCoro::Task<std::optional<DefaultBranchTarget>> GitService::defaultBranchTarget(QString folder) {
  const std::optional<DefaultBranch> found = co_await worktreeHealthReads().defaultBranch(*this, folder);
  if (!found) co_return std::nullopt;
  const QString branch = found->defaultBranch;
  const QString local = QStringLiteral("refs/heads/") + branch;

  const QStringList upstreamArguments{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(upstream)"), local};
  const QString upstream = (co_await text(folder, upstreamArguments, true)).trimmed();
  if (!upstream.startsWith(QLatin1String("refs/"))) co_return std::nullopt;

  const QStringList listArguments{QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"),
                                  QStringLiteral("-z")};
  const QByteArray listing = co_await run(folder, listArguments);
  const QString checkedOut = QStringLiteral("branch ") + local;
  const QLatin1String worktreeEntry("worktree ");
  std::optional<QString> current;
  std::optional<QString> worktree;
  for (const QString& entry : QString::fromUtf8(listing).split(QChar(0))) {
    if (entry.startsWith(worktreeEntry)) {
      current = LocalPaths::native(entry.mid(worktreeEntry.size()));
    } else if (entry == checkedOut && current) {
      worktree = current;
      break;
    }
  }
  const DefaultBranchTarget target{branch, upstream, worktree};
  co_return target;
}

QCoro::Task<DefaultBranchRefresh> GitService::keepDefaultBranchCurrent(QString folder,
                                                                       std::optional<GitTransport> transport) {
  DefaultBranchRefresh outcome;
  outcome.at = clock_.now();

  std::optional<DefaultBranchTarget> target;
  try {
    target = co_await defaultBranchTarget(folder);
  } catch (const GitFailure&) {
    target.reset();
  }
  if (!target) co_return outcome;
  const QString notCheckedOut = target->branch + QStringLiteral(" is not checked out.");
  if (!target->worktree) {
    outcome.reason = notCheckedOut;
    co_return outcome;
  }

  try {
    const GitRepository repository = co_await open(*target->worktree);
    const GitStatus state = co_await pullState(repository);
    if (state.branch != target->branch) {
      outcome.reason = notCheckedOut;
      co_return outcome;
    }
    if (!state.changes.isEmpty()) co_return outcome;

    const QStringList ownArguments{QStringLiteral("rev-list"), QStringLiteral("--count"),
                                   target->upstream + QStringLiteral("..refs/heads/") + target->branch};
    const QString own = (co_await text(repository.path, ownArguments)).trimmed();
    if (own != QLatin1String("0")) {
      outcome.reason = target->branch + QStringLiteral(" has commits of its own.");
      co_return outcome;
    }

    // The expected branch and head make the pull refuse if the worktree moved since the read.
    GitRemoteOptions options;
    options.ask = false;
    options.expectedBranch = target->branch;
    options.expectedHead = state.head;
    options.transport = std::move(transport);
    co_await remote(repository, QStringLiteral("pull"), std::move(options));

    const QStringList headArguments{QStringLiteral("rev-parse"), QStringLiteral("HEAD")};
    const QString head = (co_await text(repository.path, headArguments)).trimmed();
    if (state.head && head != *state.head) {
      const QStringList countArguments{QStringLiteral("rev-list"), QStringLiteral("--count"),
                                       *state.head + QStringLiteral("..") + head};
      const QString count = (co_await text(repository.path, countArguments)).trimmed();
      bool number = false;
      const int commits = count.toInt(&number);
      if (number) outcome.commits = commits;
    }
    outcome.moved = true;
  } catch (const GitFailure&) {
    outcome.reason.reset();
    outcome.moved = false;
    outcome.commits.reset();
  }
  co_return outcome;
}

}  // namespace vexa
