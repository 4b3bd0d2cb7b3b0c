#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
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

// `status --porcelain=v2 --branch -z` output; malformed UTF-8 fails with FormatError.
GitStatus parseStatus(const QByteArray& output);
// `config --null --get-regexp ^remote\..*\.fetch$` output; malformed UTF-8 fails with FormatError.
QList<FetchMapping> parseFetchMappings(const QByteArray& config);
// The for-each-ref listing (kBranchReferencesFormat) and the fetch configuration.
BranchReferences parseBranchReferences(const QByteArray& refs, const QByteArray& config);
// `worktree list --porcelain -z` output; malformed UTF-8 fails with FormatError.
QList<GitWorktree> parseWorktrees(const QByteArray& output);

}  // namespace vexa
