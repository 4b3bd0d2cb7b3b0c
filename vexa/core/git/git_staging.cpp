#include "vexa/core/git/git_staging.h"

#include <QCoroTask>
#include <QFile>
#include <QSet>

#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

bool validPath(const QString& path) {
  if (path.isEmpty() || path.contains(QChar(0)) || path.startsWith(QLatin1Char('/')) ||
      path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':'))) {
    return false;
  }
  for (const QString& segment : path.split(QLatin1Char('/'))) {
    if (segment.isEmpty() || segment == QStringLiteral(".") || segment == QStringLiteral("..") ||
        segment.compare(QStringLiteral(".git"), Qt::CaseInsensitive) == 0) {
      return false;
    }
  }
  return true;
}

// Paths are names, never patterns: "a*.txt" must not also stage "ab.txt".
const QString kLiteralPathspecs = QStringLiteral("GIT_LITERAL_PATHSPECS");

QStringList pathspecArguments(QStringList head) {
  head << QStringLiteral("--pathspec-from-file=-") << QStringLiteral("--pathspec-file-nul");
  return head;
}

}  // namespace

QStringList changePaths(const QList<GitChange>& changes) {
  QStringList paths;
  QSet<QString> seen;
  for (const GitChange& change : changes) {
    for (const QString& path : change.paths()) {
      if (seen.contains(path)) continue;
      if (!validPath(path)) throw ArgumentError(QStringLiteral("Invalid change path: ") + path, QStringLiteral("path"), path);
      seen.insert(path);
      paths << path;
    }
  }
  return paths;
}

QByteArray pathInput(const QList<GitChange>& changes) {
  QByteArray input;
  for (const QString& path : changePaths(changes)) {
    input += path.toUtf8();
    input += '\0';
  }
  return input;
}

QCoro::Task<void> stageChanges(GitService& git, GitRepository repository, QList<GitChange> changes) {
  if (changes.isEmpty()) co_return;
  for (const GitChange& change : changes) {
    if (change.scope == ChangeScope::staged || change.scope == ChangeScope::commit) {
      throw StateError(QStringLiteral("Select working changes to stage."));
    }
  }
  GitMutateOptions options;
  options.input = pathInput(changes);
  options.environment.insert(kLiteralPathspecs, QStringLiteral("1"));
  const QStringList arguments = pathspecArguments(QStringList(QStringLiteral("add")));
  co_await git.mutate(std::move(repository), arguments, std::move(options));
}

QCoro::Task<void> unstageChanges(GitService& git, GitRepository repository, QList<GitChange> changes) {
  if (changes.isEmpty()) co_return;
  for (const GitChange& change : changes) {
    if (change.scope != ChangeScope::staged) throw StateError(QStringLiteral("Select staged changes to unstage."));
  }
  const QByteArray input = pathInput(changes);
  GitService* service = &git;
  auto action = [service, repository, input]() -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      GitRunOptions probe;
      probe.optional = true;
      const QStringList verify{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("HEAD")};
      const QByteArray head = co_await service->run(repository.path, verify, probe);
      GitRunOptions options;
      options.input = input;
      options.environment.insert(kLiteralPathspecs, QStringLiteral("1"));
      const QStringList arguments =
          head.trimmed().isEmpty()
              ? pathspecArguments({QStringLiteral("rm"), QStringLiteral("--cached"), QStringLiteral("-f")})
              : pathspecArguments({QStringLiteral("reset"), QStringLiteral("HEAD")});
      co_await service->run(repository.path, arguments, options);
    } catch (...) {
      failure = std::current_exception();
    }
    service->announceChange(repository.commonDir);
    if (failure) std::rethrow_exception(failure);
  };
  co_await git.exclusive(repository, std::move(action));
}

QString gitignoreLine(const QString& path, bool folder) {
  if (path.isEmpty() || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
    throw ArgumentError(QStringLiteral("A .gitignore line cannot name this path."), QStringLiteral("path"), path);
  }
  QString literal;
  for (int i = 0; i < path.size(); ++i) {
    const QChar c = path[i];
    // A leading "#" or "!", glob characters and a backslash would change what the line means.
    if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\') ||
        ((c == QLatin1Char('#') || c == QLatin1Char('!')) && i == 0)) {
      literal += QLatin1Char('\\');
    }
    literal += c;
  }
  // Trailing spaces are dropped by git unless escaped.
  int end = literal.size();
  while (end > 0 && literal[end - 1] == QLatin1Char(' ')) --end;
  QString tail;
  for (int i = end; i < literal.size(); ++i) tail += QStringLiteral("\\ ");
  literal = literal.left(end) + tail;
  QString line = QLatin1Char('/') + literal;
  if (folder && !line.endsWith(QLatin1Char('/'))) line += QLatin1Char('/');
  return line;
}

QCoro::Task<std::optional<QString>> addToGitignore(GitService& git, GitRepository repository, QString path,
                                                   bool folder) {
  const QString line = gitignoreLine(path, folder);
  GitService* service = &git;
  auto written = std::make_shared<std::optional<QString>>();
  auto action = [service, repository, path, folder, line, written]() -> QCoro::Task<void> {
    QString target = path;
    if (folder && !target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
    const QStringList check{QStringLiteral("check-ignore"), QStringLiteral("-q"), QStringLiteral("--"), target};
    // check-ignore exits 0 only when the path is ignored.
    bool ignored = false;
    try {
      co_await service->run(repository.path, check);
      ignored = true;
    } catch (const GitMissing&) {
      throw;
    } catch (const GitFailure&) {
    }
    if (ignored) co_return;
    QFile file(repository.path + QStringLiteral("/.gitignore"));
    QByteArray existing;
    if (file.exists()) {
      if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Could not read .gitignore"), file.fileName());
      }
      existing = file.readAll();
      file.close();
    }
    QByteArray add;
    if (!existing.isEmpty() && !existing.endsWith('\n')) add += '\n';
    add += line.toUtf8() + '\n';
    if (!file.open(QIODevice::Append) || file.write(add) != add.size() || !file.flush()) {
      throw FileSystemError(QStringLiteral("Could not write .gitignore"), file.fileName());
    }
    file.close();
    *written = line;
    service->announceChange(repository.commonDir);
  };
  co_await git.exclusive(repository, std::move(action));
  co_return *written;
}

}  // namespace vexa
