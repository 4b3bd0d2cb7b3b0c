#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;
class StoreKey;

// Every record begins with this; Base64 of nonce (12), tag (16) and ciphertext follows.
inline constexpr char kSecureFilePrefix[] = "vexa-secure:v1:";

// A file's size and its change and modification times in microseconds since the epoch.
struct FileStamp {
  qint64 bytes = 0;
  qint64 changed = 0;
  qint64 modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// What a skipUnchanged store last knew its file to hold: the SHA-256 (lowercase hex) of the
// plaintext's UTF-8 bytes and the file's stamp at that moment.
struct SavedState {
  QString digest;
  FileStamp stamp;
  bool operator==(const SavedState&) const = default;
};

// One file of the application's own, kept encrypted and authenticated (AES-256-GCM with the store
// key, the purpose as associated data), replaced atomically after the new record was read back.
// Operations of one instance run one after another in call order; a failed one fails only its own
// task. JSON, and texts from 10,923 UTF-16 code units (reads: files from 32,768 bytes), are
// handled on a short-lived worker. A store keeps exactly one instance per file.
class SecureFile {
 public:
  // Touches no file. With skipUnchanged a write of what the file already holds, while the file's
  // stamp is as it was, writes nothing. Without a key the process's store key is used.
  SecureFile(QString file, QString purpose, bool skipUnchanged = false,
             std::shared_ptr<StoreKey> key = {});
  ~SecureFile();
  SecureFile(const SecureFile&) = delete;
  SecureFile& operator=(const SecureFile&) = delete;

  const QString& file() const;
  const QString& purpose() const;
  bool skipUnchanged() const;
  std::optional<SavedState> saved() const;

  QCoro::Task<void> write(QString text);
  // The value is copied at the call; later changes by the caller are not written.
  QCoro::Task<void> writeJson(Json value);
  // Absent when the file does not exist.
  QCoro::Task<std::optional<QString>> read();
  QCoro::Task<std::optional<Json>> readJson();
  // Deletes the file (named so because `delete` is a C++ keyword); a missing file is no error.
  QCoro::Task<void> remove();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vexa
