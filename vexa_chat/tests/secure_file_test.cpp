#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/protected_key_source.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/store_key.h"

using namespace vexa;

using vexa::testing::waitUntil;

namespace {

const QByteArray kPrefix = "vexa-secure:v1:";

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void putFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

int modeOf(const QString& path) {
  struct ::stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status.st_mode & 07777;
}

ino_t inodeOf(const QString& path) {
  struct ::stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status.st_ino;
}

QByteArray payloadOf(const QString& path) {
  return QByteArray::fromBase64(fileBytes(path).mid(kPrefix.size()));
}

QCoro::Task<bool> completed(QCoro::Task<void> task) {
  co_await std::move(task);
  co_return true;
}

// Drives an operation without a value to its end, rethrowing its failure.
void run(QCoro::Task<void> task) { vexa::testing::waitFor(completed(std::move(task))); }

template <typename T>
void runTask(QCoro::Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    run(std::move(task));
  } else {
    vexa::testing::waitFor(std::move(task));
  }
}

// The message of the failure of kind E that the operation ends with.
template <typename E, typename T>
QString failureOf(QCoro::Task<T> operation) {
  try {
    runTask(std::move(operation));
  } catch (const E& error) {
    return error.message();
  } catch (const std::exception& other) {
    return QStringLiteral("(other failure) ") + QString::fromUtf8(other.what());
  }
  return QStringLiteral("(no failure)");
}

// The files of a folder, by name.
QStringList filesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Runs python3 with the cryptography package, as an AES-GCM that shares nothing with ours.
QByteArray python(const QString& script, const QStringList& arguments) {
  return vexa::testing::runOrFail(QStringLiteral("python3"),
                                  QStringList{QStringLiteral("-c"), script} + arguments);
}

class SecureFileTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  std::shared_ptr<StoreKey> key() const { return StoreKey::fixed(keyBytes_); }

  QTemporaryDir dir_;
  QByteArray keyBytes_ = randomBytes(32);
};

}  // namespace

TEST_F(SecureFileTest, TextsRoundTripIntoPrivateFilesWithNothingLeftBeside) {
  const QStringList texts = {
      QString(), QStringLiteral("hello"), QStringLiteral("line one\nline two\r\n\ttab"),
      QString::fromUtf8("\xEF\xBB\xBF" "starts with a byte-order mark"),
      QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD"),
      QString(20'000, QChar(u'z'))};
  const QString file = path(QStringLiteral("nested/folder/store.secure"));
  SecureFile store(file, QStringLiteral("preferences"), false, key());
  for (const QString& text : texts) {
    run(store.write(text));
    EXPECT_EQ(vexa::testing::waitFor(store.read()), std::optional<QString>(text)) << text.left(40).toStdString();
    const QByteArray record = fileBytes(file);
    EXPECT_TRUE(record.startsWith(kPrefix));
    EXPECT_FALSE(record.contains('\n'));
    EXPECT_EQ(payloadOf(file).size(), 28 + text.toUtf8().size());
  }
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_EQ(filesIn(QFileInfo(file).absolutePath()), QStringList{QStringLiteral("store.secure")});
}

TEST_F(SecureFileTest, MissingFileReadsAsAbsentAndRemovesWithoutError) {
  SecureFile store(path(QStringLiteral("none.secure")), QStringLiteral("chat-sizes"), true, key());
  EXPECT_EQ(vexa::testing::waitFor(store.read()), std::nullopt);
  EXPECT_EQ(vexa::testing::waitFor(store.readJson()), std::nullopt);
  EXPECT_EQ(store.saved(), std::nullopt);
  run(store.remove());

  run(store.write(QStringLiteral("kept")));
  EXPECT_TRUE(store.saved().has_value());
  run(store.remove());
  EXPECT_FALSE(QFile::exists(store.file()));
  EXPECT_EQ(store.saved(), std::nullopt);
  EXPECT_EQ(vexa::testing::waitFor(store.read()), std::nullopt);
}

TEST_F(SecureFileTest, JsonIsWrittenCompactInOrderAsItWasAtTheCall) {
  const QString file = path(QStringLiteral("windows.secure"));
  SecureFile store(file, QStringLiteral("windows"), false, key());
  Json value = {{"version", 2}, {"zeta", {1, 2.5, nullptr}}, {"alpha", {{"x", "y"}}}};
  auto pending = store.writeJson(value);
  value["version"] = 3;  // after the call: not written
  value["zeta"].push_back(true);
  run(std::move(pending));

  const Json expected = {{"version", 2}, {"zeta", {1, 2.5, nullptr}}, {"alpha", {{"x", "y"}}}};
  EXPECT_EQ(vexa::testing::waitFor(store.readJson()), std::optional<Json>(expected));
  EXPECT_EQ(vexa::testing::waitFor(store.read()),
            std::optional<QString>(QStringLiteral(R"({"version":2,"zeta":[1,2.5,null],"alpha":{"x":"y"}})")));

  run(store.write(QStringLiteral("{not json")));
  EXPECT_TRUE(failureOf<FormatError>(store.readJson()).size() > 0);
  EXPECT_EQ(vexa::testing::waitFor(store.read()), std::optional<QString>(QStringLiteral("{not json")));
}

TEST_F(SecureFileTest, RecordsMatchAnIndependentAesGcm) {
  const QString hexKey = QString::fromLatin1(keyBytes_.toHex());
  const QString text = QString::fromUtf8("independent \xF0\x9F\x94\x90 check");

  // Ours → python: nonce, tag, ciphertext in the payload; python wants ciphertext then tag.
  const QString ours = path(QStringLiteral("ours.secure"));
  SecureFile writer(ours, QStringLiteral("remote-peer-trust"), false, key());
  run(writer.write(text));
  const QByteArray decrypted = python(QStringLiteral(R"(
import sys, base64
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key, path, purpose = bytes.fromhex(sys.argv[1]), sys.argv[2], sys.argv[3]
record = open(path, 'rb').read()
prefix = b'vexa-secure:v1:'
assert record.startswith(prefix)
payload = base64.b64decode(record[len(prefix):], validate=True)
nonce, tag, ciphertext = payload[:12], payload[12:28], payload[28:]
sys.stdout.write(AESGCM(key).decrypt(nonce, ciphertext + tag, purpose.encode()).hex())
)"), {hexKey, ours, QStringLiteral("remote-peer-trust")});
  EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(decrypted)), text);

  // Python → ours.
  const QString theirs = path(QStringLiteral("theirs.secure"));
  python(QStringLiteral(R"(
import sys, base64, os
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key, path, purpose, plain = bytes.fromhex(sys.argv[1]), sys.argv[2], sys.argv[3], bytes.fromhex(sys.argv[4])
nonce = os.urandom(12)
sealed = AESGCM(key).encrypt(nonce, plain, purpose.encode())
record = b'vexa-secure:v1:' + base64.b64encode(nonce + sealed[-16:] + sealed[:-16])
open(path, 'wb').write(record)
)"), {hexKey, theirs, QStringLiteral("flow-runs"), QString::fromLatin1(text.toUtf8().toHex())});
  SecureFile reader(theirs, QStringLiteral("flow-runs"), false, key());
  EXPECT_EQ(vexa::testing::waitFor(reader.read()), std::optional<QString>(text));
}

TEST_F(SecureFileTest, UnreadableStoresFailWithTheirSentenceAndStayByteForByte) {
  const QString file = path(QStringLiteral("store.secure"));
  {
    SecureFile windows(file, QStringLiteral("windows"), false, key());
    run(windows.write(QStringLiteral("window layout")));
  }
  const QByteArray good = fileBytes(file);
  QByteArray flipped = payloadOf(file);
  flipped[40] = static_cast<char>(flipped[40] ^ 0x01);

  struct Case {
    const char* name;
    QByteArray bytes;
    QString purpose;
    std::shared_ptr<StoreKey> key;
    QString message;
  };
  const QString authentication = QStringLiteral("Encrypted storage authentication failed");
  const std::vector<Case> cases = {
      {"other purpose", good, QStringLiteral("preferences"), key(), authentication},
      {"other key", good, QStringLiteral("windows"), StoreKey::fixed(randomBytes(32)), authentication},
      {"changed byte", kPrefix + flipped.toBase64(), QStringLiteral("windows"), key(), authentication},
      {"plain JSON", R"({"version":1})", QStringLiteral("windows"), key(),
       QStringLiteral("Unrecognized encrypted storage format")},
      {"27 bytes", kPrefix + randomBytes(27).toBase64(), QStringLiteral("windows"), key(),
       QStringLiteral("Encrypted storage is truncated")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putFile(file, c.bytes);
    SecureFile store(file, c.purpose, true, c.key);
    EXPECT_EQ(failureOf<FormatError>(store.read()), c.message);
    EXPECT_EQ(store.saved(), std::nullopt);
    EXPECT_EQ(fileBytes(file), c.bytes);
  }

  putFile(file, kPrefix + "not*base64");
  SecureFile store(file, QStringLiteral("windows"), false, key());
  EXPECT_NE(failureOf<FormatError>(store.read()), QStringLiteral("(no failure)"));

  const QByteArray notUtf8 = kPrefix + "\xff\xfe";
  putFile(file, notUtf8);
  try {
    vexa::testing::waitFor(store.read());
    ADD_FAILURE() << "no failure";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("Failed to decode data using encoding 'utf-8'"));
    EXPECT_EQ(error.path(), file);
  }
  EXPECT_EQ(fileBytes(file), notUtf8);
}

TEST_F(SecureFileTest, OperationsRunInCallOrderPastAFailedWrite) {
  const QString file = path(QStringLiteral("queue.secure"));
  SecureFile store(file, QStringLiteral("chat-queue"), false, key());
  run(store.write(QStringLiteral("old")));

  // A lone surrogate does not survive UTF-8, so the read-back check refuses the record. Large
  // enough to run on a worker, so that the operations behind it really wait.
  const QString broken = QString(12'000, QChar(u'b')) + QChar(0xD800);
  QStringList order;
  auto track = [&order](QString name, QCoro::Task<void> task) -> QCoro::Task<void> {
    try {
      co_await task;
      order << name + QStringLiteral(" ok");
    } catch (const Failure& failure) {
      order << name + QStringLiteral(": ") + failure.message();
    }
  };
  auto first = track(QStringLiteral("first"), store.write(broken));
  auto second = track(QStringLiteral("second"), store.write(QStringLiteral("second text")));
  std::optional<QString> readBack;
  auto readInto = [&order, &readBack](QCoro::Task<std::optional<QString>> task) -> QCoro::Task<void> {
    readBack = co_await task;
    order << QStringLiteral("read");
  };
  auto third = readInto(store.read());
  ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (QStringList{QStringLiteral("first: Encrypted storage verification failed"),
                                QStringLiteral("second ok"), QStringLiteral("read")}));
  EXPECT_EQ(readBack, std::optional<QString>(QStringLiteral("second text")));
  EXPECT_EQ(filesIn(dir_.path()), QStringList{QStringLiteral("queue.secure")});
}

TEST_F(SecureFileTest, FailedWriteKeepsTheOldRecordAndRemovesItsTemporaryFile) {
  const QString file = path(QStringLiteral("store.secure"));
  SecureFile store(file, QStringLiteral("review-notes"), true, key());
  run(store.write(QStringLiteral("old")));
  const QByteArray before = fileBytes(file);
  const auto saved = store.saved();
  EXPECT_EQ(failureOf<FormatError>(store.write(QStringLiteral("x") + QChar(0xDC00))),
            QStringLiteral("Encrypted storage verification failed"));
  EXPECT_EQ(fileBytes(file), before);
  EXPECT_EQ(store.saved(), saved);
  EXPECT_EQ(filesIn(dir_.path()), QStringList{QStringLiteral("store.secure")});

  // A folder where the file's parent should be: the failure names it, nothing is made.
  putFile(path(QStringLiteral("blocked")), "a file");
  SecureFile blocked(path(QStringLiteral("blocked/store.secure")), QStringLiteral("windows"), false,
                     key());
  EXPECT_NE(failureOf<FileSystemError>(blocked.write(QStringLiteral("text"))),
            QStringLiteral("(no failure)"));
}

TEST_F(SecureFileTest, SkipUnchangedWritesOnlyWhatTheFileDoesNotHold) {
  const QString file = path(QStringLiteral("preferences.secure"));
  SecureFile store(file, QStringLiteral("preferences"), true, key());
  run(store.write(QStringLiteral("settings v1")));
  const ino_t first = inodeOf(file);
  ASSERT_TRUE(store.saved().has_value());
  EXPECT_EQ(store.saved()->digest, sha256Hex("settings v1"));

  run(store.write(QStringLiteral("settings v1")));
  EXPECT_EQ(inodeOf(file), first) << "an unchanged text was written again";

  // Someone else touched the file: the same text is written again.
  struct timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  run(store.write(QStringLiteral("settings v1")));
  const ino_t second = inodeOf(file);
  EXPECT_NE(second, first);

  run(store.write(QStringLiteral("settings v2")));
  EXPECT_NE(inodeOf(file), second);

  // What a read found counts as written; without skipUnchanged nothing is remembered.
  SecureFile reader(file, QStringLiteral("preferences"), true, key());
  EXPECT_EQ(vexa::testing::waitFor(reader.read()), std::optional<QString>(QStringLiteral("settings v2")));
  const ino_t third = inodeOf(file);
  run(reader.write(QStringLiteral("settings v2")));
  EXPECT_EQ(inodeOf(file), third);

  SecureFile plain(file, QStringLiteral("preferences"), false, key());
  vexa::testing::waitFor(plain.read());
  EXPECT_EQ(plain.saved(), std::nullopt);
  run(plain.write(QStringLiteral("settings v2")));
  EXPECT_NE(inodeOf(file), third);
}

TEST_F(SecureFileTest, TextsFromTenThousandNineHundredTwentyThreeUnitsGoToAWorker) {
  SecureFile small(path(QStringLiteral("small.secure")), QStringLiteral("chat-search"), false, key());
  auto onThisThread = small.write(QString(10'922, QChar(u's')));
  EXPECT_TRUE(onThisThread.isReady());
  run(std::move(onThisThread));

  SecureFile large(path(QStringLiteral("large.secure")), QStringLiteral("chat-search"), false, key());
  auto onWorker = large.write(QString(10'923, QChar(u'l')));
  EXPECT_FALSE(onWorker.isReady());
  run(std::move(onWorker));
  EXPECT_EQ(vexa::testing::waitFor(large.read())->size(), 10'923);
}

TEST_F(SecureFileTest, KilledWriterLeavesTheLastCompleteRecordReadable) {
  const QString settingsFolder = path(QStringLiteral("config/vexa"));
  const QString file = settingsFolder + QStringLiteral("/windows.secure");
  const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/secure_file_writer");
  ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();

  // The child finds this key file in the settings folder, as the application would.
  struct NoSecretService : SecretStore {
    QCoro::Task<Lookup> read(QString) override { co_return Lookup{Found::unreachable, {}, "none"}; }
    QCoro::Task<void> write(QString, QByteArray) override { co_return; }
  };
  auto source = std::make_unique<ProtectedKeySource>(settingsFolder, std::make_shared<NoSecretService>());
  const auto storeKey = std::make_shared<StoreKey>(std::move(source));
  vexa::testing::waitFor(storeKey->get());

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("VEXA_SETTINGS"), settingsFolder + QStringLiteral("/settings.secure"));
  environment.insert(QStringLiteral("HOME"), dir_.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(helper, {file, QStringLiteral("windows")});
    ASSERT_TRUE(child.waitForStarted(30'000));
    QByteArray output;
    int last = -1;
    const int wanted = 5 + round * 7;
    ASSERT_TRUE(waitUntil([&] {
      output += child.readAllStandardOutput();
      const QList<QByteArray> lines = output.split('\n');
      if (lines.size() >= 2) last = lines[lines.size() - 2].toInt();
      return last >= wanted || child.state() == QProcess::NotRunning;
    })) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    child.kill();  // SIGKILL, while the next write is under way
    ASSERT_TRUE(child.waitForFinished(30'000));
    // Writes go on until the signal lands: count every one the child reported.
    output += child.readAllStandardOutput();
    const QList<QByteArray> lines = output.split('\n');
    last = lines[lines.size() - 2].toInt();

    SecureFile store(file, QStringLiteral("windows"), false, storeKey);
    const auto text = vexa::testing::waitFor(store.read());
    ASSERT_TRUE(text.has_value());
    const int index = text->section(QLatin1Char(' '), 1, 1).toInt();
    EXPECT_TRUE(index == last || index == last + 1) << index << " after " << last;
    EXPECT_EQ(text->size(), QStringLiteral("record %1 ").arg(index).size() + 60'000);
    for (const QString& name : filesIn(settingsFolder)) {
      EXPECT_TRUE(name == QStringLiteral("windows.secure") || name == QStringLiteral("store.key") ||
                  name == QStringLiteral("store.key.lock") ||
                  (name.startsWith(QStringLiteral("windows.secure.")) && name.endsWith(QStringLiteral(".tmp"))))
          << name.toStdString();
    }
  }
}
