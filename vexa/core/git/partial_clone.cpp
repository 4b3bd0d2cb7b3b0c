#include "vexa/core/git/partial_clone.h"

#include "vexa/core/git/git_service.h"

namespace vexa {

QCoro::Task<QByteArray> PartialClone::runWithRenames(GitService& service, GitRepository repository,
                                                     std::function<QStringList(const QString&)> command,
                                                     QString base, QString commit) {
  co_return co_await service.run(repository.path, command(QStringLiteral("-M")));
}

}  // namespace vexa
