#include "vexa_chat/src/storage/secure_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <cstring>

#include "vexa_chat/src/base/atomic_file.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/base/worker.h"
#include "vexa_chat/src/storage/store_key.h"

namespace vexa {

struct SecureFile::State {
  QString file;
  QString purpose;
  bool skipUnchanged = false;
  std::shared_ptr<StoreKey> key;
  // Completes when the last queued operation has finished, whether it failed or not.
  OneShot<> tail;
  int pending = 0;
  std::optional<SavedState> saved;
};

namespace {

using State = SecureFile::State;

constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;
constexpr int kHeaderLength = kNonceLength + kTagLength;
// Below this (file bytes, or three times the UTF-16 length of a text) a worker costs more than
// the work.
constexpr qint64 kWorkerThreshold = 32768;

// What one write or read needs, copied from the instance so that a worker shares nothing.
struct Job {
  QString file;
  QString purpose;
  QByteArray key;
  bool skipUnchanged = false;
  std::optional<SavedState> saved;
};

struct ReadOutcome {
  std::optional<SavedState> saved;
  std::optional<QString> text;
};

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// The file's status, or absent when there is no file.
std::optional<struct ::stat> statFile(const QString& path) {
  struct ::stat status {};
  if (::stat(nativePath(path).constData(), &status) == 0) return status;
  if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
  throwFileSystemError(QStringLiteral("Cannot retrieve the status of the file"), path);
}

qint64 micros(const timespec& time) {
  return static_cast<qint64>(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
}

std::optional<FileStamp> regularStamp(const std::optional<struct ::stat>& status) {
  if (!status || !S_ISREG(status->st_mode)) return std::nullopt;
  return FileStamp{static_cast<qint64>(status->st_size), micros(status->st_ctim),
                   micros(status->st_mtim)};
}

// The whole file, or absent when there is no file.
std::optional<QByteArray> readWholeFile(const QString& path) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throwFileSystemError(QStringLiteral("Cannot open file"), path);
  }
  QByteArray bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileSystemError(QStringLiteral("Read failed"), path, error);
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  ::close(fd);
  return bytes;
}

// Strict UTF-8: absent on any invalid sequence. A leading byte-order mark stays a character, as
// it was written.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// One cipher context per thread, made at first use.
EVP_CIPHER_CTX* threadCipher() {
  struct Free {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
  };
  thread_local std::unique_ptr<EVP_CIPHER_CTX, Free> context(EVP_CIPHER_CTX_new());
  if (!context) throw StateError(QStringLiteral("The AES-GCM cipher is not available."));
  return context.get();
}

[[noreturn]] void cipherFailed() {
  throw StateError(QStringLiteral("The AES-GCM cipher failed."));
}

const unsigned char* bytesOf(const QByteArray& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// The record text: prefix, then Base64 of nonce, tag and ciphertext.
QByteArray encryptRecord(const QByteArray& plaintext, const QByteArray& key,
                         const QString& purpose) {
  if (plaintext.size() > INT_MAX - kHeaderLength) cipherFailed();
  const QByteArray associated = purpose.toUtf8();
  const QByteArray nonce = randomBytes(kNonceLength);
  QByteArray payload(kHeaderLength + plaintext.size(), Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(payload.data());
  std::memcpy(out, nonce.constData(), kNonceLength);
  EVP_CIPHER_CTX* cipher = threadCipher();
  int length = 0;
  int finalLength = 0;
  if (EVP_EncryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
      EVP_EncryptInit_ex(cipher, nullptr, nullptr, bytesOf(key), out) != 1 ||
      EVP_EncryptUpdate(cipher, nullptr, &length, bytesOf(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_EncryptUpdate(cipher, out + kHeaderLength, &length, bytesOf(plaintext),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(cipher, out + kHeaderLength + length, &finalLength) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, kTagLength, out + kNonceLength) != 1) {
    cipherFailed();
  }
  return QByteArray(kSecureFilePrefix) + payload.toBase64();
}

QString decrypt(const QByteArray& record, const QString& path, const QString& purpose,
                      const QByteArray& key) {
  if (!decodeUtf8(record)) {
    throw FileSystemError(QStringLiteral("Failed to decode data using encoding 'utf-8'"), path);
  }
  const QByteArray prefix(kSecureFilePrefix);
  if (!record.startsWith(prefix)) {
    throw FormatError(QStringLiteral("Unrecognized encrypted storage format"));
  }
  const QByteArray encoded = record.mid(prefix.size());
  const auto decoded =
      QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || encoded.size() % 4 != 0) {
    throw FormatError(QStringLiteral("Invalid Base64 data in encrypted storage"));
  }
  const QByteArray& payload = *decoded;
  if (payload.size() < kHeaderLength) {
    throw FormatError(QStringLiteral("Encrypted storage is truncated"));
  }
  const auto* in = bytesOf(payload);
  const QByteArray associated = purpose.toUtf8();
  const qsizetype cipherLength = payload.size() - kHeaderLength;
  QByteArray plaintext(cipherLength, Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  EVP_CIPHER_CTX* cipher = threadCipher();
  int length = 0;
  int finalLength = 0;
  if (EVP_DecryptInit_ex(cipher, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) != 1 ||
      EVP_DecryptInit_ex(cipher, nullptr, nullptr, bytesOf(key), in) != 1 ||
      EVP_DecryptUpdate(cipher, nullptr, &length, bytesOf(associated),
                        static_cast<int>(associated.size())) != 1 ||
      EVP_DecryptUpdate(cipher, out, &length, in + kHeaderLength,
                        static_cast<int>(cipherLength)) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, kTagLength,
                          const_cast<unsigned char*>(in + kNonceLength)) != 1) {
    cipherFailed();
  }
  if (EVP_DecryptFinal_ex(cipher, out + length, &finalLength) != 1) {
    throw FormatError(QStringLiteral("Encrypted storage authentication failed"));
  }
  auto text = decodeUtf8(plaintext);
  if (!text) throw FormatError(QStringLiteral("Failed to decode data using encoding 'utf-8'"));
  return *text;
}

QString decryptFile(const QString& path, const QString& purpose, const QByteArray& key) {
  const auto record = readWholeFile(path);
  if (!record) throw FileSystemError(QStringLiteral("Cannot open file"), path, ENOENT);
  return decrypt(*record, path, purpose, key);
}

std::optional<SavedState> writeFile(const Job& job, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::optional<QString> digest;
  if (job.skipUnchanged) digest = sha256Hex(bytes);
  if (job.saved && digest && job.saved->digest == *digest &&
      regularStamp(statFile(job.file)) == job.saved->stamp) {
    return job.saved;
  }
  const QByteArray record = encryptRecord(bytes, job.key, job.purpose);
  const QString folder = QFileInfo(job.file).absolutePath();
  makeFolders(folder);
  // Unique per write and held while it is written: processes that share a store never write one
  // temporary file, and a killed writer's leftover goes with the next write.
  HeldTempFile temp(job.file, record, 0600);
  if (decryptFile(temp.path(), job.purpose, job.key) != text) {
    throw FormatError(QStringLiteral("Encrypted storage verification failed"));
  }
  temp.renameOver();
  syncFolder(folder);
  if (!digest) return std::nullopt;
  const auto stamp = regularStamp(statFile(job.file));
  if (!stamp) return std::nullopt;
  return SavedState{*digest, *stamp};
}

ReadOutcome readFile(const Job& job) {
  std::optional<FileStamp> before;
  if (job.skipUnchanged) before = regularStamp(statFile(job.file));
  const auto record = readWholeFile(job.file);
  if (!record) return {};
  ReadOutcome outcome;
  outcome.text = decrypt(*record, job.file, job.purpose, job.key);
  if (before && regularStamp(statFile(job.file)) == before) {
    outcome.saved = SavedState{sha256Hex(outcome.text->toUtf8()), *before};
  }
  return outcome;
}

QCoro::Task<Job> jobFor(std::shared_ptr<State> state) {
  QByteArray key = co_await state->key->get();
  co_return Job{state->file, state->purpose, std::move(key), state->skipUnchanged, state->saved};
}

// Work for onWorker is always handed over as a named function object: g++ 12 destroys a lambda
// that is a temporary inside a co_await expression twice.
QCoro::Task<void> runWrite(std::shared_ptr<State> state, QString text, std::optional<Json> json) {
  const Job job = co_await jobFor(state);
  std::optional<SavedState> saved;
  if (json) {
    auto work = [job, value = std::move(*json)] {
      QString encoded;
      try {
        encoded = dumpJsonText(value);
      } catch (const Json::exception& error) {
        throw FormatError(QString::fromUtf8(error.what()));
      }
      return writeFile(job, encoded);
    };
    saved = co_await onWorker(std::move(work));
  } else if (3 * static_cast<qint64>(text.size()) >= kWorkerThreshold) {
    auto work = [job, text] { return writeFile(job, text); };
    saved = co_await onWorker(std::move(work));
  } else {
    saved = writeFile(job, text);
  }
  state->saved = std::move(saved);
}

QCoro::Task<std::optional<QString>> runRead(std::shared_ptr<State> state) {
  const Job job = co_await jobFor(state);
  const auto status = statFile(job.file);
  ReadOutcome outcome;
  if (status && status->st_size >= kWorkerThreshold) {
    auto work = [job] { return readFile(job); };
    outcome = co_await onWorker(std::move(work));
  } else {
    outcome = readFile(job);
  }
  state->saved = std::move(outcome.saved);
  co_return std::move(outcome.text);
}

QCoro::Task<std::optional<Json>> runReadJson(std::shared_ptr<State> state) {
  const Job job = co_await jobFor(state);
  if (!statFile(job.file)) {
    state->saved.reset();
    co_return std::nullopt;
  }
  auto work = [job] {
    ReadOutcome outcome = readFile(job);
    std::optional<Json> value;
    if (outcome.text) value = parseJson(*outcome.text);
    return std::pair{std::move(outcome.saved), std::move(value)};
  };
  auto [saved, value] = co_await onWorker(std::move(work));
  state->saved = std::move(saved);
  co_return std::move(value);
}

QCoro::Task<void> runRemove(std::shared_ptr<State> state) {
  state->saved.reset();
  if (::unlink(nativePath(state->file).constData()) != 0 && errno != ENOENT) {
    throwFileSystemError(QStringLiteral("Deletion failed"), state->file);
  }
  co_return;
}

// Runs the operations of one instance one at a time in call order; a failure fails only its own
// operation.
template <typename T, typename Start>
QCoro::Task<T> queue(std::shared_ptr<State> state, Start start) {
  const bool wait = state->pending > 0;
  const OneShot<> previous = state->tail;
  OneShot<> done;
  state->tail = done;
  ++state->pending;
  if (wait) co_await previous;
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::optional<Stored> result;
  std::exception_ptr failure;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await start();
      result = true;
    } else {
      result.emplace(co_await start());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  --state->pending;
  // The next operation starts once this one's own awaiters have run, so completions keep call
  // order too.
  QTimer::singleShot(0, [done]() mutable { done.complete(); });
  if (failure) std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

}  // namespace

SecureFile::SecureFile(QString file, QString purpose, bool skipUnchanged,
                       std::shared_ptr<StoreKey> key)
    : state_(std::make_shared<State>()) {
  state_->file = std::move(file);
  state_->purpose = std::move(purpose);
  state_->skipUnchanged = skipUnchanged;
  state_->key = key ? std::move(key) : processStoreKey();
  state_->tail.complete();
}

SecureFile::~SecureFile() = default;

const QString& SecureFile::file() const { return state_->file; }
const QString& SecureFile::purpose() const { return state_->purpose; }
bool SecureFile::skipUnchanged() const { return state_->skipUnchanged; }
std::optional<SavedState> SecureFile::saved() const { return state_->saved; }

QCoro::Task<void> SecureFile::write(QString text) {
  auto state = state_;
  auto start = [state, text = std::move(text)] {
    std::optional<Json> noJson;
    return runWrite(state, text, noJson);
  };
  return queue<void>(state, std::move(start));
}

QCoro::Task<void> SecureFile::writeJson(Json value) {
  auto state = state_;
  auto start = [state, value = std::move(value)] {
    const QString noText;
    return runWrite(state, noText, value);
  };
  return queue<void>(state, std::move(start));
}

QCoro::Task<std::optional<QString>> SecureFile::read() {
  auto state = state_;
  auto start = [state] { return runRead(state); };
  return queue<std::optional<QString>>(state, std::move(start));
}

QCoro::Task<std::optional<Json>> SecureFile::readJson() {
  auto state = state_;
  auto start = [state] { return runReadJson(state); };
  return queue<std::optional<Json>>(state, std::move(start));
}

QCoro::Task<void> SecureFile::remove() {
  auto state = state_;
  auto start = [state] { return runRemove(state); };
  return queue<void>(state, std::move(start));
}

}  // namespace vexa
