#include "vexa/core/git/git_parsers.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringView>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

const QString kNoCommits = QStringLiteral("No commits yet");

// The text after the nth space, and the fields before it; absent when there are fewer spaces.
std::optional<QString> afterSpaces(const QString& entry, int count, QList<QStringView>& fields) {
  fields.clear();
  qsizetype start = 0;
  for (int i = 0; i < count; ++i) {
    const qsizetype space = entry.indexOf(u' ', start);
    if (space < 0) return std::nullopt;
    fields << QStringView(entry).mid(start, space - start);
    start = space + 1;
  }
  return entry.mid(start);
}

QString fieldText(const QList<QStringView>& fields, int index) {
  return index < fields.size() ? fields[index].toString() : QString();
}

// Splits at NUL without building a list of views first: status output of many thousand paths stays
// one pass.
template <typename F>
void forEachEntry(const QString& text, F&& visit) {
  qsizetype start = 0;
  while (start <= text.size()) {
    qsizetype end = text.indexOf(QChar(u'\0'), start);
    if (end < 0) end = text.size();
    if (!visit(text.mid(start, end - start), end)) return;
    start = end + 1;
  }
}

// Whether an entry (counted from 0) held bytes that are not UTF-8.
bool marked(const QSet<qsizetype>& unrepresentable, qsizetype index) {
  return !unrepresentable.isEmpty() && unrepresentable.contains(index);
}

}  // namespace

QString decodeEntries(const QByteArray& bytes, QSet<qsizetype>& unrepresentable) {
  QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = strict.decode(bytes);
  if (!strict.hasError()) return text;
  // Only now, for output that holds such a name: find the entries. A NUL byte is UTF-8 of its own, so
  // the replaced text keeps the entries where the bytes had them.
  qsizetype index = 0;
  qsizetype start = 0;
  while (start <= bytes.size()) {
    qsizetype end = bytes.indexOf('\0', start);
    if (end < 0) end = bytes.size();
    if (!QByteArrayView(bytes.constData() + start, end - start).isValidUtf8()) unrepresentable.insert(index);
    ++index;
    start = end + 1;
  }
  return QString::fromUtf8(bytes);
}

QString decodeStrictUtf8(const QByteArray& bytes, const QString& what) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw FormatError(what + QStringLiteral(" is not valid UTF-8."));
  return text;
}

GitStatus parseStatus(const QByteArray& output) {
  QSet<qsizetype> unrepresentable;
  const QString text = decodeEntries(output, unrepresentable);
  qsizetype index = -1;  // of the current entry
  GitStatus status;
  status.branch = kNoCommits;
  QList<QStringView> fields;
  QString renamePath;
  // The rename's entry, kept for the next turn: its fields are views into it, and each entry is
  // gone once its turn ends.
  QString renameEntry;
  QList<QStringView> renameFields;
  bool renameMarked = false;

  auto addTracked = [&](const QList<QStringView>& f, const QString& path,
                        const std::optional<QString>& source, bool unreadable) {
    const QString pair = fieldText(f, 1);
    if (pair.size() < 2) return;
    const QChar x = pair[0];
    const QChar y = pair[1];
    if (x != u'.') {
      GitChange change;
      change.path = path;
      change.oldPath = source;
      change.scope = ChangeScope::staged;
      change.status = QString(x);
      change.beforeRef = status.head.value_or(QStringLiteral("HEAD"));
      change.afterRef = QStringLiteral(":");
      change.beforeObject = fieldText(f, 6);
      change.afterObject = fieldText(f, 7);
      change.beforeAbsent = x == u'A' || !status.head;
      change.afterAbsent = x == u'D';
      change.unrepresentable = unreadable;
      status.changes << change;
    }
    if (y != u'.') {
      GitChange change;
      change.path = path;
      if (y == u'R') change.oldPath = source;
      change.scope = ChangeScope::unstaged;
      change.status = QString(y);
      change.beforeRef = QStringLiteral(":");
      change.beforeObject = fieldText(f, 7);
      change.beforeAbsent = y == u'A';
      change.afterAbsent = y == u'D';
      change.unrepresentable = unreadable;
      status.changes << change;
    }
  };

  bool awaitingSource = false;
  bool skipSource = false;
  forEachEntry(text, [&](const QString& entry, qsizetype) {
    ++index;
    const bool unreadable = marked(unrepresentable, index);
    if (awaitingSource) {
      awaitingSource = false;
      addTracked(renameFields, renamePath, entry, renameMarked || unreadable);
      return true;
    }
    if (skipSource) {
      skipSource = false;
      return true;
    }
    if (entry.isEmpty()) return true;
    if (entry.startsWith(u'#')) {
      if (entry.startsWith(QLatin1String("# branch.oid "))) {
        const QString oid = entry.mid(13);
        status.head = oid == QLatin1String("(initial)") ? std::nullopt : std::optional(oid);
      } else if (entry.startsWith(QLatin1String("# branch.head "))) {
        status.branch = entry.mid(14);
      }
      return true;
    }
    if (entry.startsWith(QLatin1String("? "))) {
      GitChange change;
      change.path = entry.mid(2);
      change.scope = ChangeScope::untracked;
      change.status = QStringLiteral("?");
      change.beforeAbsent = true;
      change.unrepresentable = unreadable;
      status.changes << change;
    } else if (entry.startsWith(QLatin1String("1 "))) {
      if (auto path = afterSpaces(entry, 8, fields)) addTracked(fields, *path, std::nullopt, unreadable);
    } else if (entry.startsWith(QLatin1String("2 "))) {
      // The source path follows as its own entry, even when this one cannot be read.
      renameEntry = entry;
      if (auto path = afterSpaces(renameEntry, 9, renameFields)) {
        renamePath = *path;
        renameMarked = unreadable;
        awaitingSource = true;
      } else {
        skipSource = true;
      }
    } else if (entry.startsWith(QLatin1String("u "))) {
      if (auto path = afterSpaces(entry, 10, fields)) {
        GitChange change;
        change.path = *path;
        change.scope = ChangeScope::conflict;
        change.status = fieldText(fields, 1);
        change.beforeRef = status.head.value_or(QStringLiteral("HEAD"));
        // The before side is HEAD, which is stage 2 ("ours") while a merge or pick stops; the
        // after side is the working file.
        change.beforeAbsent = !status.head || fieldText(fields, 4) == QLatin1String("000000");
        change.afterAbsent = fieldText(fields, 6) == QLatin1String("000000");
        change.unrepresentable = unreadable;
        status.changes << change;
      }
    }
    return true;
  });
  if (awaitingSource) addTracked(renameFields, renamePath, QString(), renameMarked);

  if (status.branch == QLatin1String("(detached)")) {
    status.branch = QStringLiteral("Detached HEAD · ") + (status.head ? status.head->left(8) : QString());
  }
  return status;
}

QList<FetchMapping> parseFetchMappings(const QByteArray& config) {
  QSet<qsizetype> unrepresentable;
  const QString text = decodeEntries(config, unrepresentable);
  QList<FetchMapping> mappings;
  qsizetype index = -1;
  forEachEntry(text, [&](const QString& entry, qsizetype) {
    // A refspec that is not UTF-8 matches no ref name as read here.
    if (marked(unrepresentable, ++index)) return true;
    const qsizetype newline = entry.indexOf(u'\n');
    if (newline < 0) return true;
    const QString key = entry.left(newline);
    const QString value = entry.mid(newline + 1);
    if (!key.startsWith(QLatin1String("remote.")) || !key.endsWith(QLatin1String(".fetch"))) return true;
    if (key.size() < 13) return true;  // "remote." and ".fetch" overlap
    if (value.startsWith(u'^')) return true;
    const qsizetype colon = value.indexOf(u':');
    if (colon < 0) return true;
    const QString destination = value.mid(colon + 1);
    if (destination.isEmpty()) return true;
    QStringList pieces = destination.split(u'*');
    for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
    mappings << FetchMapping{
        QRegularExpression(QStringLiteral("^") + pieces.join(QStringLiteral(".*")) + QStringLiteral("\\z")),
        key.mid(7, key.size() - 13)};
    return true;
  });
  return mappings;
}

BranchReferences parseBranchReferences(const QByteArray& refsOutput, const QByteArray& config) {
  const QList<FetchMapping> mappings = parseFetchMappings(config);
  QSet<qsizetype> unrepresentable;
  const QString text = decodeEntries(refsOutput, unrepresentable);
  BranchReferences result;
  QList<QString> group;
  group.reserve(7);
  qsizetype groupStart = 0;  // the entry index of the group's first field
  static const QRegularExpression ahead(QStringLiteral("ahead (\\d+)"));
  static const QRegularExpression behind(QStringLiteral("behind (\\d+)"));

  auto takeGroup = [&] {
    QString name = group[0];
    qsizetype lead = 0;
    while (lead < name.size() && name[lead].isSpace()) ++lead;
    name = name.mid(lead);
    const QString& headMark = group[1];
    const QString& object = group[2];
    const QString& peeled = group[3];
    const QString& symref = group[4];
    const QString& upstream = group[5];
    const QString& track = group[6];
    if (!symref.isEmpty()) {
      if (name.startsWith(QLatin1String("refs/remotes/")) && name.endsWith(QLatin1String("/HEAD"))) {
        result.remoteHeads << std::pair(name, symref);
      }
      return;
    }
    if (!name.startsWith(QLatin1String("refs/"))) return;
    const QString oid = peeled.isEmpty() ? object : peeled;
    const bool nameMarked = marked(unrepresentable, groupStart);
    result.refs << GitReference{name, oid, nameMarked};
    const bool local = name.startsWith(QLatin1String("refs/heads/"));
    const bool remote = name.startsWith(QLatin1String("refs/remotes/"));
    if (!local && !remote) return;
    GitBranch branch;
    branch.name = name.mid(local ? 11 : 13);
    branch.current = headMark == QLatin1String("*");
    branch.remote = remote;
    branch.oid = oid;
    branch.refName = name;
    if (remote) {
      QSet<QString> remotes;
      for (const FetchMapping& mapping : mappings) {
        if (mapping.pattern.match(name).hasMatch()) remotes.insert(mapping.remote);
      }
      if (remotes.size() == 1) branch.remoteName = *remotes.begin();
    }
    if (!upstream.isEmpty()) branch.upstream = upstream;
    if (auto m = ahead.match(track); m.hasMatch()) branch.ahead = m.captured(1).toInt();
    if (auto m = behind.match(track); m.hasMatch()) branch.behind = m.captured(1).toInt();
    branch.upstreamGone = track == QLatin1String("[gone]");
    branch.unrepresentable = nameMarked || marked(unrepresentable, groupStart + 5);
    result.branches << branch;
  };

  qsizetype start = 0;
  while (true) {
    const qsizetype end = text.indexOf(QChar(u'\0'), start);
    if (end < 0) break;  // a field without its NUL is not a whole group
    group << text.mid(start, end - start);
    start = end + 1;
    if (group.size() == 7) {
      takeGroup();
      group.clear();
      groupStart += 7;
    }
  }
  return result;
}

QList<GitWorktree> parseWorktrees(const QByteArray& output) {
  QSet<qsizetype> unrepresentable;
  const QString text = decodeEntries(output, unrepresentable);
  QList<GitWorktree> worktrees;
  GitWorktree current;
  current.branch = kDetachedHead;
  bool seenPath = false;
  qsizetype index = -1;
  forEachEntry(text, [&](const QString& entry, qsizetype end) {
    if (marked(unrepresentable, ++index)) current.unrepresentable = true;
    if (entry.isEmpty()) {
      // The text's own end is not a record end: only an empty entry between NULs is.
      if (end >= text.size()) return true;
      if (seenPath) {
        current.main = worktrees.isEmpty();
        worktrees << current;
      }
      current = GitWorktree();
      current.branch = kDetachedHead;
      seenPath = false;
      return true;
    }
    if (entry.startsWith(QLatin1String("worktree "))) {
      current.path = entry.mid(9);
      seenPath = true;
    } else if (entry.startsWith(QLatin1String("branch "))) {
      const QString ref = entry.mid(7);
      current.ref = ref;
      current.branch = ref.startsWith(QLatin1String("refs/heads/")) ? ref.mid(11) : ref;
    } else if (entry.startsWith(QLatin1String("HEAD "))) {
      current.head = entry.mid(5);
    } else if (entry.startsWith(QLatin1String("locked"))) {
      current.locked = true;
    } else if (entry.startsWith(QLatin1String("prunable"))) {
      current.prunable = true;
    }
    return true;
  });
  return worktrees;
}

}  // namespace vexa
