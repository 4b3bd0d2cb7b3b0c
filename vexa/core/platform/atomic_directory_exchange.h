#pragma once

#include <QString>

namespace vexa {

// Moves and swaps folders in one step, so no reader ever sees a half-installed folder.
class AtomicDirectoryExchange {
 public:
  // Moves the folder to a destination that must not exist yet; nothing is ever replaced.
  // Fails with FileSystemError "Destination exists or the filesystem refused the move." and
  // FormatError "Invalid path." for a path with a NUL character or over 32,767 UTF-16 units.
  static void moveNew(const QString& source, const QString& destination);

  // Swaps two existing entries (folders or files) in one step: each then lives at the other's path.
  // Fails with FileSystemError "The filesystem refused to exchange the folders." and the same
  // FormatError as moveNew.
  static void exchange(const QString& first, const QString& second);
};

}  // namespace vexa
