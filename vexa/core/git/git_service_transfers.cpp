#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/atomic_file.h"

namespace vexa {

namespace {

QString count(int n) { return n == 1 ? QStringLiteral("1 commit") : QString::number(n) + QStringLiteral(" commits"); }

QString shortUpstream(const QString& ref) {
  for (const char* prefix : {"refs/remotes/", "refs/heads/"}) {
    if (ref.startsWith(QLatin1String(prefix))) return ref.mid(qsizetype(qstrlen(prefix)));
  }
  return ref;
}

// "'...'" for a POSIX shell: each single quote inside becomes '\''.
QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A token kept for one invocation: a 0600 file in the private 0700 folder, removed when the last
// copy of the invocation is gone.
class TokenFile {
 public:
  TokenFile(const QString& folder, const QString& token) {
    const QByteArray bytes = token.toUtf8();
    for (int tries = 0; tries < 16; ++tries) {
      const QString candidate = uniqueTempPath(folder + QStringLiteral("/token"));
      const QByteArray name = QFile::encodeName(candidate);
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      qsizetype offset = 0;
      bool written = true;
      while (offset < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + offset, size_t(bytes.size() - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          written = false;
          break;
        }
        offset += n;
      }
      ::close(fd);
      if (!written) {
        ::unlink(name.constData());
        break;
      }
      path_ = candidate;
      return;
    }
    throw GitFailure(QStringLiteral("Could not prepare the HTTPS token for Git."));
  }
  ~TokenFile() { ::unlink(QFile::encodeName(path_).constData()); }
  TokenFile(const TokenFile&) = delete;
  TokenFile& operator=(const TokenFile&) = delete;
  const QString& path() const { return path_; }

 private:
  QString path_;
};

const QStringList kUnfinished{QStringLiteral("MERGE_HEAD"),   QStringLiteral("CHERRY_PICK_HEAD"),
                              QStringLiteral("REVERT_HEAD"),  QStringLiteral("rebase-merge"),
                              QStringLiteral("rebase-apply"), QStringLiteral("sequencer")};

QMap<QString, QString> laidOver(QMap<QString, QString> base, const QMap<QString, QString>& top) {
  for (auto it = top.cbegin(); it != top.cend(); ++it) base.insert(it.key(), it.value());
  return base;
}

}  // namespace

QString GitTransport::description() const {
  QStringList parts;
  if (sshKey) parts << QStringLiteral("SSH key ") + *sshKey;
  if (token) parts << QStringLiteral("HTTPS token for ") + host.value_or(QString());
  return parts.join(QStringLiteral(" · "));
}

PullDiverged::PullDiverged(QString branch, QString upstream, QString upstreamCommit, int ahead, int behind,
                           bool remote)
    : GitFailure(branch + QStringLiteral(" and ") + upstream + QStringLiteral(" have diverged: ") + count(ahead) +
                 QStringLiteral(" here, ") + count(behind) + QStringLiteral(" on ") + upstream +
                 QStringLiteral(". Pull only fast-forwards; rebase or merge to combine them.")),
      branch_(std::move(branch)),
      upstream_(std::move(upstream)),
      upstreamCommit_(std::move(upstreamCommit)),
      ahead_(ahead),
      behind_(behind),
      remote_(remote) {}

QString PullDiverged::mergeMessageFor(const QString& upstream, bool remote) {
  return (remote ? QStringLiteral("Merge remote-tracking branch '") : QStringLiteral("Merge branch '")) + upstream +
         QLatin1Char('\'');
}

QCoro::Task<GitTransportInvocation> GitService::transportInvocation(std::optional<GitTransport> transport, bool ask,
                                                                    bool nonInteractive) {
  GitTransportInvocation invocation;
  if (nonInteractive) {
    invocation.environment = {
        {QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")},
        {QStringLiteral("GCM_INTERACTIVE"), QStringLiteral("Never")},
        {QStringLiteral("GIT_ASKPASS"), QStringLiteral("/bin/false")},
        {QStringLiteral("SSH_ASKPASS"), QStringLiteral("/bin/false")},
        {QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("never")},
        {QStringLiteral("GIT_SSH_COMMAND"), QStringLiteral("ssh -o BatchMode=yes")},
    };
  } else if (ask) {
    invocation.environment = co_await prompts_->environment();
  }
  if (!transport) co_return invocation;

  if (transport->sshKey) {
    const QString& key = *transport->sshKey;
    const QFileInfo info(key);
    if (key.isEmpty() || key.contains(QChar(0)) || !info.exists() || !info.isFile()) {
      throw GitFailure(QStringLiteral("SSH key file not found: ") + key);
    }
    QString command = QStringLiteral("ssh");
    if (nonInteractive) command += QStringLiteral(" -o BatchMode=yes");
    command += QStringLiteral(" -i ") + shellQuoted(key) + QStringLiteral(" -o IdentitiesOnly=yes");
    invocation.environment.insert(QStringLiteral("GIT_SSH_COMMAND"), command);
  }

  if (transport->token) {
    // The host becomes part of a configuration key and a helper is scoped to it, so only an
    // address of that host ever receives the token.
    static const QRegularExpression hostName(
        QStringLiteral("^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\\[[0-9A-Fa-f:.]+\\])(?::\\d{1,5})?\\z"));
    const QString host = transport->host.value_or(QString());
    if (!hostName.match(host).hasMatch()) {
      throw GitFailure(QStringLiteral("The HTTPS token has no valid host to be used for."));
    }
    const auto folder = prompts_->folder();
    if (!folder) {
      throw GitFailure(
          QStringLiteral("Token transport for HTTPS remotes is not available now. Use installed Git credentials."));
    }
    auto file = std::make_shared<TokenFile>(*folder, *transport->token);
    const QString helper = QStringLiteral("!") + shellQuoted(*folder + QLatin1Char('/') + GitPrompts::kCredentialHelper) +
                           QLatin1Char(' ') + shellQuoted(file->path());
    // The empty value first clears every helper of the user's configuration: none of them is
    // asked, and none stores the token.
    invocation.options << QStringLiteral("-c") << QStringLiteral("credential.helper=") << QStringLiteral("-c")
                       << QStringLiteral("credential.https://") + host + QStringLiteral(".helper=") + helper;
    // Git hands a configured user name to the helper, which then answers with the token only.
    // A name that could break the setting is left out, and the helper's default is used.
    static const QRegularExpression userName(QStringLiteral("^[A-Za-z0-9._~-]{1,100}\\z"));
    if (transport->username && userName.match(*transport->username).hasMatch()) {
      invocation.options << QStringLiteral("-c")
                         << QStringLiteral("credential.https://") + host + QStringLiteral(".username=") +
                                *transport->username;
    }
    invocation.secret = std::move(file);
  }
  co_return invocation;
}

QCoro::Task<GitStatus> GitService::pullState(GitRepository repository) {
  for (const QString& name : kUnfinished) {
    if (QFileInfo::exists(repository.gitDir + QLatin1Char('/') + name)) {
      throw GitFailure(QStringLiteral("Finish or abort the current Git operation before pulling."));
    }
  }
  const QStringList arguments{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("--branch"),
                              QStringLiteral("-z"), QStringLiteral("--untracked-files=all"),
                              QStringLiteral("--ignore-submodules=none")};
  const QByteArray output = co_await run(repository.path, arguments);
  co_return parseStatus(output);
}

QCoro::Task<GitStatus> GitService::pullPreflight(GitRepository repository) {
  auto action = [this, repository]() { return pullState(repository); };
  co_return co_await exclusive(repository, std::move(action), false);
}

QCoro::Task<std::optional<PullDiverged>> GitService::pullDivergence(GitRepository repository, QString branch,
                                                                    QString localCommit, QString upstreamCommit,
                                                                    QString upstreamRef) {
  const QStringList arguments{QStringLiteral("rev-list"), QStringLiteral("--left-right"), QStringLiteral("--count"),
                              QStringLiteral("--end-of-options"), localCommit + QStringLiteral("...") + upstreamCommit};
  const QString output = co_await text(repository.path, arguments);
  const QStringList numbers = output.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  const int ahead = numbers.isEmpty() ? 0 : numbers.first().toInt();
  const int behind = numbers.isEmpty() ? 0 : numbers.last().toInt();
  if (ahead == 0 || behind == 0) co_return std::nullopt;
  co_return PullDiverged(branch, shortUpstream(upstreamRef), upstreamCommit, ahead, behind,
                         upstreamRef.startsWith(QLatin1String("refs/remotes/")));
}

QCoro::Task<void> GitService::remote(GitRepository repository, QString command, GitRemoteOptions options,
                                     GitRunContext context) {
  if (command != QLatin1String("fetch") && command != QLatin1String("pull") && command != QLatin1String("push")) {
    throw std::invalid_argument("GitService::remote: command must be fetch, pull or push");
  }
  if ((options.beforeFetch || options.beforeIntegrate) && command != QLatin1String("pull")) {
    throw std::invalid_argument("Fetch and integration guards apply to fast-forward pull.");
  }
  GitTransportInvocation invocation =
      co_await transportInvocation(options.transport, options.ask, options.nonInteractive);

  if (command != QLatin1String("pull")) {
    QStringList arguments = invocation.options;
    arguments << command;
    arguments += progressFlag(context);
    GitMutateOptions mutation;
    mutation.environment = laidOver(invocation.environment, {{QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0")}});
    auto transfer = [this, repository, arguments, mutation](GitRunContext inner) {
      return mutate(repository, arguments, mutation, std::move(inner));
    };
    co_await stoppableTransfer(std::move(context), std::move(transfer));
    co_return;
  }

  auto step = [this, repository, invocation, options, context]() {
    return pullLocked(repository, invocation, options, context);
  };
  co_await exclusive(repository, std::move(step));
}

QCoro::Task<QString> GitService::pullTracking(GitRepository repository, QString branch) {
  const QStringList arguments{QStringLiteral("for-each-ref"),
                              QStringLiteral("--format=%(upstream)%00%(upstream:remotename)"),
                              QStringLiteral("refs/heads/") + branch};
  co_return co_await text(repository.path, arguments);
}

QCoro::Task<void> GitService::pullLocked(GitRepository repository, GitTransportInvocation invocation,
                                         GitRemoteOptions options, GitRunContext context) {
  co_await backups().requireReviewedPull(repository);
  const GitStatus state = co_await pullState(repository);
  if (state.branch.startsWith(kDetachedHead)) {
    QString message = QStringLiteral("No branch is checked out here: HEAD is detached");
    if (state.head) message += QStringLiteral(" at ") + GitChange::refLabel(state.head);
    message += QStringLiteral(", so there is no upstream to pull from. Switch to a branch first. Pull has not started.");
    throw GitFailure(message);
  }
  if (!state.changes.isEmpty()) {
    throw GitFailure(QStringLiteral(
        "Local changes are present. Review or commit them first, or choose Fetch only. Pull has not started."));
  }
  requireRepresentableRef(state.branch);
  if ((options.expectedBranch && state.branch != *options.expectedBranch) ||
      (options.expectedHead && state.head != options.expectedHead)) {
    throw GitFailure(
        QStringLiteral("The checkout changed while preparing pull. Review the current branch and try again."));
  }
  // From here on every outcome may have changed the repository.
  std::exception_ptr failure;
  try {
    co_await pullChecked(repository, std::move(invocation), std::move(options), std::move(context), state);
  } catch (...) {
    failure = std::current_exception();
  }
  announceChange(repository.commonDir);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> GitService::pullChecked(GitRepository repository, GitTransportInvocation invocation,
                                          GitRemoteOptions options, GitRunContext context, GitStatus state) {
  co_await backups().validateIndexFlags(repository);

  const QString branch = state.branch;
  const QString tracking = co_await pullTracking(repository, branch);
  const QStringList parts = tracking.split(QChar(0));
  const QStringList mergeArguments{QStringLiteral("config"), QStringLiteral("--get-all"),
                                   QStringLiteral("branch.") + branch + QStringLiteral(".merge")};
  const QString merges = co_await text(repository.path, mergeArguments, true);
  if (parts.size() != 2 || !parts[0].startsWith(QLatin1String("refs/")) || parts[1].isEmpty() ||
      merges.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() != 1) {
    throw GitFailure(QStringLiteral("Set a single upstream branch before pulling."));
  }
  const QString upstreamRef = parts[0];
  const QString remoteName = parts[1];

  if (options.beforeFetch) co_await options.beforeFetch();

  QStringList fetchArguments = invocation.options;
  fetchArguments << QStringLiteral("fetch");
  fetchArguments += progressFlag(context);
  if (options.nonInteractive) fetchArguments << QStringLiteral("--recurse-submodules=no");
  fetchArguments << QStringLiteral("--") << remoteName;
  GitRunOptions fetchOptions;
  fetchOptions.environment = laidOver(invocation.environment, {{QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0")},
                                                               {QStringLiteral("VEXA_PROMPT_ACTION"), QStringLiteral("Pull")}});
  auto fetch = [this, repository, fetchArguments, fetchOptions](GitRunContext inner) {
    return run(repository.path, fetchArguments, fetchOptions, std::move(inner));
  };
  co_await stoppableTransfer(context, std::move(fetch));
  if (context.stop && context.stop->requested()) throw GitStopped(QStringLiteral("fetch"));

  const GitStatus after = co_await pullState(repository);
  const QString trackingAfter = co_await pullTracking(repository, branch);
  if (after.branch != state.branch || after.head != state.head || !after.changes.isEmpty() ||
      trackingAfter != tracking) {
    throw GitFailure(QStringLiteral(
        "Fetched updates, but the checkout or upstream changed. Review local changes before pulling again."));
  }

  const QStringList resolve{QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                            upstreamRef + QStringLiteral("^{commit}")};
  const QString upstreamCommit = co_await text(repository.path, resolve);
  if (state.head) {
    auto diverged = co_await pullDivergence(repository, branch, *state.head, upstreamCommit, upstreamRef);
    if (diverged) throw *diverged;
  }
  if (options.beforeIntegrate) co_await options.beforeIntegrate();
  std::optional<GitTransportInvocation> ensureInvocation;
  if (options.nonInteractive) ensureInvocation = invocation;
  co_await partialClone().ensureTrees(*this, repository, upstreamCommit, options.transport, ensureInvocation,
                                      options.beforeFetch);
  if (options.beforeIntegrate) co_await options.beforeIntegrate();

  QStringList mergeCommand;
  if (options.nonInteractive) mergeCommand = invocation.options;
  mergeCommand << QStringLiteral("merge") << QStringLiteral("--ff-only");
  mergeCommand += progressFlag(context);
  mergeCommand << QStringLiteral("--no-autostash") << QStringLiteral("--no-overwrite-ignore") << upstreamCommit;
  GitRunOptions mergeOptions;
  mergeOptions.environment = laidOver(options.nonInteractive ? invocation.environment : QMap<QString, QString>(),
                                      {{QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0")}});
  co_await run(repository.path, mergeCommand, mergeOptions, context);
}

}  // namespace vexa
