#include <QCoroTask>
#include <QFileInfo>
#include <QRegularExpression>

#include "vexa/core/git/git_service.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

namespace {

const QString kOutsideWorktree = QStringLiteral("Choose a file inside this worktree.");

// A key that git reads as a value, never as an option or a second line of configuration.
bool usableKey(const QString& key) {
  return !key.isEmpty() && !key.startsWith(QLatin1Char('-')) && !key.contains(QLatin1Char('\n')) &&
         !key.contains(QLatin1Char('\r')) && !key.contains(QChar(u'\0'));
}

// Whether the worktree-relative path names an entry whose folders, links resolved, lie inside the
// worktree. The entry itself may be a link: git shows a link as its target text, never following it.
bool staysInside(const QString& worktreePath, const QString& path) {
  if (path.isEmpty() || path.contains(QChar(u'\0')) || LocalPaths::isAbsolute(path)) return false;
  if (path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return false;
  const QString root = QFileInfo(worktreePath).canonicalFilePath();
  if (root.isEmpty()) return false;
  const QString folder = QFileInfo(root + QLatin1Char('/') + path).absolutePath();
  const QString resolved = QFileInfo(folder).canonicalFilePath();
  return !resolved.isEmpty() && LocalPaths::within(root, resolved);
}

}  // namespace

QStringList GitService::signingOptions(const std::optional<GitIdentity>& identity) {
  const QString signing = identity ? identity->signing : QString();
  if (signing.isEmpty()) return {};
  if (signing == QLatin1String("none")) return {QStringLiteral("-c"), QStringLiteral("commit.gpgsign=false")};
  if (signing != QLatin1String("ssh") && signing != QLatin1String("openpgp") && signing != QLatin1String("x509")) {
    throw GitFailure(QStringLiteral("Unsupported signing format: ") + signing);
  }
  QString key = identity->signingKey.trimmed();
  if (!usableKey(key)) throw GitFailure(QStringLiteral("Enter the signing key for ") + identity->label + QStringLiteral("."));
  const auto home = LocalPaths::home();
  const QString native = LocalPaths::native(key);
  if (home && native.size() >= 2 && native[0] == u'~' && native[1] == LocalPaths::context().separator()) {
    key = *home + key.mid(1);
  }
  if (signing == QLatin1String("ssh") && !key.startsWith(QLatin1String("key::")) && !QFileInfo::exists(key)) {
    throw GitFailure(QStringLiteral("SSH signing key not found: ") + key);
  }
  return {QStringLiteral("-c"), QStringLiteral("commit.gpgsign=true"), QStringLiteral("-c"),
          QStringLiteral("gpg.format=") + signing, QStringLiteral("-c"), QStringLiteral("user.signingkey=") + key};
}

QCoro::Task<void> GitService::commit(GitRepository repository, QString message, std::optional<GitIdentity> identity,
                                     bool amend) {
  if (message.trimmed().isEmpty()) throw GitFailure(QStringLiteral("Enter a commit message."));
  QStringList arguments = signingOptions(identity);
  arguments << QStringLiteral("commit");
  if (amend) arguments << QStringLiteral("--amend");
  arguments << QStringLiteral("--file=-");
  GitMutateOptions options;
  options.input = message.toUtf8();
  if (identity) {
    options.environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), identity->authorName);
    options.environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), identity->authorEmail);
    // An amended commit keeps its author.
    if (!amend) {
      options.environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), identity->authorName);
      options.environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), identity->authorEmail);
    }
  }
  co_await mutate(std::move(repository), std::move(arguments), std::move(options));
}

QCoro::Task<GitRepository> GitService::clone(QString url, QString path, bool partial,
                                             std::optional<GitTransport> transport, GitRunContext context) {
  // Kept alive until the clone ends: it may hold the token file.
  const GitTransportInvocation invocation = co_await transportInvocation(transport);
  QStringList arguments = invocation.options;
  arguments << QStringLiteral("clone");
  arguments += progressFlag(context);
  if (partial) arguments << QStringLiteral("--filter=blob:none");
  arguments << QStringLiteral("--") << url << path;
  GitRunOptions options;
  options.environment = invocation.environment;
  options.environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0"));
  options.timeout = std::chrono::seconds(600);
  // The repository does not exist yet: no lock to take, nothing to announce.
  co_await run(std::nullopt, std::move(arguments), std::move(options), std::move(context));
  co_return co_await open(std::move(path));
}

QCoro::Task<bool> GitService::fetchRequestHead(GitRepository repository, QString remote, QString ref, QString oid) {
  static const QRegularExpression commitId(QStringLiteral("^[0-9a-f]{40,64}\\z"));
  static const QRegularExpression requestRef(QStringLiteral("^refs/(pull|merge-requests)/[0-9]+/head\\z"));
  if (!commitId.match(oid).hasMatch() || !requestRef.match(ref).hasMatch()) {
    throw GitFailure(QStringLiteral("Choose a pull or merge request head."));
  }
  const QStringList present{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                            QStringLiteral("--end-of-options"), oid + QStringLiteral("^{commit}")};
  const QString before = co_await text(repository.path, present, true);
  if (!before.isEmpty()) co_return false;

  std::optional<GitTransport> transport;
  if (contentTransport) {
    auto asking = contentTransport(repository);
    transport = co_await std::move(asking);
  }
  // Kept alive until the fetch ends: it may hold the token file.
  const GitTransportInvocation invocation = co_await transportInvocation(transport);
  QStringList arguments = invocation.options;
  arguments << QStringLiteral("fetch") << QStringLiteral("--no-tags") << QStringLiteral("--no-write-fetch-head")
            << QStringLiteral("--recurse-submodules=no") << QStringLiteral("--") << remote << ref;
  GitMutateOptions options;
  options.environment = invocation.environment;
  options.environment.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("0"));
  co_await mutate(repository, std::move(arguments), std::move(options));

  const QString after = co_await text(repository.path, present, true);
  if (after.isEmpty()) {
    throw GitFailure(QStringLiteral("The request has new commits since it was read. Open it again."));
  }
  co_return true;
}

QCoro::Task<QByteArray> GitService::untrackedPhonePatch(QString worktreePath, QString path) {
  if (!staysInside(worktreePath, path)) throw GitFailure(kOutsideWorktree);
  requireRepresentablePath(path);
  // The runner puts --literal-pathspecs before every diff.
  const QStringList arguments{QStringLiteral("diff"),          QStringLiteral("--no-index"),
                              QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                              QStringLiteral("--no-color"),    QStringLiteral("--unified=3"),
                              QStringLiteral("--"),            QStringLiteral("/dev/null"),
                              QStringLiteral("./") + path};
  GitRunOptions options;
  options.limit = 262'144;
  options.diffExitCode = true;
  options.environment.insert(QStringLiteral("GIT_ALLOW_PROTOCOL"), QString());
  co_return co_await run(worktreePath, arguments, std::move(options));
}

QCoro::Task<void> GitService::tellBranchesChanged(GitRepository repository,
                                                  QMap<QString, std::optional<QString>> changes) {
  if (changes.isEmpty() || !onBranchesChanged) co_return;
  try {
    auto work = onBranchesChanged(std::move(repository), std::move(changes));
    co_await std::move(work);
  } catch (...) {
    // Branch operations never fail because stored links could not follow.
  }
}

}  // namespace vexa
