#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <memory>

#include "vexa/app/restoration/archive_file_stamp.h"
#include "vexa_chat/src/base/json.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class StoreKey;

// The purpose the archive's encryption is bound to.
inline constexpr char kArchivePurpose[] = "windows";

// Size of the encrypted file on disk above which the archive is not decrypted.
inline constexpr qint64 kArchiveReadLimit = 50'331'648;
// Size of the UTF-8 JSON text above which the archive is not written.
inline constexpr qint64 kArchiveWriteLimit = 33'554'432;

struct ArchiveRead {
  Json data;
  QString digest;  // SHA-256 of the JSON text's UTF-8 bytes, lowercase hexadecimal
  FileStamp stamp;
};

struct ArchiveWrite {
  QString digest;
  FileStamp stamp;
  bool written = false;
};

// The file work of the window archive. Encoding, hashing, encryption and the disk run off the
// calling thread, each call on its own copies; calls must not overlap (the archive queues them).
class WindowArchiveIo {
 public:
  // Without a key the process's store key is used.
  explicit WindowArchiveIo(std::shared_ptr<StoreKey> key = {});
  virtual ~WindowArchiveIo();
  // None when there is no file.
  virtual QCoro::Task<std::optional<ArchiveRead>> read(QString path);
  // Skips the write when the content is what was last read or written and the file's stamp is
  // unchanged since then.
  virtual QCoro::Task<ArchiveWrite> write(QString path, Json data,
                                          std::optional<QString> lastDigest,
                                          std::optional<FileStamp> lastStamp);

 private:
  std::shared_ptr<StoreKey> key_;
};

// The steps of the file work that need no key, each run on a worker.
namespace archive_io {

// False when nothing exists at the path; fails with "Saved windows exceed the read limit".
bool checkReadable(const QString& path);

struct Encoded {
  QByteArray bytes;  // UTF-8 JSON text
  QString digest;
};
// Fails with "Saved windows exceed 32 MiB. Copy drafts before closing."
Encoded encode(const Json& data);

struct Decoded {
  Json data;
  QString digest;
};
Decoded decode(const QString& text);

// The write can be skipped: same content and the file untouched since it was last seen.
bool unchanged(const QString& path, const QString& digest, const std::optional<QString>& lastDigest,
               const std::optional<FileStamp>& lastStamp);

}  // namespace archive_io

}  // namespace vexa
