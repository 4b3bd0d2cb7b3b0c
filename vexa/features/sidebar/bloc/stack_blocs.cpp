#include "vexa/features/sidebar/bloc/stack_blocs.h"

#include "vexa/app/workspace/repository_model.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/merged_branches.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

class BranchesInDefaultRequested : public FeatureEvent<BranchesInDefault> {
 public:
  BranchesInDefaultRequested(int generation, GitService* service, GitRepository repository, QString key)
      : generation_(generation), service_(service), repository_(std::move(repository)), key_(std::move(key)) {}

  QCoro::AsyncGenerator<FeatureState<BranchesInDefault>> applyAsync(FeatureBloc<BranchesInDefault>& base) override {
    auto& bloc = static_cast<BranchesInDefaultBloc&>(base);
    std::optional<BranchesInDefaultAnswer> answer;
    try {
      answer = co_await MergedBranches::branchesInDefault(*service_, repository_);
    } catch (...) {
      answer.reset();
    }
    if (bloc.isClosed() || bloc.isClosing() || bloc.generation_ != generation_) co_return;
    bloc.pendingKey_.reset();
    BranchesInDefault data;
    data.historyKey = key_;
    if (answer) {
      data.defaultBranch = answer->base;
      data.branches = answer->merged;
    }
    auto next = bloc.state().copyWithoutError(data);
    co_yield next;
  }

 private:
  int generation_;
  GitService* service_;
  GitRepository repository_;
  QString key_;
};

class StackStatesRequested : public FeatureEvent<StackStates> {
 public:
  StackStatesRequested(int generation, GitService* service, std::optional<GitRepository> repository, QString key,
                       QString project, QList<StackLink> links, QMap<QString, QString> mergedHeads,
                       QMap<QString, QString> worktrees)
      : generation_(generation),
        service_(service),
        repository_(std::move(repository)),
        key_(std::move(key)),
        project_(std::move(project)),
        links_(std::move(links)),
        mergedHeads_(std::move(mergedHeads)),
        worktrees_(std::move(worktrees)) {}

  QCoro::AsyncGenerator<FeatureState<StackStates>> applyAsync(FeatureBloc<StackStates>& base) override {
    auto& bloc = static_cast<StackStatesBloc&>(base);
    QList<StackStatus> statuses;
    if (service_ && repository_) {
      bool failed = false;
      try {
        statuses = co_await StackReads::stackStatuses(*service_, *repository_, links_, mergedHeads_);
      } catch (...) {
        failed = true;
      }
      if (failed) {
        statuses.clear();
        for (const StackLink& link : links_) {
          StackStatus unknown;
          unknown.link = link;
          statuses << unknown;
        }
      }
    }
    if (bloc.isClosed() || bloc.isClosing() || bloc.generation_ != generation_) co_return;
    bloc.pendingKey_.reset();
    StackStates data;
    data.key = key_;
    data.project = project_;
    for (const StackStatus& status : statuses) data.byChild.insert(status.link.child, status);
    data.worktrees = worktrees_;
    auto next = bloc.state().copyWithoutError(data);
    co_yield next;
  }

 private:
  int generation_;
  GitService* service_;
  std::optional<GitRepository> repository_;
  QString key_;
  QString project_;
  QList<StackLink> links_;
  QMap<QString, QString> mergedHeads_;
  QMap<QString, QString> worktrees_;
};

BranchesInDefaultBloc::BranchesInDefaultBloc(QObject* parent)
    : FeatureBloc<BranchesInDefault>(BranchesInDefault(), VXEventConcurrency::restartable, parent) {}

void BranchesInDefaultBloc::track(const RepositoryModel& model) {
  const std::shared_ptr<const GitSnapshot>& snapshot = model.snapshot();
  if (!snapshot || isClosed() || isClosing()) return;
  const QString key = snapshot->historyKey();
  const std::optional<QString> current = pendingKey_ ? pendingKey_ : data().historyKey;
  if (current == key) return;
  pendingKey_ = key;
  ++generation_;
  add(BranchesInDefaultRequested(generation_, &model.service(), model.repository(), key));
}

StackStatesBloc::StackStatesBloc(QObject* parent)
    : FeatureBloc<StackStates>(StackStates(), VXEventConcurrency::restartable, parent) {}

void StackStatesBloc::track(const RepositoryModel& model, const StackLinks& links,
                            const QMap<QString, QString>& mergedHeads) {
  const std::shared_ptr<const GitSnapshot>& snapshot = model.snapshot();
  if (isClosed() || isClosing() || !snapshot) return;
  QSet<QString> locals;
  for (const GitBranch& branch : snapshot->branches) {
    if (!branch.remote) locals.insert(branch.fullRef());
  }
  const QString project = model.repository().commonDir;
  QList<StackLink> kept;
  for (const StackLink& link : links.ofProject(project)) {
    if (locals.contains(link.child)) kept << link;
    if (kept.size() >= StackReads::kMaxLinks) break;
  }
  QStringList lines{snapshot->historyKey(), project};
  for (const GitWorktree& worktree : snapshot->worktrees) {
    const std::optional<QString> ref = worktree.fullBranchRef();
    lines << worktree.path + QLatin1Char(':') + ref.value_or(QStringLiteral("null"));
  }
  for (const StackLink& link : kept) lines << dumpJsonText(link.toJson());
  for (auto head = mergedHeads.constBegin(); head != mergedHeads.constEnd(); ++head) {
    lines << head.key() + QLatin1Char('=') + head.value();
  }
  const QString signature = lines.join(QLatin1Char('\n'));
  const std::optional<QString> current = pendingKey_ ? pendingKey_ : data().key;
  if (current == signature) return;
  if (kept.isEmpty() && !pendingKey_ && data().byChild.isEmpty()) return;
  pendingKey_ = signature;
  ++generation_;
  if (kept.isEmpty()) {
    add(StackStatesRequested(generation_, nullptr, std::nullopt, signature, project, {}, {}, {}));
    return;
  }
  QSet<QString> children;
  for (const StackLink& link : kept) children.insert(link.child);
  QMap<QString, QString> worktrees;
  for (const GitWorktree& worktree : snapshot->worktrees) {
    const std::optional<QString> ref = worktree.fullBranchRef();
    if (ref && children.contains(*ref) && !worktree.prunable) worktrees.insert(worktree.path, *ref);
  }
  add(StackStatesRequested(generation_, &model.service(), model.repository(), signature, project, kept, mergedHeads,
                           worktrees));
}

}  // namespace vexa
