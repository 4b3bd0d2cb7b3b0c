#include "vexa/core/git/stack_reads.h"

#include <QRegularExpression>
#include <memory>

#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/await_all.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

QCoro::Task<std::optional<QString>> commitOf(GitService& service, QString folder, QString revision) {
  const QStringList arguments{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                              QStringLiteral("--end-of-options"), revision + QStringLiteral("^{commit}")};
  const QString commit = co_await service.text(folder, arguments, true);
  if (commit.trimmed().isEmpty()) co_return std::nullopt;
  co_return commit.trimmed();
}

QCoro::Task<bool> ancestor(GitService& service, QString folder, QString first, QString second) {
  const QStringList arguments{QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), first, second};
  bool notAncestor = false;
  try {
    co_await service.run(folder, arguments);
  } catch (const GitFailure& failure) {
    if (failure.exitCode() != 1) throw;
    notAncestor = true;
  }
  co_return !notAncestor;
}

QCoro::Task<bool> inTrunk(GitService& service, QString folder, QString commit, QStringList trunkRefs) {
  for (const QString& ref : trunkRefs) {
    const bool holds = co_await ancestor(service, folder, commit, ref);
    if (holds) co_return true;
  }
  co_return false;
}

QCoro::Task<void> readInto(GitService& service, GitRepository repository, StackLink link,
                           std::optional<QString> mergedHead, MergeTargets targets, StackStatus* into) {
  *into = co_await StackReads::stackStatus(service, std::move(repository), std::move(link), std::move(mergedHead),
                                           std::move(targets));
}

}  // namespace

QString toText(StackState state) {
  static const char* const names[] = {"inStep", "parentAhead", "rewritten", "merged",
                                      "squashMerged", "missing", "forkUnknown", "unknown"};
  return QStringLiteral("StackState.") + QLatin1String(names[static_cast<int>(state)]);
}

QString StackStatus::label() const {
  const QString parent = link.parentName();
  QStringList parts{QStringLiteral("on ") + parent};
  switch (state) {
    case StackState::inStep:
      break;
    case StackState::parentAhead:
      parts << parent + QStringLiteral(" has ") + QString::number(count) + QStringLiteral(" new ") +
                   (count == 1 ? QStringLiteral("commit") : QStringLiteral("commits"));
      break;
    case StackState::rewritten:
      parts << parent + QStringLiteral(" was rewritten");
      break;
    case StackState::merged:
      parts << parent + QStringLiteral(" is in ") + defaultBranch.value_or(QStringLiteral("the default branch"));
      break;
    case StackState::squashMerged:
      parts << parent + QStringLiteral(" was squash-merged; this branch still has its old commits");
      break;
    case StackState::missing:
      parts << parent + QStringLiteral(" is gone");
      break;
    case StackState::forkUnknown:
      parts << QStringLiteral("fork point unknown");
      break;
    case StackState::unknown:
      parts << QStringLiteral("unknown");
      break;
  }
  parts << notes;
  return parts.join(QStringLiteral(" \u00b7 "));
}

std::optional<std::pair<QString, QString>> StackStatus::bringUp() const {
  switch (state) {
    case StackState::parentAhead:
    case StackState::rewritten:
      return std::make_pair(link.parentName(), link.parent);
    case StackState::merged:
    case StackState::squashMerged: {
      if (!trunk) return std::nullopt;
      static const QRegularExpression prefix(QStringLiteral("^refs/(heads|remotes)/"));
      QString name = *trunk;
      name.replace(prefix, QString());
      return std::make_pair(name, *trunk);
    }
    default:
      return std::nullopt;
  }
}

std::optional<StackStatus> StackStates::ofWorktree(const QString& path) const {
  const auto ref = worktrees.constFind(path);
  if (ref == worktrees.constEnd()) return std::nullopt;
  const auto status = byChild.constFind(*ref);
  if (status == byChild.constEnd()) return std::nullopt;
  return *status;
}

QCoro::Task<std::optional<QString>> StackReads::stackForkPoint(GitService& service, GitRepository repository,
                                                               QString branch, QString parent) {
  const QStringList arguments{QStringLiteral("merge-base"), QStringLiteral("--end-of-options"), branch, parent};
  const QString base = co_await service.text(repository.path, arguments, true);
  if (base.trimmed().isEmpty()) co_return std::nullopt;
  co_return base.trimmed();
}

QCoro::Task<std::optional<QString>> StackReads::stackOnProblem(GitService& service, GitRepository repository,
                                                               StackLinks links, QString child, QString parent) {
  std::optional<QString> problem = links.problem(repository.commonDir, child, parent);
  if (problem) co_return problem;
  try {
    const std::optional<QString> fork = co_await stackForkPoint(service, repository, child, parent);
    if (!fork) {
      problem = StackLink::shortName(child) + QStringLiteral(" and ") + StackLink::shortName(parent) +
                QStringLiteral(" have no history in common.");
    }
  } catch (const std::exception& failure) {
    problem = describeError(failure);
  }
  co_return problem;
}

QCoro::Task<StackStatus> StackReads::stackStatus(GitService& service, GitRepository repository, StackLink link,
                                                 std::optional<QString> mergedHead, MergeTargets targets) {
  StackStatus status;
  status.link = link;
  status.defaultBranch = targets.base;
  if (!targets.into.isEmpty()) status.trunk = targets.into.last();
  const QString folder = repository.path;
  QStringList otherTrunk = targets.into;
  const bool parentIsTrunk = otherTrunk.removeAll(link.parent) > 0;
  try {
    const std::optional<QString> branchCommit = co_await commitOf(service, folder, link.child);
    if (!branchCommit) {
      status.state = StackState::unknown;
      co_return status;
    }
    const std::optional<QString> parentCommit = co_await commitOf(service, folder, link.parent);
    if (!parentIsTrunk && mergedHead) {
      const std::optional<QString> merged = co_await commitOf(service, folder, *mergedHead);
      if (!merged) {
        status.state = StackState::squashMerged;
      } else {
        const bool held = co_await inTrunk(service, folder, *merged, otherTrunk);
        status.state = held ? StackState::merged : StackState::squashMerged;
      }
      co_return status;
    }
    if (!parentCommit) {
      if (parentIsTrunk) {
        status.state = StackState::missing;
      } else {
        const bool forkHeld = co_await inTrunk(service, folder, link.fork, otherTrunk);
        status.state = forkHeld ? StackState::merged : StackState::missing;
      }
      co_return status;
    }
    if (!parentIsTrunk) {
      const bool parentHeld = co_await inTrunk(service, folder, *parentCommit, otherTrunk);
      if (parentHeld) {
        status.state = StackState::merged;
        co_return status;
      }
    }
    const bool forkInBranch = co_await ancestor(service, folder, link.fork, *branchCommit);
    if (!forkInBranch) {
      status.state = StackState::forkUnknown;
      co_return status;
    }
    const bool parentInBranch = co_await ancestor(service, folder, *parentCommit, *branchCommit);
    if (parentInBranch) {
      status.state = StackState::inStep;
      co_return status;
    }
    const bool forkInParent = co_await ancestor(service, folder, link.fork, *parentCommit);
    if (!forkInParent) {
      status.state = StackState::rewritten;
      co_return status;
    }
    const QStringList countArguments{QStringLiteral("rev-list"), QStringLiteral("--count"), *parentCommit,
                                     QStringLiteral("--not"), *branchCommit, QStringLiteral("--")};
    const QString counted = co_await service.text(folder, countArguments);
    bool number = false;
    const int count = counted.trimmed().toInt(&number);
    if (!number) {
      status.state = StackState::unknown;
    } else {
      status.state = StackState::parentAhead;
      status.count = count;
    }
  } catch (const GitFailure&) {
    status.state = StackState::unknown;
    status.count = 0;
  }
  co_return status;
}

QCoro::Task<QList<StackStatus>> StackReads::stackStatuses(GitService& service, GitRepository repository,
                                                          QList<StackLink> links, QMap<QString, QString> mergedHeads) {
  MergeTargets targets;
  bool targetsRead = true;
  try {
    targets = co_await MergedBranches::mergeTargets(service, repository);
  } catch (const GitFailure&) {
    targetsRead = false;
  }
  if (!targetsRead) {
    QList<StackStatus> unknown;
    for (const StackLink& link : links) {
      StackStatus status;
      status.link = link;
      unknown << status;
    }
    co_return unknown;
  }
  const QList<StackLink> kept = links.mid(0, kMaxLinks);
  auto statuses = std::make_shared<QList<StackStatus>>(kept.size());
  for (qsizetype start = 0; start < kept.size(); start += kAtOnce) {
    std::vector<QCoro::Task<void>> group;
    for (qsizetype i = start; i < std::min(start + kAtOnce, kept.size()); ++i) {
      std::optional<QString> head;
      const auto found = mergedHeads.constFind(kept[i].child);
      if (found != mergedHeads.constEnd()) head = *found;
      group.push_back(readInto(service, repository, kept[i], head, targets, &(*statuses)[i]));
    }
    co_await awaitAll(std::move(group));
  }
  co_return *statuses;
}

}  // namespace vexa
