#include <QCoroTask>
#include <QRegularExpression>

#include <algorithm>

#include "vexa/core/git/git_parsers.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

const QString kLogFormat = QStringLiteral("--format=%H%x00%P%x00%an%x00%aI%x00%s");

QStringList splitParents(const QString& field) {
  return field.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

bool CommitSearch::matchesHash(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{4,64}\\z"));
  return pattern.match(text).hasMatch();
}

QList<GitCommit> parseLog(const QByteArray& output) {
  const QStringList fields = QString::fromUtf8(output).split(QChar(u'\0'));
  QList<GitCommit> commits;
  for (qsizetype i = 0; i + 5 <= fields.size(); i += 5) {
    commits.append(GitCommit{fields[i], splitParents(fields[i + 1]), fields[i + 2], fields[i + 3], fields[i + 4]});
  }
  return commits;
}

QList<GitChange> parseCommitChanges(const QByteArray& output, const std::optional<QString>& parent,
                                    const QString& commit) {
  QSet<qsizetype> unrepresentable;
  QStringList fields = decodeEntries(output, unrepresentable).split(QChar(u'\0'));
  // The final NUL ends the last field; it does not start another.
  if (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
  QList<GitChange> changes;
  qsizetype i = 0;
  while (i + 2 <= fields.size()) {
    const QString& status = fields[i];
    const bool paired = status.startsWith(QLatin1Char('R')) || status.startsWith(QLatin1Char('C'));
    if (paired && i + 3 > fields.size()) break;
    GitChange change;
    change.scope = ChangeScope::commit;
    change.status = status;
    if (paired) {
      change.oldPath = fields[i + 1];
      change.path = fields[i + 2];
    } else {
      change.path = fields[i + 1];
    }
    change.beforeRef = parent;
    change.afterRef = commit;
    change.beforeAbsent = !parent || status == QLatin1String("A");
    change.afterAbsent = status == QLatin1String("D");
    change.unrepresentable = unrepresentable.contains(i + 1) || (paired && unrepresentable.contains(i + 2));
    changes.append(change);
    i += paired ? 3 : 2;
  }
  return changes;
}

QCoro::Task<QList<GitCommit>> GitService::log(GitRepository repository, GitLogOptions options) {
  const std::optional<CommitSearch>& search = options.search;
  if (search && search->field == CommitSearchField::hash) {
    QList<GitCommit> found = co_await commitsByHash(repository, search->text, options.limit, options.skip);
    co_return found;
  }
  const LogView& view = options.view;
  QStringList arguments{QStringLiteral("log"), QStringLiteral("--topo-order")};
  if (!options.ref && !view.refs) {
    arguments << QStringLiteral("--exclude=refs/stash") << QStringLiteral("--exclude=refs/vexa/*");
    for (const QString& pattern : view.hidden) arguments << QStringLiteral("--exclude=") + pattern;
    if (view.remotes) {
      arguments << QStringLiteral("--all");
    } else {
      arguments << QStringLiteral("--branches") << QStringLiteral("--tags");
    }
  }
  if (view.firstParent) arguments << QStringLiteral("--first-parent");
  arguments << QStringLiteral("--date=iso-strict") << kLogFormat << QStringLiteral("-z")
            << QStringLiteral("--max-count=") + QString::number(options.limit)
            << QStringLiteral("--skip=") + QString::number(options.skip);
  if (search) {
    switch (search->field) {
      case CommitSearchField::message:
        arguments << QStringLiteral("--regexp-ignore-case") << QStringLiteral("--fixed-strings")
                  << QStringLiteral("--grep=") + search->text;
        break;
      case CommitSearchField::author:
        arguments << QStringLiteral("--regexp-ignore-case") << QStringLiteral("--fixed-strings")
                  << QStringLiteral("--author=") + search->text;
        break;
      case CommitSearchField::content:
        arguments << QStringLiteral("-S") + search->text;
        break;
      case CommitSearchField::hash:
      case CommitSearchField::path:
        break;
    }
  }
  if (options.ref) requireRepresentableRef(*options.ref);
  if (view.refs) {
    for (const QString& ref : *view.refs) requireRepresentableRef(ref);
  }
  arguments << QStringLiteral("--end-of-options");
  if (options.ref) {
    arguments << *options.ref;
  } else if (view.refs) {
    arguments += *view.refs;
  } else if (!view.remotes) {
    arguments << QStringLiteral("HEAD");
  }
  if (search && search->field == CommitSearchField::path) arguments << QStringLiteral("--") << search->text;

  GitRunOptions run;
  run.timeout = std::chrono::seconds(300);
  QByteArray output;
  bool contentMissing = false;
  try {
    output = co_await this->run(repository.path, arguments, std::move(run));
  } catch (const GitContentMissing&) {
    contentMissing = true;
  }
  if (contentMissing) {
    throw GitFailure(QStringLiteral(
        "Content search reads every earlier version of every file, and this partial clone downloads them only "
        "when they are opened. Search messages, authors, paths or hashes instead."));
  }
  auto parse = [output] { return parseLog(output); };
  QList<GitCommit> commits = co_await onWorker(std::move(parse));
  co_return commits;
}

QCoro::Task<QList<GitCommit>> GitService::commitsByHash(GitRepository repository, QString hash, int limit,
                                                        int skip) {
  if (!CommitSearch::matchesHash(hash)) {
    throw GitFailure(QStringLiteral("A commit hash has 4 to 64 hexadecimal characters (0-9, a-f)."));
  }
  const QStringList disambiguate{QStringLiteral("rev-parse"), QStringLiteral("--disambiguate=") + hash.toLower()};
  const QString candidates = co_await text(repository.path, disambiguate, true);
  const QStringList ids = candidates.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (ids.isEmpty()) co_return QList<GitCommit>();

  const QStringList check{QStringLiteral("cat-file"), QStringLiteral("--batch-check=%(objectname) %(objecttype)")};
  GitRunOptions checkOptions;
  checkOptions.input = (ids.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
  const QByteArray types = co_await run(repository.path, check, std::move(checkOptions));
  QStringList commitIds;
  for (const QString& line : QString::fromUtf8(types).split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1String(" commit"))) commitIds << line.section(QLatin1Char(' '), 0, 0);
  }
  if (commitIds.isEmpty()) co_return QList<GitCommit>();

  QStringList show{QStringLiteral("log"), QStringLiteral("--no-walk=sorted"), QStringLiteral("--date=iso-strict"),
                   kLogFormat, QStringLiteral("-z"), QStringLiteral("--end-of-options")};
  show += commitIds;
  const QByteArray output = co_await run(repository.path, show);
  auto parse = [output] { return parseLog(output); };
  const QList<GitCommit> commits = co_await onWorker(std::move(parse));
  co_return commits.mid(std::min<qsizetype>(skip, commits.size()), limit);
}

QCoro::Task<GitCommitDetails> GitService::commitDetails(GitRepository repository, QString commit) {
  const QStringList arguments{
      QStringLiteral("show"), QStringLiteral("-s"), QStringLiteral("--no-color"), QStringLiteral("--no-notes"),
      QStringLiteral("--no-show-signature"),
      QStringLiteral("--format=%H%x00%P%x00%an%x00%ae%x00%aI%x00%cn%x00%ce%x00%cI%x00%B"),
      QStringLiteral("--end-of-options"), commit};
  const QByteArray output = co_await run(repository.path, arguments);
  const QStringList fields = QString::fromUtf8(output).split(QChar(u'\0'));
  if (fields.size() < 9) throw GitFailure(QStringLiteral("Could not read commit ") + commit + QLatin1Char('.'));
  GitCommitDetails details;
  details.oid = fields[0].trimmed();
  details.parents = splitParents(fields[1]);
  details.authorName = fields[2];
  details.authorEmail = fields[3];
  details.authorDate = fields[4];
  details.committerName = fields[5];
  details.committerEmail = fields[6];
  details.committerDate = fields[7];
  QString message = fields.mid(8).join(QChar(u'\0'));
  qsizetype end = message.size();
  while (end > 0 && message.at(end - 1).isSpace()) --end;
  message.truncate(end);
  details.message = message;
  co_return details;
}

QCoro::Task<QList<GitChange>> GitService::commitChanges(GitRepository repository, GitCommit commit) {
  const std::optional<QString> parent =
      commit.parents.isEmpty() ? std::nullopt : std::optional<QString>(commit.parents.first());
  QString base;
  if (parent) {
    base = *parent;
  } else {
    base = co_await emptyTree(repository);
  }
  const QString oid = commit.oid;
  // Revisions that begin with "-" must not read as options.
  std::function<QStringList(const QString&)> command = [parent, oid](const QString& renames) {
    if (parent) {
      return QStringList{QStringLiteral("diff"), QStringLiteral("--name-status"), QStringLiteral("-z"), renames,
                         QStringLiteral("--end-of-options"), *parent, oid};
    }
    return QStringList{QStringLiteral("diff-tree"), QStringLiteral("--root"), QStringLiteral("--no-commit-id"),
                       QStringLiteral("-r"), QStringLiteral("--name-status"), QStringLiteral("-z"), renames,
                       QStringLiteral("--end-of-options"), oid};
  };
  const QByteArray output = co_await partialClone().runWithRenames(*this, repository, command, base, oid);
  auto parse = [output, parent, oid] { return parseCommitChanges(output, parent, oid); };
  QList<GitChange> changes = co_await onWorker(std::move(parse));
  co_return changes;
}

QCoro::Task<GitContainingRefs> GitService::containingRefs(GitRepository repository, QString commit) {
  // The commit is joined to its option so that it cannot read as another option.
  const QStringList arguments{QStringLiteral("for-each-ref"), QStringLiteral("--contains=") + commit,
                              QStringLiteral("--format=%(refname)%00%(symref)"), QStringLiteral("refs/heads"),
                              QStringLiteral("refs/remotes"), QStringLiteral("refs/tags")};
  GitRunOptions options;
  options.timeout = std::chrono::seconds(30);
  const QByteArray output = co_await run(repository.path, arguments, std::move(options));
  QStringList branches;
  QStringList remoteBranches;
  QStringList tags;
  for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
    const QString name = line.section(QChar(u'\0'), 0, 0);
    const QString target = line.section(QChar(u'\0'), 1);
    if (name.isEmpty() || !target.isEmpty()) continue;
    if (name.startsWith(QLatin1String("refs/heads/"))) {
      branches << name.mid(11);
    } else if (name.startsWith(QLatin1String("refs/remotes/"))) {
      remoteBranches << name.mid(13);
    } else if (name.startsWith(QLatin1String("refs/tags/"))) {
      tags << name.mid(10);
    }
  }
  std::sort(branches.begin(), branches.end());
  std::sort(remoteBranches.begin(), remoteBranches.end());
  std::sort(tags.begin(), tags.end());
  co_return GitContainingRefs(branches, remoteBranches, tags);
}

}  // namespace vexa
