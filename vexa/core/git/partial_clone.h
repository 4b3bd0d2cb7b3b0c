#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa/core/git/git_records.h"
#include "vexa/core/git/git_transfers.h"

namespace vexa {

class GitService;

// How reads reach file versions that a partial clone keeps on its remote. This one treats every
// repository as a full clone; the repository-hygiene service replaces it.
class PartialClone {
 public:
  virtual ~PartialClone() = default;
  // The promisor remote of a partial clone; none for a full clone.
  virtual QCoro::Task<std::optional<QString>> promisorRemote(GitService& service, GitRepository repository) {
    co_return std::nullopt;
  }
  // Downloads those of the objects that are missing.
  virtual QCoro::Task<void> ensureObjects(GitService& service, GitRepository repository, QStringList ids) {
    co_return;
  }
  // The object ids of the paths on both sides (the all-zero id of a missing side left out).
  virtual QCoro::Task<QStringList> pathVersions(GitService& service, GitRepository repository, QString before,
                                                QString after, QStringList paths) {
    co_return QStringList();
  }
  // Makes sure the trees of the commit are present before a merge checks it out.
  virtual QCoro::Task<void> ensureTrees(GitService& service, GitRepository repository, QString commit,
                                        std::optional<GitTransport> transport,
                                        std::optional<GitTransportInvocation> invocation,
                                        std::function<QCoro::Task<void>()> beforeFetch) {
    co_return;
  }
  // Runs a command that detects renames between base and commit, built from the rename option.
  virtual QCoro::Task<QByteArray> runWithRenames(GitService& service, GitRepository repository,
                                                 std::function<QStringList(const QString&)> command,
                                                 QString base, QString commit);
};

}  // namespace vexa
