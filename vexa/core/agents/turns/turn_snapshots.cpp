#include "vexa/core/agents/turns/turn_snapshots.h"

#include <sys/stat.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <algorithm>

#include "vexa/core/git/git_failure.h"
#include "vexa/core/git/git_service.h"
#include "vexa/core/git/vx_ignore.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

namespace {

QString decode(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  return utf8(bytes);
}

QStringList nulFields(const QByteArray& bytes) { return decode(bytes).split(QChar(0)); }

}  // namespace

std::optional<FileState> TurnSnapshots::stat(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  const auto micros = std::chrono::seconds(info.st_mtim.tv_sec) +
                      std::chrono::duration_cast<Micros>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
  return FileState{WallTime(micros), static_cast<qint64>(info.st_size)};
}

QCoro::Task<TurnSnapshot> TurnSnapshots::take(QString folder, bool limitTracked, qint64 maxFile, ReadStates* read) {
  const WallTime at = clock_.now();
  const PathStyle& paths = PathStyle::system();
  QStringList topArguments{QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")};
  const QString root = paths.native(co_await git_.text(folder, std::move(topArguments)));
  QStringList headArguments{QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                            QStringLiteral("HEAD")};
  const QString headText = (co_await git_.text(root, std::move(headArguments), true)).trimmed();
  std::optional<QString> head;
  if (!headText.isEmpty()) head = headText;
  QStringList indexArguments{QStringLiteral("rev-parse"), QStringLiteral("--git-path"), QStringLiteral("index")};
  QString realIndex = paths.native(co_await git_.text(root, std::move(indexArguments)));
  if (!paths.isAbsolute(realIndex)) realIndex = paths.join(root, realIndex);

  // The staging happens in a copy of the index, so the user's index is never written.
  QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vexa-turn-XXXXXX"));
  if (!temporary.isValid()) throw GitFailure(QStringLiteral("No temporary folder for a snapshot: ") + temporary.errorString());
  const QString index = temporary.path() + QStringLiteral("/index");
  if (QFile::exists(realIndex) && !QFile::copy(realIndex, index)) {
    throw GitFailure(QStringLiteral("The index could not be copied for a snapshot."));
  }
  GitRunOptions withIndex;
  withIndex.environment.insert(QStringLiteral("GIT_INDEX_FILE"), index);

  QStringList statusArguments{QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z"),
                              QStringLiteral("--untracked-files=all"), QStringLiteral("--no-renames"),
                              QStringLiteral("--ignore-submodules=dirty")};
  const QByteArray status = co_await git_.run(root, std::move(statusArguments), withIndex);
  QStringList skipped;
  QByteArray stage;
  qint64 total = 0;
  for (const QString& entry : nulFields(status)) {
    if (entry.size() < 4) continue;
    const QChar letter = entry.at(1);
    if (letter == QLatin1Char(' ')) continue;
    const QString path = entry.mid(3);
    // Every captured file counts against the limits, whatever git says of it.
    const auto state = stat(root + QLatin1Char('/') + path);
    qint64 size = 0;
    if (state) size = state->size;
    const bool untracked = letter == QLatin1Char('?');
    if (((untracked || limitTracked) && size > maxFile) || total + size > kMaxTotal) {
      skipped << path;
      continue;
    }
    total += size;
    if (read) read->insert(path, state);
    stage += path.toUtf8();
    stage += '\0';
  }
  if (!stage.isEmpty()) {
    GitRunOptions update = withIndex;
    update.input = stage;
    QStringList updateArguments{QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--remove"),
                                QStringLiteral("-z"), QStringLiteral("--stdin")};
    co_await git_.run(root, std::move(updateArguments), update);
  }
  QStringList writeArguments{QStringLiteral("write-tree")};
  const QString tree = decode(co_await git_.run(root, std::move(writeArguments), withIndex)).trimmed();
  TurnSnapshot snapshot;
  snapshot.root = root;
  snapshot.tree = tree;
  snapshot.head = head;
  snapshot.at = at;
  snapshot.skipped = skipped;
  co_return snapshot;
}

QStringList TurnSnapshots::split(const QString& patch) {
  QStringList pieces;
  QString piece;
  qsizetype start = 0;
  const qsizetype size = patch.size();
  while (start < size) {
    qsizetype end = start;
    while (end < size && patch.at(end) != QLatin1Char('\n') && patch.at(end) != QLatin1Char('\r')) ++end;
    const QString line = patch.mid(start, end - start);
    if (end < size && patch.at(end) == QLatin1Char('\r') && end + 1 < size && patch.at(end + 1) == QLatin1Char('\n')) {
      ++end;
    }
    start = end + 1;
    if (line.startsWith(QStringLiteral("diff --git ")) && !piece.isEmpty()) {
      pieces << piece;
      piece.clear();
    }
    piece += line;
    piece += QLatin1Char('\n');
  }
  if (!piece.isEmpty()) pieces << piece;
  return pieces;
}

QCoro::Task<TurnSnapshots::Committed> TurnSnapshots::broughtIn(QString root, TurnSnapshot from, TurnSnapshot to) {
  Committed out;
  if (!from.head || !to.head || *from.head == *to.head) co_return out;
  QByteArray listed;
  try {
    QStringList arguments{QStringLiteral("rev-list"), QStringLiteral("--max-count=2000"),
                          QStringLiteral("--format=%H %P %ct"), QStringLiteral("--no-commit-header"), *to.head,
                          QLatin1Char('^') + *from.head};
    listed = co_await git_.run(root, std::move(arguments));
  } catch (const GitFailure&) {
    co_return out;
  }
  // A commit is the turn's own by when it was committed: a cherry-pick or rebase keeps its old
  // author date.
  const long long startSecond =
      std::chrono::duration_cast<std::chrono::milliseconds>(from.at.time_since_epoch()).count() / 1000;
  for (const QString& raw : decode(listed).split(QLatin1Char('\n'))) {
    const QStringList parts = raw.trimmed().split(QLatin1Char(' '));
    if (parts.size() < 2) continue;
    bool ok = false;
    long long time = parts.last().toLongLong(&ok);
    if (!ok) time = 0;
    const bool merge = parts.size() > 3;
    const bool own = time >= startSecond;
    if (merge && !own) continue;
    QStringList arguments{QStringLiteral("diff-tree"), QStringLiteral("--no-commit-id"), QStringLiteral("-r"),
                          QStringLiteral("-z"), QStringLiteral("--name-only")};
    if (merge) arguments << QStringLiteral("--cc");
    arguments << parts.first();
    GitRunOptions options;
    options.optional = true;
    const QByteArray names = co_await git_.run(root, std::move(arguments), options);
    for (const QString& name : nulFields(names)) {
      if (name.isEmpty()) continue;
      (own ? out.own : out.files).insert(name);
    }
  }
  co_return out;
}

QCoro::Task<ChatTurnChanges> TurnSnapshots::diff(TurnSnapshot from, TurnSnapshot to, QSet<QString> edited) {
  const QString root = to.root;
  QStringList skipped = from.skipped;
  for (const QString& path : to.skipped) {
    if (!skipped.contains(path)) skipped << path;
  }
  ChatTurnChanges changes;
  changes.skipped = skipped;
  if (from.tree == to.tree) co_return changes;

  struct Entry {
    std::optional<QString> old;
    QString path;
    QString status;
  };
  QStringList nameArguments{QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-z"), QStringLiteral("-M"),
                            QStringLiteral("--name-status"), from.tree, to.tree};
  const QStringList fields = nulFields(co_await git_.run(root, std::move(nameArguments)));
  QList<Entry> entries;
  for (qsizetype i = 0; i < fields.size(); ++i) {
    const QString& field = fields[i];
    if (field.isEmpty()) continue;
    if (field.startsWith(QLatin1Char('R')) || field.startsWith(QLatin1Char('C'))) {
      if (i + 2 >= fields.size()) break;
      Entry entry;
      entry.old = fields[i + 1];
      entry.path = fields[i + 2];
      entry.status = QStringLiteral("R");
      entries << entry;
      i += 2;
    } else {
      if (i + 1 >= fields.size()) break;
      Entry entry;
      entry.path = fields[i + 1];
      entry.status = field.left(1);
      entries << entry;
      i += 1;
    }
  }
  const Committed committed = co_await broughtIn(root, from, to);
  const VxIgnore ignore = co_await VxIgnore::read(root);
  QList<Entry> kept;
  QStringList broughtInPaths;
  int hidden = 0;
  for (const Entry& entry : entries) {
    QStringList own{entry.path};
    if (entry.old) own << *entry.old;
    const auto any = [&](auto test) { return std::any_of(own.begin(), own.end(), test); };
    if (any([&](const QString& p) { return skipped.contains(p); })) continue;
    if (any([&](const QString& p) { return committed.files.contains(p); }) &&
        !any([&](const QString& p) { return edited.contains(p); }) &&
        !any([&](const QString& p) { return committed.own.contains(p); })) {
      broughtInPaths << entry.path;
      continue;
    }
    if (!ignore.isEmpty() && any([&](const QString& p) { return ignore.matches(p); })) {
      ++hidden;
      continue;
    }
    kept << entry;
  }
  changes.broughtIn = broughtInPaths;
  changes.hidden = hidden;
  if (kept.isEmpty()) {
    changes.root = root;
    co_return changes;
  }
  QStringList patchArguments{QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-M"),
                             QStringLiteral("--no-color"), QStringLiteral("--no-ext-diff"), QStringLiteral("--src-prefix=a/"),
                             QStringLiteral("--dst-prefix=b/"), from.tree, to.tree, QStringLiteral("--")};
  for (const Entry& entry : kept) {
    patchArguments << entry.path;
    if (entry.old && *entry.old != entry.path) patchArguments << *entry.old;
  }
  GitRunOptions patchOptions;
  patchOptions.limit = 67'108'864;
  const QStringList pieces = split(decode(co_await git_.run(root, std::move(patchArguments), patchOptions)));
  qsizetype budget = kTurnDiff;
  for (qsizetype k = 0; k < kept.size(); ++k) {
    const Entry& entry = kept[k];
    QString piece;
    if (k < pieces.size()) piece = pieces[k];
    const bool binary = piece.contains(QStringLiteral("\nBinary files "));
    QString hunks;
    if (piece.startsWith(QStringLiteral("@@"))) {
      hunks = piece;
    } else {
      const qsizetype at = piece.indexOf(QStringLiteral("\n@@"));
      if (at >= 0) hunks = piece.mid(at + 1);
    }
    while (!hunks.isEmpty() && hunks.back().isSpace()) hunks.chop(1);
    int added = 0;
    int removed = 0;
    for (const QStringView line : QStringView(hunks).split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1Char('+'))) ++added;
      if (line.startsWith(QLatin1Char('-'))) ++removed;
    }
    if (hunks.size() > kFileDiff || hunks.size() > budget) {
      hunks = hunks.left(std::min({hunks.size(), kFileDiff, budget})) + QStringLiteral("\n\u2026");
    }
    budget = std::clamp<qsizetype>(budget - hunks.size(), 0, kTurnDiff);
    ChatTurnFile file;
    file.path = entry.path;
    file.oldPath = entry.old;
    file.status = entry.status;
    file.added = added;
    file.removed = removed;
    if (!binary) file.diff = hunks;
    file.binary = binary;
    changes.files << file;
  }
  changes.root = root;
  co_return changes;
}

}  // namespace vexa
