#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

#include "vexa/core/git/stack_links.h"
#include "vexa/core/git/stack_reads.h"
#include "vexa_ui/src/state/feature_bloc.h"

namespace vexa {

class RepositoryModel;

// Which local branches the default branch of the open repository already holds.
struct BranchesInDefault {
  std::optional<QString> historyKey;  // the snapshot history the answer belongs to
  std::optional<QString> defaultBranch;
  QSet<QString> branches;  // "refs/heads/<name>"
  bool operator==(const BranchesInDefault&) const = default;
};

// Reads again only when the snapshot's history key changed; only the newest request's answer is
// ever emitted. A failed read answers no default branch and an empty set.
class BranchesInDefaultBloc : public FeatureBloc<BranchesInDefault> {
 public:
  explicit BranchesInDefaultBloc(QObject* parent = nullptr);
  void track(const RepositoryModel& model);

  int generation() const { return generation_; }
  const std::optional<QString>& pendingKey() const { return pendingKey_; }

 private:
  friend class BranchesInDefaultRequested;
  int generation_ = 0;
  std::optional<QString> pendingKey_;
};

// The states of the open repository's stacked branches. Reads again only when the history, the
// worktrees, the links or the merged request heads changed; at most 100 links are read.
class StackStatesBloc : public FeatureBloc<StackStates> {
 public:
  explicit StackStatesBloc(QObject* parent = nullptr);
  void track(const RepositoryModel& model, const StackLinks& links, const QMap<QString, QString>& mergedHeads);

  int generation() const { return generation_; }
  const std::optional<QString>& pendingKey() const { return pendingKey_; }

 private:
  friend class StackStatesRequested;
  int generation_ = 0;
  std::optional<QString> pendingKey_;
};

}  // namespace vexa
