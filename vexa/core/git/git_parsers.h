#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "vexa/core/git/git_records.h"

namespace vexa {

// What one `status --porcelain=v2 --branch -z` read says.
struct GitStatus {
  QString branch;  // the branch label: a name, "No commits yet" or "Detached HEAD · <8 digits>"
  QList<GitChange> changes;
  std::optional<QString> head;  // absent before the first commit
  bool operator==(const GitStatus&) const = default;
};

// Where one remote's fetch refspec puts its refs.
struct FetchMapping {
  QRegularExpression pattern;  // over full ref names
  QString remote;
  bool operator==(const FetchMapping&) const = default;
};

// The branches, plain refs and remote HEADs of one for-each-ref listing.
struct BranchReferences {
  QList<GitBranch> branches;
  QList<GitReference> refs;
  QList<std::pair<QString, QString>> remoteHeads;  // "refs/remotes/<r>/HEAD" to its target
  bool operator==(const BranchReferences&) const = default;
};

// The format of the for-each-ref listing that parseBranchReferences reads: seven NUL-ended fields.
inline const QString kBranchReferencesFormat = QStringLiteral(
    "--format=%(refname)%00%(HEAD)%00%(objectname)%00%(*objectname)%00%(symref)%00%(upstream)%00"
    "%(upstream:track)%00");

// Decodes git output that must be valid UTF-8; malformed bytes fail with FormatError.
QString decodeStrictUtf8(const QByteArray& bytes, const QString& what);
// Decodes NUL-separated git output. An entry whose bytes are not UTF-8 reads with U+FFFD in place of
// the malformed bytes, and its index (entries counted from 0) goes into `unrepresentable`.
QString decodeEntries(const QByteArray& bytes, QSet<qsizetype>& unrepresentable);

// The parsers below read names that are not UTF-8 as decodeEntries does and mark their records
// `unrepresentable`; the rest of the output is read as usual.
// `status --porcelain=v2 --branch -z` output.
GitStatus parseStatus(const QByteArray& output);
// `config --null --get-regexp ^remote\..*\.fetch$` output; an entry that is not UTF-8 is skipped.
QList<FetchMapping> parseFetchMappings(const QByteArray& config);
// The for-each-ref listing (kBranchReferencesFormat) and the fetch configuration.
BranchReferences parseBranchReferences(const QByteArray& refs, const QByteArray& config);
// `worktree list --porcelain -z` output.
QList<GitWorktree> parseWorktrees(const QByteArray& output);

}  // namespace vexa
