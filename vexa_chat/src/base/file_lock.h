#pragma once

#include <QString>

namespace vexa {

// An open-file-description write lock (`F_OFD_SETLK`), taken without waiting and held until this
// object goes: the lock belongs to this open file, so another open of the same file in this
// process does not share it, and a killed holder's lock is gone with its process.
class FileLock {
 public:
  enum class Outcome { taken, held, unsupported };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating it 0600 when `create`) and locks the file; `held` when another holds it,
  // `unsupported` when the file cannot be opened or its file system cannot lock (errno kept).
  static FileLock tryLock(const QString& path, bool create);
  // Locks a descriptor this object then owns.
  static FileLock tryLockDescriptor(int fd);

  Outcome outcome() const { return outcome_; }
  bool taken() const { return outcome_ == Outcome::taken; }
  int fd() const { return fd_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  Outcome outcome_ = Outcome::unsupported;
  int error_ = 0;
};

}  // namespace vexa
