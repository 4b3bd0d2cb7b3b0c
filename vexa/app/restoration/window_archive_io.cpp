#include "vexa/app/restoration/window_archive_io.h"

#include <QFileInfo>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa::archive_io {

bool checkReadable(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  if (info.size() > kArchiveReadLimit) {
    throw FormatError(QStringLiteral("Saved windows exceed the read limit"));
  }
  return true;
}

Encoded encode(const Json& data) {
  QByteArray bytes = dumpJson(data);
  if (bytes.size() > kArchiveWriteLimit) {
    throw StateError(QStringLiteral("Saved windows exceed 32 MiB. Copy drafts before closing."));
  }
  QString digest = sha256Hex(bytes);
  return Encoded{std::move(bytes), std::move(digest)};
}

Decoded decode(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return Decoded{parseJson(bytes), sha256Hex(bytes)};
}

bool unchanged(const QString& path, const QString& digest, const std::optional<QString>& lastDigest,
               const std::optional<FileStamp>& lastStamp) {
  if (!lastDigest || !lastStamp || digest != *lastDigest) return false;
  const auto stamp = regularFileStamp(path);
  return stamp && *stamp == *lastStamp;
}

}  // namespace vexa::archive_io
