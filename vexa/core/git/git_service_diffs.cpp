#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/worktree_files.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

constexpr qint64 kDiffLimit = 2 * 1'048'576;

// x written as a JSON string.
QString quoted(const QString& text) { return dumpJsonText(Json(text)); }

void writeTemporary(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    throw FileSystemError(QStringLiteral("Cannot write a temporary diff file"), path);
  }
}

QStringList diffOptions(int context, bool ignoreWhitespace) {
  QStringList options;
  if (ignoreWhitespace) options << QStringLiteral("-w");
  if (context != 3) options << QStringLiteral("-U") + QString::number(context);
  return options;
}

qint64 micros(const struct timespec& time) {
  return static_cast<qint64>(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
}

}  // namespace

bool GitService::sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

QCoro::Task<QString> GitService::diff(GitRepository repository, GitChange change, int context,
                                      bool ignoreWhitespace) {
  for (const QString& path : change.paths()) requireRepresentablePath(path);
  if (change.scope == ChangeScope::unstaged && change.oldPath && change.status.startsWith(QLatin1Char('R'))) {
    const QString oldPath = *change.oldPath;
    const std::optional<QByteArray> before = co_await readVersion(repository, change, true, kDiffLimit);
    const std::optional<QByteArray> after = co_await readVersion(repository, change, false, kDiffLimit);
    const bool same = sameBytes(before, after);
    QString header = QStringLiteral("diff --git ") + quoted(QStringLiteral("a/") + oldPath) + QLatin1Char(' ') +
                     quoted(QStringLiteral("b/") + change.path) + QLatin1Char('\n');
    if (same) header += QStringLiteral("similarity index 100%\n");
    header += QStringLiteral("rename from ") + quoted(oldPath) + QLatin1Char('\n') + QStringLiteral("rename to ") +
              quoted(change.path);
    if (same) co_return header;

    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vexa-rename-diff-XXXXXX"));
    if (!folder.isValid()) {
      throw FileSystemError(QStringLiteral("Cannot make a temporary diff folder"), folder.path());
    }
    writeTemporary(folder.filePath(QStringLiteral("before")), before.value_or(QByteArray()));
    writeTemporary(folder.filePath(QStringLiteral("after")), after.value_or(QByteArray()));
    QStringList arguments{QStringLiteral("diff"), QStringLiteral("--no-index"), QStringLiteral("--no-ext-diff"),
                          QStringLiteral("--no-textconv"), QStringLiteral("--no-color")};
    arguments += diffOptions(context, ignoreWhitespace);
    arguments << QStringLiteral("--") << QStringLiteral("before") << QStringLiteral("after");
    GitRunOptions options;
    options.limit = kDiffLimit;
    options.diffExitCode = true;
    const QByteArray output = co_await run(folder.path(), arguments, std::move(options));
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    if (!lines.isEmpty()) lines.removeFirst();
    for (QString& line : lines) {
      if (line == QLatin1String("--- a/before")) {
        line = QStringLiteral("--- ") + quoted(QStringLiteral("a/") + oldPath);
      } else if (line == QLatin1String("+++ b/after")) {
        line = QStringLiteral("+++ ") + quoted(QStringLiteral("b/") + change.path);
      }
    }
    co_return header + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
  }

  if (change.scope == ChangeScope::untracked) {
    const std::optional<QByteArray> bytes = co_await readVersion(repository, change, false, kDiffLimit);
    const QByteArray content = bytes.value_or(QByteArray());
    if (content.contains('\0')) {
      co_return QStringLiteral("Binary file added (") + QString::number(content.size()) + QStringLiteral(" bytes).");
    }
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (QString& line : lines) line.prepend(QLatin1Char('+'));
    co_return lines.join(QLatin1Char('\n'));
  }

  QStringList arguments{QStringLiteral("diff"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-textconv"),
                        QStringLiteral("--no-color"), QStringLiteral("-M")};
  arguments += diffOptions(context, ignoreWhitespace);
  if (change.scope == ChangeScope::staged) arguments << QStringLiteral("--cached");
  QString before;
  QString after;
  if (change.scope == ChangeScope::commit) {
    if (change.beforeRef) {
      before = *change.beforeRef;
    } else {
      before = co_await emptyTree(repository);
    }
    after = change.afterRef.value_or(QString());
    // Revisions that begin with "-" must not read as options.
    arguments << QStringLiteral("--end-of-options") << before << after;
  }
  arguments << QStringLiteral("--");
  arguments += change.paths();
  GitRunOptions options;
  options.limit = kDiffLimit;
  QByteArray output;
  bool missing = false;
  try {
    output = co_await run(repository.path, arguments, options);
  } catch (const GitContentMissing&) {
    if (change.scope != ChangeScope::commit) throw;
    missing = true;
  }
  if (missing) {
    const QStringList ids = co_await partialClone().pathVersions(*this, repository, before, after, change.paths());
    co_await partialClone().ensureObjects(*this, repository, ids);
    output = co_await run(repository.path, arguments, options);
  }
  co_return QString::fromUtf8(output);
}

QCoro::Task<bool> GitService::generated(GitRepository repository, QString path) {
  requireRepresentablePath(path);
  const QStringList arguments{QStringLiteral("check-attr"), QStringLiteral("-z"),
                              QStringLiteral("linguist-generated"), QStringLiteral("--"), path};
  const QByteArray output = co_await run(repository.path, arguments);
  const QStringList fields = QString::fromUtf8(output).split(QChar(u'\0'));
  if (fields.size() < 3) co_return false;
  co_return fields[2] == QLatin1String("set") || fields[2] == QLatin1String("true");
}

QCoro::Task<QString> GitService::imageVersionStamp(GitRepository repository, GitChange change, bool fresh) {
  const auto isSvg = [](const QString& path) { return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); };
  const QString beforePath = change.oldPath.value_or(change.path);
  for (const QString& path : change.paths()) requireRepresentablePath(path);
  QStringList texts;
  for (const bool before : {true, false}) {
    const QString path = before ? beforePath : change.path;
    const std::optional<QString> ref = before ? change.beforeRef : change.afterRef;
    const std::optional<QString> object = before ? change.beforeObject : change.afterObject;
    if (before ? change.beforeAbsent : change.afterAbsent) {
      texts << QStringLiteral("absent");
    } else if (!ref) {
      struct stat info {};
      const int fd = openBeneath(repository.path, path, O_PATH);
      const bool regular = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
      if (fd >= 0) ::close(fd);
      if (!regular) throw GitFailure(QStringLiteral("Working image is missing or is not a regular file."));
      Json list = Json::array({repository.path, path, static_cast<qint64>(info.st_size), micros(info.st_mtim),
                               micros(info.st_ctim)});
      texts << dumpJsonText(list);
    } else if (static const QRegularExpression full(QStringLiteral("^[0-9a-fA-F]{40,64}\\z"));
               full.match(*ref).hasMatch()) {
      texts << QStringLiteral("commit:") + *ref + QLatin1Char(':') + path;
    } else if (object && !fresh) {
      texts << *object;
    } else {
      const QString objectSpec = gitObjectName(*ref, path);
      const QStringList arguments{QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                  QStringLiteral("--end-of-options"), objectSpec};
      const QString id = co_await text(repository.path, arguments);
      texts << id.trimmed();
    }
  }
  Json stamp = Json::array({isSvg(beforePath), isSvg(change.path), texts[0], texts[1]});
  co_return dumpJsonText(stamp);
}

QCoro::Task<QByteArray> GitService::mergeFile(QString folder, QStringList arguments) {
  GitRunOptions options;
  options.limit = 32 * 1'048'576;
  options.countExitCode = true;
  const QStringList command = QStringList(QStringLiteral("merge-file")) + arguments;
  co_return co_await run(folder, command, std::move(options));
}

QCoro::Task<std::optional<MergeTreeResult>> GitService::mergeTree(GitRepository repository, QString first,
                                                                  QString second, std::optional<QString> base) {
  QStringList arguments{QStringLiteral("merge-tree"), QStringLiteral("--write-tree"), QStringLiteral("--name-only"),
                        QStringLiteral("--no-messages"), QStringLiteral("-z")};
  if (base) arguments << QStringLiteral("--merge-base=") + *base;
  // Commits that begin with "-" must not read as options.
  arguments << QStringLiteral("--end-of-options") << first << second;
  GitRunOptions options;
  options.diffExitCode = true;
  QByteArray output;
  bool tooOld = false;
  try {
    output = co_await run(repository.path, arguments, std::move(options));
  } catch (const GitFailure& failure) {
    if (failure.exitCode() != 129) throw;
    // git rejects the options: too old for a tree merge.
    tooOld = true;
  }
  if (tooOld) co_return std::nullopt;
  const QStringList fields = QString::fromUtf8(output).split(QChar(u'\0'));
  MergeTreeResult result;
  result.tree = fields.value(0).trimmed();
  for (qsizetype i = 1; i < fields.size(); ++i) {
    if (!fields[i].isEmpty() && !result.conflicts.contains(fields[i])) result.conflicts << fields[i];
  }
  co_return result;
}

QCoro::Task<std::optional<QStringList>> GitService::mergeConflicts(GitRepository repository, QString base,
                                                                   QString first, QString second) {
  const std::optional<MergeTreeResult> merged =
      co_await mergeTree(std::move(repository), std::move(first), std::move(second), std::move(base));
  if (!merged) co_return std::nullopt;
  co_return merged->conflicts;
}

QCoro::Task<QString> GitService::emptyTree(GitRepository repository) {
  const QStringList arguments{QStringLiteral("hash-object"), QStringLiteral("-t"), QStringLiteral("tree"),
                              QStringLiteral("--stdin")};
  GitRunOptions options;
  options.input = QByteArray("");
  const QByteArray output = co_await run(repository.path, arguments, std::move(options));
  co_return QString::fromUtf8(output).trimmed();
}

}  // namespace vexa
