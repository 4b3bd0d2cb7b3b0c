#pragma once

#include <QByteArray>
#include <QString>

namespace vexa {

// "<path>.<random>.tmp": unique per write, so processes sharing a store never write one temporary
// file; the ".tmp" ending is what clean-up rules look for.
QString uniqueTempPath(const QString& path);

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
