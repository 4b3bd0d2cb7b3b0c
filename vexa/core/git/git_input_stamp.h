#pragma once

#include <QByteArray>

#include "vexa/core/git/git_records.h"

namespace vexa {

// The stat of every file outside the working files that a snapshot's reads depend on: the
// worktree's index and HEAD, the repository's configuration, packed refs, ref folders and
// excludes, and the user's and system's git configuration and ignore files. Equal stamps with
// no folder event in between mean a read would give the same answer; a file that cannot be
// looked at is stamped as missing, so its appearance changes the stamp too.
QByteArray gitInputStamp(const GitRepository& repository);

}  // namespace vexa
