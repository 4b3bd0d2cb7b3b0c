#include "vexa/app/restoration/window_archive_io.h"

#include <QCoroTask>
#include <QFileInfo>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/base/worker.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {

namespace {

struct PreparedWrite {
  QString text;  // empty when the write is skipped
  QString digest;
  bool unchanged = false;
};

}  // namespace

WindowArchiveIo::WindowArchiveIo(std::shared_ptr<StoreKey> key) : key_(std::move(key)) {}

WindowArchiveIo::~WindowArchiveIo() = default;

QCoro::Task<std::optional<ArchiveRead>> WindowArchiveIo::read(QString path) {
  auto check = [path] { return archive_io::checkReadable(path); };
  const bool exists = co_await onWorker(std::move(check));
  if (!exists) co_return std::nullopt;
  SecureFile file(path, QString::fromLatin1(kArchivePurpose), false, key_);
  const std::optional<QString> text = co_await file.read();
  if (!text) co_return std::nullopt;
  auto decode = [text = *text] { return archive_io::decode(text); };
  archive_io::Decoded decoded = co_await onWorker(std::move(decode));
  auto stampOf = [path] { return regularFileStamp(path); };
  const std::optional<FileStamp> stamp = co_await onWorker(std::move(stampOf));
  ArchiveRead read;
  read.data = std::move(decoded.data);
  read.digest = std::move(decoded.digest);
  read.stamp = stamp.value_or(FileStamp{});
  co_return read;
}

QCoro::Task<ArchiveWrite> WindowArchiveIo::write(QString path, Json data,
                                                 std::optional<QString> lastDigest,
                                                 std::optional<FileStamp> lastStamp) {
  auto prepare = [path, data = std::move(data), lastDigest, lastStamp] {
    archive_io::Encoded encoded = archive_io::encode(data);
    PreparedWrite prepared;
    prepared.digest = encoded.digest;
    prepared.unchanged = archive_io::unchanged(path, encoded.digest, lastDigest, lastStamp);
    if (!prepared.unchanged) prepared.text = QString::fromUtf8(encoded.bytes);
    return prepared;
  };
  PreparedWrite prepared = co_await onWorker(std::move(prepare));
  ArchiveWrite result;
  result.digest = prepared.digest;
  if (prepared.unchanged) {
    result.stamp = *lastStamp;
    co_return result;
  }
  SecureFile file(path, QString::fromLatin1(kArchivePurpose), false, key_);
  co_await file.write(std::move(prepared.text));
  auto stampOf = [path] { return regularFileStamp(path); };
  const std::optional<FileStamp> stamp = co_await onWorker(std::move(stampOf));
  result.stamp = stamp.value_or(FileStamp{});
  result.written = true;
  co_return result;
}

}  // namespace vexa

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
