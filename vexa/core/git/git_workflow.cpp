#include "vexa/core/git/git_workflow.h"

#include "vexa/core/git/git_service.h"

namespace vexa {

QCoro::Task<QString> GitWorkflow::resolveCommit(GitRepository repository, QString revision) {
  if (revision.trimmed().isEmpty() || revision.contains(QChar(u'\0'))) {
    throw GitFailure(QStringLiteral("Choose a commit or full reference."));
  }
  requireRepresentableRef(revision);
  const QStringList arguments{QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                              QStringLiteral("--end-of-options"), revision + QStringLiteral("^{commit}")};
  co_return co_await service_.text(repository.path, arguments);
}

QCoro::Task<bool> GitWorkflow::keepDetachedCommits(GitRepository repository, QString target) {
  const QStringList symbolic{QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"), QStringLiteral("HEAD")};
  const QString ref = co_await service_.text(repository.path, symbolic, true);
  if (!ref.isEmpty()) co_return false;
  const QStringList resolve{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                            QStringLiteral("HEAD^{commit}")};
  const QString head = co_await service_.text(repository.path, resolve, true);
  if (head.isEmpty()) co_return false;
  const QStringList count{QStringLiteral("rev-list"), QStringLiteral("--count"), head,
                          QStringLiteral("--not"), QStringLiteral("--branches"), QStringLiteral("--tags"),
                          QStringLiteral("--remotes")};
  const QString counted = co_await service_.text(repository.path, count);
  const int commits = counted.toInt();
  if (commits <= 0) co_return false;
  if (service_.backups().enabled()) {
    co_await service_.backups().keepHead(repository, QStringLiteral("Before leaving detached HEAD for ") + target);
    co_return true;
  }
  throw GitFailure(QStringLiteral("The detached HEAD has ") + QString::number(commits) +
                   (commits == 1 ? QStringLiteral(" commit") : QStringLiteral(" commits")) +
                   QStringLiteral(" that no branch, tag or remote contains. Create a branch there, or enable "
                                  "backups, before switching to ") +
                   target + QStringLiteral("."));
}

}  // namespace vexa
