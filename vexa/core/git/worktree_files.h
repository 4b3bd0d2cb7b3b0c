#pragma once

#include <QString>

namespace vexa {

// Opens a path given relative to a folder (a worktree) without following a link in any of its
// components, the last one included, and without leaving the folder: a linked parent folder
// ("linkdir" → /etc) is refused like a linked file. Answers the descriptor (close-on-exec), or -1
// with errno set (ELOOP for a link, EXDEV for a path that leaves the folder).
int openBeneath(const QString& folder, const QString& relative, int flags);

namespace worktree_files_detail {
// The same, one component at a time with O_NOFOLLOW: where openat2 is not available.
int openBeneathByWalk(int folderFd, const QString& relative, int flags);
}  // namespace worktree_files_detail

}  // namespace vexa
