#pragma once

#include <QString>

namespace vexa {

// An exclusive, non-blocking lock on a whole file, held by the open file description (so other
// processes and other descriptors of this one see it; closing the file releases it).
class WriterLockFile {
 public:
  // Opens the file for appending, creating it when absent; fails with FileSystemError.
  explicit WriterLockFile(const QString& path);
  ~WriterLockFile();
  WriterLockFile(const WriterLockFile&) = delete;
  WriterLockFile& operator=(const WriterLockFile&) = delete;

  // Takes the lock without waiting; fails with FileSystemError carrying the system's error code.
  void tryLock();
  // Errors are ignored: closing releases the lock anyway.
  void release();
  // The system's codes for "another holder has it".
  static bool busy(int osError);

 private:
  QString path_;
  int fd_ = -1;
};

}  // namespace vexa
