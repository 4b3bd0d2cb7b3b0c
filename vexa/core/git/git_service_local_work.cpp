#include <QCoroTask>
#include <QRegularExpression>

#include "vexa/core/git/git_service.h"

namespace vexa {

namespace {

constexpr int kMostRefRows = 200;

// Lines of a command's text, empty ones dropped.
QStringList linesOf(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// A command's text read as a decimal count; 0 when it is none.
qint64 numberOf(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? value : 0;
}

// "--not" and the tips, when there are any.
QStringList notTipsOf(const QStringList& tips) {
  if (tips.isEmpty()) return {};
  return QStringList(QStringLiteral("--not")) + tips;
}

// Changed, renamed or copied, unmerged and untracked entries of a porcelain v2 -z status.
int countChanges(const QByteArray& status) {
  int count = 0;
  bool sourceNext = false;
  for (const QByteArray& entry : status.split('\0')) {
    // A rename's entry is followed by its source path, which is no entry of its own.
    if (sourceNext) {
      sourceNext = false;
      continue;
    }
    if (entry.startsWith("1 ") || entry.startsWith("u ") || entry.startsWith("? ")) {
      ++count;
    } else if (entry.startsWith("2 ")) {
      ++count;
      sourceNext = true;
    }
  }
  return count;
}

struct WorktreeBlock {
  QString path;
  std::optional<QString> head;
  std::optional<QString> branch;
  bool skipped = false;
};

// The blocks of `worktree list --porcelain` (without -z), separated by blank lines.
QList<WorktreeBlock> worktreeBlocks(const QString& listing) {
  QList<WorktreeBlock> blocks;
  WorktreeBlock block;
  bool open = false;
  const auto close = [&] {
    if (open) blocks << block;
    block = {};
    open = false;
  };
  for (const QString& line : listing.split(QLatin1Char('\n'))) {
    if (line.isEmpty()) {
      close();
      continue;
    }
    open = true;
    if (line.startsWith(QLatin1String("worktree "))) {
      block.path = line.mid(9);
    } else if (line.startsWith(QLatin1String("HEAD "))) {
      block.head = line.mid(5);
    } else if (line.startsWith(QLatin1String("branch "))) {
      QString branch = line.mid(7);
      if (branch.startsWith(QLatin1String("refs/heads/"))) branch.remove(0, 11);
      block.branch = branch;
    } else if (line.startsWith(QLatin1String("prunable")) || line == QLatin1String("bare")) {
      block.skipped = true;
    }
  }
  close();
  return blocks;
}

}  // namespace

QCoro::Task<LocalWork> GitService::localWork(GitRepository repository, QString remote,
                                             std::optional<QStringList> tips) {
  const QString folder = repository.path;
  QStringList compared;
  if (tips) {
    compared = *tips;
  } else {
    const QStringList listTips{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname)"),
                               QStringLiteral("refs/remotes/") + remote + QLatin1Char('/')};
    const QString listed = co_await text(folder, listTips);
    for (const QString& line : linesOf(listed)) {
      if (!compared.contains(line)) compared << line;
    }
  }
  const QStringList notTips = notTipsOf(compared);

  QStringList onlyHereArguments{QStringLiteral("rev-list"), QStringLiteral("--branches"), QStringLiteral("--tags")};
  onlyHereArguments += notTips;
  const QString onlyHereText = co_await text(folder, onlyHereArguments, true);
  const QStringList onlyHereLines = linesOf(onlyHereText);
  const QSet<QString> onlyHere(onlyHereLines.cbegin(), onlyHereLines.cend());

  LocalWork work;
  const QStringList stashArguments{QStringLiteral("stash"), QStringLiteral("list"), QStringLiteral("--format=%gs")};
  const QString stashText = co_await text(folder, stashArguments, true);
  work.stashes = linesOf(stashText);

  const QStringList listArguments{QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain")};
  const QString listing = co_await text(folder, listArguments);
  for (const WorktreeBlock& block : worktreeBlocks(listing)) {
    if (block.skipped || block.path.isEmpty()) continue;
    const QStringList statusArguments{QStringLiteral("status"), QStringLiteral("--porcelain=v2"), QStringLiteral("-z"),
                                      QStringLiteral("--untracked-files=all")};
    GitRunOptions optional;
    optional.optional = true;
    QByteArray status;
    try {
      status = co_await run(block.path, statusArguments, optional);
    } catch (const GitFailure&) {
      // A folder that went away since the listing has nothing to count.
    }
    const int changes = countChanges(status);
    int detached = 0;
    if (!block.branch && block.head) {
      QStringList countArguments{QStringLiteral("rev-list"), QStringLiteral("--count"), *block.head,
                                 QStringLiteral("--not"), QStringLiteral("--branches")};
      countArguments += compared;
      const QString counted = co_await text(folder, countArguments, true);
      detached = static_cast<int>(numberOf(counted));
    }
    if (changes > 0 || detached > 0) work.worktrees << LocalWorkWorktree{block.branch, changes, detached, block.path};
  }

  const QStringList copiesArguments{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname)"),
                                    QStringLiteral("refs/vexa/backups/")};
  const QString copies = co_await text(folder, copiesArguments);
  work.recoveryCopies = static_cast<int>(linesOf(copies).size());

  const QStringList refsArguments{QStringLiteral("for-each-ref"), QStringLiteral("--format=%(refname)")};
  const QString refs = co_await text(folder, refsArguments);
  static const QStringList kKnown{QStringLiteral("heads"), QStringLiteral("tags"), QStringLiteral("remotes"),
                                  QStringLiteral("vexa")};
  QStringList namespaces;
  QHash<QString, int> refCounts;
  for (const QString& ref : linesOf(refs)) {
    const QStringList parts = ref.split(QLatin1Char('/'));
    if (parts.size() < 3 || kKnown.contains(parts[1])) continue;
    const QString name = QStringLiteral("refs/") + parts[1];
    if (!refCounts.contains(name)) namespaces << name;
    ++refCounts[name];
  }
  for (const QString& name : namespaces) {
    QStringList usageArguments{QStringLiteral("rev-list"), QStringLiteral("--objects"), QStringLiteral("--disk-usage"),
                               QStringLiteral("--missing=allow-any"), QStringLiteral("--glob=") + name +
                                                                          QStringLiteral("/*")};
    usageArguments += notTips;
    const QString usage = co_await text(folder, usageArguments, true);
    const qint64 bytes = numberOf(usage);
    if (bytes > 0) work.otherRefs << LocalWorkNamespace{bytes, name, refCounts.value(name)};
  }

  work.branches = co_await refsOnlyHere(repository, QStringLiteral("refs/heads/"), onlyHere, notTips);
  work.tags = co_await refsOnlyHere(repository, QStringLiteral("refs/tags/"), onlyHere, notTips);
  co_return work;
}

QCoro::Task<QList<LocalWorkRef>> GitService::refsOnlyHere(GitRepository repository, QString prefix,
                                                          QSet<QString> onlyHere, QStringList notTips) {
  const QStringList arguments{QStringLiteral("for-each-ref"),
                              QStringLiteral("--format=%(refname:short)%00%(objectname)%00%(*objectname)"), prefix};
  const QString listing = co_await text(repository.path, arguments);
  QList<LocalWorkRef> rows;
  for (const QString& line : linesOf(listing)) {
    if (rows.size() >= kMostRefRows) break;
    const QStringList fields = line.split(QChar(u'\0'));
    if (fields.size() != 3) continue;
    // An annotated tag counts by the commit it points to.
    const QString commit = fields[2].isEmpty() ? fields[1] : fields[2];
    if (!onlyHere.contains(commit)) continue;
    QStringList countArguments{QStringLiteral("rev-list"), QStringLiteral("--count"), commit};
    countArguments += notTips;
    const QString counted = co_await text(repository.path, countArguments, true);
    rows << LocalWorkRef{static_cast<int>(numberOf(counted)), fields[0]};
  }
  co_return rows;
}

QCoro::Task<UpstreamMarks> GitService::upstreamMarks(GitRepository repository, GitSnapshot snapshot) {
  std::optional<GitBranch> current;
  for (const GitBranch& branch : snapshot.branches) {
    if (branch.current && !branch.remote) {
      current = branch;
      break;
    }
  }
  if (!snapshot.head || snapshot.branch.startsWith(kDetachedHead) || !current || !current->upstream ||
      current->upstreamGone) {
    co_return UpstreamMarks();
  }
  const QString upstreamRef = *current->upstream;
  QString shortName = upstreamRef;
  if (const auto at = shortName.indexOf(QLatin1String("refs/remotes/")); at >= 0) shortName.remove(at, 13);
  if (current->ahead == 0 && current->behind == 0) co_return UpstreamMarks(shortName);

  const QStringList arguments{QStringLiteral("rev-list"), QStringLiteral("--left-right"),
                              QStringLiteral("--max-count=4000"), *snapshot.head + QStringLiteral("...") + upstreamRef,
                              QStringLiteral("--")};
  const QString listed = co_await text(repository.path, arguments, true);
  static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
  QSet<QString> unpushed;
  QSet<QString> unpulled;
  for (const QString& line : listed.split(lineBreaks)) {
    if (line.size() < 2) continue;
    QSet<QString>& side = line[0] == u'<' ? unpushed : unpulled;
    if (side.size() < UpstreamMarks::kMostPerSide) side.insert(line.mid(1));
  }
  co_return UpstreamMarks(shortName, unpushed, unpulled);
}

}  // namespace vexa
