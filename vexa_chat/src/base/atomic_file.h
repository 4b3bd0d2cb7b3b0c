#pragma once

#include <QByteArray>
#include <QString>

#include "vexa_chat/src/base/file_lock.h"

namespace vexa {

// "<path>.<random>.tmp": unique per write, so processes sharing a store never write one temporary
// file; the ".tmp" ending is what clean-up rules look for.
QString uniqueTempPath(const QString& path);

// A write's temporary sibling of a file, "<name>.<random>.tmp", created with the bytes flushed to
// disk and held with an OFD lock until it goes: a later writer removes the siblings nobody holds
// (leftovers of killed writers) and never one still being written. Removed when it goes unless
// it was renamed over its target.
class HeldTempFile {
 public:
  HeldTempFile(const QString& target, const QByteArray& bytes, int mode = 0600);
  ~HeldTempFile();
  HeldTempFile(const HeldTempFile&) = delete;
  HeldTempFile& operator=(const HeldTempFile&) = delete;

  const QString& path() const { return path_; }
  // Renames the file over its target; raises FileSystemError.
  void renameOver();

 private:
  QString target_;
  QString path_;
  FileLock lock_;
  bool renamed_ = false;
};

// Removes the siblings of `path` named "<name>.<random>.tmp" that no writer holds.
void removeLeftoverTempFiles(const QString& path);

// Writes the bytes to a unique temporary sibling, flushes it to disk, renames it over the target
// and flushes the folder. On any failure the temporary file is removed and the target is left as it
// was; raises FileSystemError. Missing parent folders are made with mode 0700.
void replaceFileAtomically(const QString& path, const QByteArray& bytes, int mode = 0600);

// Writes a whole file to a path as given (no rename), flushed to disk. Raises FileSystemError.
void writeFileSynced(const QString& path, const QByteArray& bytes, int mode = 0600);

// Makes a folder and its missing parents; raises FileSystemError.
void makeFolders(const QString& path, int mode = 0700);

// Flushes a folder's entries (after a rename into it). Errors are ignored: not every file system can.
void syncFolder(const QString& folder);

}  // namespace vexa
