#include "vexa/core/git/merged_branches.h"

#include "vexa/core/git/git_service.h"

namespace vexa {

QCoro::Task<bool> MergedBranches::refExists(GitService& service, GitRepository repository, QString ref) {
  const QStringList arguments{QStringLiteral("show-ref"), QStringLiteral("--verify"), QStringLiteral("--"), ref};
  const QString found = co_await service.text(repository.path, arguments, true);
  co_return !found.trimmed().isEmpty();
}

QCoro::Task<MergeTargets> MergedBranches::mergeTargets(GitService& service, GitRepository repository) {
  const std::optional<DefaultBranch> found =
      co_await service.worktreeHealthReads().defaultBranch(service, repository.path);
  QStringList candidates;
  if (found) {
    candidates << found->defaultBranch;
  } else {
    candidates << QStringLiteral("main") << QStringLiteral("master");
  }
  for (const QString& candidate : candidates) {
    QStringList into;
    const QString local = QStringLiteral("refs/heads/") + candidate;
    const bool localExists = co_await refExists(service, repository, local);
    if (localExists) into << local;
    if (found) {
      const QString remote = QStringLiteral("refs/remotes/") + found->remote + QLatin1Char('/') + candidate;
      const bool remoteExists = co_await refExists(service, repository, remote);
      if (remoteExists) into << remote;
    }
    if (!into.isEmpty()) {
      MergeTargets targets;
      targets.base = candidate;
      targets.into = into;
      co_return targets;
    }
  }
  co_return MergeTargets();
}

QCoro::Task<BranchesInDefaultAnswer> MergedBranches::branchesInDefault(GitService& service,
                                                                       GitRepository repository) {
  const MergeTargets targets = co_await mergeTargets(service, repository);
  BranchesInDefaultAnswer answer;
  answer.base = targets.base;
  for (const QString& target : targets.into) {
    // The target is the runner's own ref text; joined to its option, it cannot read as one.
    const QStringList arguments{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname)"),
                                QStringLiteral("--merged=") + target, QStringLiteral("refs/heads")};
    const QString listed = co_await service.text(repository.path, arguments, true);
    for (const QString& line : listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) answer.merged.insert(line.trimmed());
  }
  co_return answer;
}

}  // namespace vexa
