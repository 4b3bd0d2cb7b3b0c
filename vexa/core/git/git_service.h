#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "vexa/core/git/commit_search.h"
#include "vexa/core/git/default_branch.h"
#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_identity.h"
#include "vexa/core/git/git_operation.h"
#include "vexa/core/git/git_parsers.h"
#include "vexa/core/git/git_prompts.h"
#include "vexa/core/git/git_records.h"
#include "vexa/core/git/git_run_context.h"
#include "vexa/core/git/git_transfers.h"
#include "vexa/core/git/git_working_renames.h"
#include "vexa/core/git/local_work.h"
#include "vexa/core/git/partial_clone.h"
#include "vexa/core/git/repository_backups.h"
#include "vexa/core/git/worktree_submodules.h"
#include "vexa/core/platform/file_watcher.h"
#include "vexa/core/platform/process_spawner.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

// The options of one git run.
struct GitRunOptions {
  static constexpr qint64 kDefaultLimit = 67'108'864;

  // Laid over the runner's fixed environment; a caller's entry wins.
  QMap<QString, QString> environment;
  // Written to git's standard input, which is then closed.
  std::optional<QByteArray> input;
  // Most bytes of standard output accepted.
  qint64 limit = kDefaultLimit;
  // A failing git yields empty output instead of an error.
  bool optional = false;
  // Not applied inside a stoppable transfer.
  Millis timeout = std::chrono::seconds(120);
  // Exit codes 1 to 127 are a count, not a failure (three-way file merge).
  bool countExitCode = false;
  // Exit code 1 reports differences or conflicts, not a failure.
  bool diffExitCode = false;
  // The result is standard output followed by standard error.
  bool withErrors = false;
};

// The named options of a repository-changing command.
struct GitMutateOptions {
  // Called under the writer lock just before git runs; throwing keeps the command from running.
  std::function<void()> authorize;
  // Laid over GIT_NO_LAZY_FETCH=0.
  QMap<QString, QString> environment;
  std::optional<QByteArray> input;
};

// What git's tree merge gives: the merged tree and the paths that conflict.
struct MergeTreeResult {
  QStringList conflicts;
  QString tree;
  bool operator==(const MergeTreeResult&) const = default;
};

// The named options of a history listing.
struct GitLogOptions {
  int limit = 200;
  std::optional<QString> ref;  // walk this instead of the view's refs
  std::optional<CommitSearch> search;
  int skip = 0;
  LogView view;
};

// The named options of adding a worktree on a branch.
struct GitWorktreeAddOptions {
  // Make the branch; otherwise check out an existing one.
  bool create = true;
  // Where a new branch starts; ignored when not creating.
  std::optional<QString> startPoint;
  // Called under the writer lock just before git runs; throwing keeps the worktree from being added.
  std::function<void()> authorize;
};

// The named options of switching a worktree to a branch.
struct GitCheckoutOptions {
  bool create = false;
  // The branch label and head the confirmation showed; no check when the label is absent.
  std::optional<QString> expectedBranch;
  std::optional<QString> expectedHead;
};

// Parsers of history output (run off the UI thread by the reads).
QList<GitCommit> parseLog(const QByteArray& output);
// Paths that are not UTF-8 are read with U+FFFD and their changes marked unrepresentable.
QList<GitChange> parseCommitChanges(const QByteArray& output, const std::optional<QString>& parent,
                                    const QString& commit);

// The only way the application touches a repository: every git command runs through this
// service's runner, with a fixed command line and environment.
class GitService : public QObject {
  Q_OBJECT

 public:
  // Without a spawner, git runs on the calling thread's event loop.
  explicit GitService(std::shared_ptr<ProcessSpawner> spawner = nullptr, Clock& clock = systemClock(),
                      QObject* parent = nullptr);
  ~GitService() override;

  // ---- Runner -----------------------------------------------------------------------------
  // Runs git in the folder (none: the application's current folder) and answers its standard
  // output. Every failure is a GitFailure whose message a screen shows unchanged.
  QCoro::Task<QByteArray> run(std::optional<QString> folder, QStringList arguments,
                              GitRunOptions options = {}, GitRunContext context = {});
  // The output decoded (malformed UTF-8 replaced) with trailing white space removed.
  QCoro::Task<QString> text(std::optional<QString> folder, QStringList arguments, bool optional = false,
                            GitRunContext context = {});
  // Standard output followed by standard error, decoded and right-trimmed.
  QCoro::Task<QString> textWithErrors(std::optional<QString> folder, QStringList arguments,
                                      GitRunContext context = {});
  // The git command an argument list runs, for messages: the first argument after leading
  // "-c <setting>" pairs, or "git".
  static QString subcommand(const QStringList& arguments);
  // The variables removed from the inherited environment of every git run: those that would
  // point git at another repository, index or object store, or reconfigure it unseen.
  static QStringList scrubbedEnvironment();

  ProcessSpawner& spawner() const { return *spawner_; }
  // What repository models watch folders with; a watcher of the calling thread until one is set.
  FileWatcher& watcher();
  void setWatcher(std::shared_ptr<FileWatcher> watcher);
  Clock& clock() const { return clock_; }
  GitPrompts& prompts() const { return *prompts_; }
  void setPrompts(std::unique_ptr<GitPrompts> prompts);

  // ---- Failures and missing-git state -----------------------------------------------------
  // Whether git can run; also sets or clears the missing state.
  QCoro::Task<bool> checkInstalled();
  const std::optional<GitMissing>& missing() const { return missing_; }
  // Called whenever the missing state's message changes.
  std::function<void(const std::optional<GitMissing>&)> onMissingChanged;

  // ---- Write serialisation, mutations and the service's life ---------------------------------
  // Runs the action after every earlier action of this process on the same repository (keyed by
  // its common folder); a writer also holds the cross-process writer lock meanwhile. The action
  // must not call exclusive for the same repository: it would wait for itself.
  template <typename F>
  auto exclusive(GitRepository repository, F action, bool write = true) -> decltype(action());
  // Runs one repository-changing git command under the writer lock and announces the
  // repository on `changes`, also when the command failed.
  QCoro::Task<void> mutate(GitRepository repository, QStringList arguments, GitMutateOptions options = {},
                           GitRunContext context = {});
  // Announces a changed repository, unless the service is disposed.
  void announceChange(const QString& commonDir);
  // Waits for every queued action, then ends the prompts and the announcements.
  QCoro::Task<void> dispose();

  RepositoryBackups& backups();
  void setBackups(std::shared_ptr<RepositoryBackups> backups);

  // Hooks the workspace model installs.
  std::function<QCoro::Task<void>(QSet<QString> worktreePaths, GitRepository repository)> onWorktreesRemoved;
  // Full ref of each changed branch to the new full ref of a renamed one, or none for a deleted one.
  std::function<QCoro::Task<void>(GitRepository repository, QMap<QString, std::optional<QString>> changed)>
      onBranchesChanged;
  std::function<QStringList(const QString& commonDir, const std::optional<QString>& branch)> mergeTargetsOf;
  // The transport for downloading missing content of a repository that no screen named.
  std::function<QCoro::Task<std::optional<GitTransport>>(GitRepository repository)> contentTransport;

  // ---- File versions, operation progress and reachability -----------------------------------
  static constexpr qint64 kVersionLimit = 33'554'432;
  // One side of a change, from the working tree or from git, within the limit; none when that
  // side does not exist.
  QCoro::Task<std::optional<QByteArray>> readVersion(GitRepository repository, GitChange change, bool before,
                                                     qint64 limit = kVersionLimit);
  // The unfinished merge, rebase, cherry-pick or revert of the worktree, or none.
  QCoro::Task<std::optional<OperationProgress>> operationProgress(GitRepository repository);
  // Whether the commit is the target or one of its ancestors.
  QCoro::Task<bool> reaches(GitRepository repository, QString target, QString commit);

  // ---- Diffs, merge reads and file versions --------------------------------------------------
  // The unified diff of one change, whatever its scope.
  QCoro::Task<QString> diff(GitRepository repository, GitChange change, int context = 3,
                            bool ignoreWhitespace = false);
  // Whether git attributes mark the path as generated (linguist-generated).
  QCoro::Task<bool> generated(GitRepository repository, QString path);
  // A text that changes whenever either version of an image change changes.
  QCoro::Task<QString> imageVersionStamp(GitRepository repository, GitChange change, bool fresh);
  // git merge-file with the given arguments, in the folder; the output as git wrote it.
  QCoro::Task<QByteArray> mergeFile(QString folder, QStringList arguments);
  // The tree merge of two commits without touching the worktree; none when git is too old.
  QCoro::Task<std::optional<MergeTreeResult>> mergeTree(GitRepository repository, QString first, QString second,
                                                        std::optional<QString> base = std::nullopt);
  QCoro::Task<std::optional<QStringList>> mergeConflicts(GitRepository repository, QString base, QString first,
                                                         QString second);
  // The id of the empty tree in the repository's object format.
  QCoro::Task<QString> emptyTree(GitRepository repository);
  static bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b);

  // ---- History log and commit details -------------------------------------------------------
  // A page of history, newest first in topological order.
  QCoro::Task<QList<GitCommit>> log(GitRepository repository, GitLogOptions options = {});
  QCoro::Task<GitCommitDetails> commitDetails(GitRepository repository, QString commit);
  // The commit's changes against its first parent (the empty tree for a root commit).
  QCoro::Task<QList<GitChange>> commitChanges(GitRepository repository, GitCommit commit);
  // The branches, remote-tracking branches and tags that contain the commit.
  QCoro::Task<GitContainingRefs> containingRefs(GitRepository repository, QString commit);

  // ---- Worktrees and checkouts ---------------------------------------------------------------
  // Adds a worktree at the path on a new branch (at the start point, or HEAD), or on an existing one.
  QCoro::Task<void> addWorktree(GitRepository repository, QString path, QString branch,
                                GitWorktreeAddOptions options = {});
  QCoro::Task<void> addDetachedWorktree(GitRepository repository, QString path, QString revision);
  // Initialises the submodules of a new worktree; nothing without a .gitmodules file.
  QCoro::Task<void> initSubmodules(GitRepository repository, QString worktreePath, WorktreeSubmodules submodules,
                                   std::function<void()> authorize = {});
  // Switches the worktree to a branch, re-checking the confirmation inside the lock.
  QCoro::Task<void> checkout(GitRepository repository, QString branch, GitCheckoutOptions options = {},
                             GitRunContext context = {});
  // Switches the worktree to a detached HEAD at the revision.
  QCoro::Task<void> switchDetached(GitRepository repository, QString revision,
                                   std::optional<QString> expectedBranch, std::optional<QString> expectedHead,
                                   GitRunContext context = {});
  // Takes a branch that the holder (another worktree of the repository) has checked out: the holder
  // moves to the release branch, or to a detached HEAD at its head, and gets the branch back when
  // this worktree's switch fails. `recheck` may throw to stop before anything changes.
  QCoro::Task<void> checkoutFromWorktree(GitRepository repository, QString branch,
                                         std::optional<QString> expectedBranch,
                                         std::optional<QString> expectedHead, GitRepository holder,
                                         QString holderHead, std::function<void()> recheck,
                                         std::optional<QString> releaseBranch, GitRunContext context = {});
  // Removes a worktree the application made for itself; never forced.
  QCoro::Task<void> removeOwnWorktree(GitRepository repository, QString path);

  // ---- Commits, signing, clones and request heads ---------------------------------------------
  // The git options that sign as the identity asks; none leaves it to git's configuration.
  static QStringList signingOptions(const std::optional<GitIdentity>& identity);
  // Records the staged changes with the message, as the identity when one is given.
  QCoro::Task<void> commit(GitRepository repository, QString message, std::optional<GitIdentity> identity,
                           bool amend = false);
  // Clones the URL into the path (without file contents when partial) and opens the new repository.
  QCoro::Task<GitRepository> clone(QString url, QString path, bool partial, std::optional<GitTransport> transport,
                                   GitRunContext context = {});
  // Makes sure the head commit of a pull or merge request is in the object store, writing no ref;
  // true when it had to be fetched.
  QCoro::Task<bool> fetchRequestHead(GitRepository repository, QString remote, QString ref, QString oid);
  // An untracked file of the worktree as a patch that adds it whole. The path comes from a paired
  // peer: it must stay inside the worktree, links of its folders resolved.
  QCoro::Task<QByteArray> untrackedPhonePatch(QString worktreePath, QString path);
  // Lets stored links follow renamed or deleted branches; never fails.
  QCoro::Task<void> tellBranchesChanged(GitRepository repository, QMap<QString, std::optional<QString>> changes);
  // ---- Local work and upstream marks ---------------------------------------------------------
  // What exists only in this clone, compared with the tips (else the remote's tracking branches).
  QCoro::Task<LocalWork> localWork(GitRepository repository, QString remote,
                                   std::optional<QStringList> tips = std::nullopt);
  // The commits of the snapshot's current branch not pushed to its upstream, and those not pulled.
  QCoro::Task<UpstreamMarks> upstreamMarks(GitRepository repository, GitSnapshot snapshot);

  PartialClone& partialClone();
  void setPartialClone(std::shared_ptr<PartialClone> partialClone);

  // ---- Default branch kept current ------------------------------------------------------------
  WorktreeHealthReads& worktreeHealthReads();
  void setWorktreeHealthReads(std::shared_ptr<WorktreeHealthReads> reads);
  // The local default branch, its upstream and the worktree that has it; none when the remote
  // has no default branch or the local branch has no upstream.
  QCoro::Task<std::optional<DefaultBranchTarget>> defaultBranchTarget(QString folder);
  // Fast-forwards the local default branch to its upstream, only when it is checked out clean
  // and has no commits of its own. Git failures end it as skipped, never as a failure.
  QCoro::Task<DefaultBranchRefresh> keepDefaultBranchCurrent(QString folder, std::optional<GitTransport> transport);

  // ---- Opening and snapshots ------------------------------------------------------------------
  // The repository of a folder: its top level (links resolved), git folder and common folder.
  // Fails with "Enter a repository path." for an empty path and NotGitRepository for an existing
  // folder outside every repository; other failures of git pass on unchanged.
  QCoro::Task<GitRepository> open(QString path);
  // The repository's whole visible state, read as one reader action of `exclusive`. History is
  // read again only when HEAD, the limit, the worktree listing or a ref changed.
  QCoro::Task<GitSnapshot> snapshot(GitRepository repository, int historyLimit = 200);
  // How many snapshot reads have started.
  int snapshotCount() const { return snapshotCount_; }

  // ---- Remote commands, transports, pull state and divergence --------------------------------
  // The environment and options a transport adds to a remote command; `ask` lets the prompt bridge
  // answer, `nonInteractive` forbids every prompt. Fails before anything runs.
  QCoro::Task<GitTransportInvocation> transportInvocation(std::optional<GitTransport> transport, bool ask = true,
                                                          bool nonInteractive = false);
  // Fetch, push, or a fast-forward-only pull ("fetch", "pull", "push") of the checked-out branch.
  QCoro::Task<void> remote(GitRepository repository, QString command, GitRemoteOptions options = {},
                           GitRunContext context = {});
  // The worktree's status; fails while a merge, rebase, cherry-pick, revert or sequence is unfinished.
  QCoro::Task<GitStatus> pullState(GitRepository repository);
  // pullState after every earlier action of this process on the repository.
  QCoro::Task<GitStatus> pullPreflight(GitRepository repository);
  // PullDiverged when both sides have commits of their own, else none.
  QCoro::Task<std::optional<PullDiverged>> pullDivergence(GitRepository repository, QString branch,
                                                          QString localCommit, QString upstreamCommit,
                                                          QString upstreamRef);

 signals:
  // The common folder of a repository that a command changed (or tried to).
  void changes(const QString& commonDir);

 private:
  QCoro::Task<QByteArray> attempt(std::optional<QString> folder, QStringList arguments,
                                  GitRunOptions options, GitRunContext context);
  void setMissing(std::optional<GitMissing> missing);
  QCoro::Task<void> exclusiveRun(GitRepository repository, std::function<QCoro::Task<void>()> action,
                                 bool write);
  QCoro::Task<void> acrossProcesses(GitRepository repository, std::function<QCoro::Task<void>()> action);
  QCoro::Task<QList<GitCommit>> commitsByHash(GitRepository repository, QString hash, int limit, int skip);
  QCoro::Task<void> mutateLocked(GitRepository repository, QStringList arguments, GitMutateOptions options,
                                 GitRunContext context);
  QCoro::Task<void> pullLocked(GitRepository repository, GitTransportInvocation invocation,
                               GitRemoteOptions options, GitRunContext context);
  QCoro::Task<void> pullChecked(GitRepository repository, GitTransportInvocation invocation,
                                GitRemoteOptions options, GitRunContext context, GitStatus state);
  QCoro::Task<QString> pullTracking(GitRepository repository, QString branch);

  // ---- Worktrees and checkouts ---------------------------------------------------------------
  QCoro::Task<void> checkoutLocked(GitRepository repository, QString branch, GitCheckoutOptions options,
                                   GitRunContext context);
  QCoro::Task<void> switchDetachedLocked(GitRepository repository, QString revision,
                                         std::optional<QString> expectedBranch,
                                         std::optional<QString> expectedHead, GitRunContext context);
  QCoro::Task<void> takeOverLocked(GitRepository repository, QString branch, std::optional<QString> expectedBranch,
                                   std::optional<QString> expectedHead, GitRepository holder, QString holderHead,
                                   std::function<void()> recheck, std::optional<QString> releaseBranch,
                                   GitRunContext context);
  QCoro::Task<void> submodulesLocked(GitRepository repository, QString worktreePath, WorktreeSubmodules submodules,
                                     std::function<void()> authorize);
  // The commit of a local branch, else of the one commit its remote-tracking namesakes share.
  QCoro::Task<std::optional<QString>> branchTarget(GitRepository repository, QString name);
  QCoro::Task<void> prepareSwitch(GitRepository repository, QString branch, bool create);
  QCoro::Task<void> requireConfirmed(GitRepository repository, std::optional<QString> expectedBranch,
                                     std::optional<QString> expectedHead);
  QCoro::Task<void> checkBranchName(GitRepository repository, QString branch);
  QCoro::Task<void> ensureTreesOf(GitRepository repository, QString commit);
  QCoro::Task<bool> onBranch(GitRepository worktree, QString branch);
  QCoro::Task<void> holderAsShown(GitRepository holder, QString branch, QString holderHead);
  // Gives the branch back to the holder after a failed take-over; always ends by failing.
  QCoro::Task<void> giveBack(GitRepository holder, QString branch, std::exception_ptr failure, QString message);

  // ---- Local work and upstream marks ---------------------------------------------------------
  QCoro::Task<QList<LocalWorkRef>> refsOnlyHere(GitRepository repository, QString prefix, QSet<QString> onlyHere,
                                                QStringList notTips);

  std::shared_ptr<ProcessSpawner> spawner_;
  std::shared_ptr<FileWatcher> watcher_;
  Clock& clock_;
  std::unique_ptr<GitPrompts> prompts_;
  std::optional<GitMissing> missing_;
  std::shared_ptr<RepositoryBackups> backups_;
  std::shared_ptr<PartialClone> partialClone_;
  std::shared_ptr<WorktreeHealthReads> worktreeHealthReads_;
  // Per common folder, the tail of its chain of actions (never fails).
  QHash<QString, OneShot<>> writeQueue_;
  bool disposed_ = false;
  // The outcome each git run in flight awaits. The destructor fails them, so what awaits a run
  // unwinds while the service still exists instead of resuming into it once the child ends.
  QList<OneShot<SpawnResult>> inFlight_;
  bool destroying_ = false;

  // ---- Opening and snapshots ------------------------------------------------------------------
  struct LogCacheRecord {
    QList<GitCommit> commits;
    QString key;
  };
  using LogCacheEntry = std::pair<QString, LogCacheRecord>;
  QCoro::Task<GitSnapshot> readSnapshot(GitRepository repository, int historyLimit);
  // Deleted tracked files and untracked files of one content become one unstaged rename.
  QCoro::Task<QList<GitChange>> workingRenames(GitRepository repository, QList<GitChange> changes);
  void clearReadCaches();
  int snapshotCount_ = 0;
  StatusCache statusCache_;
  IndexListings indexListings_;
  // Per worktree path, oldest first; at most 32.
  QList<LogCacheEntry> logCache_;
};

namespace exclusive_detail {
template <typename T, typename F>
QCoro::Task<void> storeResult(std::shared_ptr<F> action, std::shared_ptr<std::optional<T>> into) {
  T value = co_await (*action)();
  into->emplace(std::move(value));
}
}  // namespace exclusive_detail

template <typename F>
auto GitService::exclusive(GitRepository repository, F action, bool write) -> decltype(action()) {
  using T = typename decltype(action())::value_type;
  auto shared = std::make_shared<F>(std::move(action));
  if constexpr (std::is_void_v<T>) {
    std::function<QCoro::Task<void>()> step = [shared] { return (*shared)(); };
    co_await exclusiveRun(std::move(repository), std::move(step), write);
  } else {
    auto value = std::make_shared<std::optional<T>>();
    std::function<QCoro::Task<void>()> step = [shared, value] { return exclusive_detail::storeResult<T>(shared, value); };
    co_await exclusiveRun(std::move(repository), std::move(step), write);
    co_return std::move(**value);
  }
}

}  // namespace vexa
