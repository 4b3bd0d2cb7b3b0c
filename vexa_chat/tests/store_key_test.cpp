#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/keychain_secret_store.h"
#include "vexa_chat/src/storage/protected_key_source.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/settings_path.h"
#include "vexa_chat/src/storage/store_key.h"

using vexa::testing::ScopedEnv;

using namespace vexa;

namespace {

// A Secret Service in memory, told what to answer.
struct FakeSecrets : SecretStore {
  Found found = Found::unreachable;
  QByteArray secret;
  bool refuseWrites = false;
  int reads = 0;
  QStringList written;

  QCoro::Task<Lookup> read(QString name) override {
    ++reads;
    co_return Lookup{found, found == Found::yes ? secret : QByteArray(),
                     QStringLiteral("the keyring is locked")};
  }
  QCoro::Task<void> write(QString name, QByteArray bytes) override {
    if (refuseWrites) throw StateError(QStringLiteral("The keyring refused."));
    written << name;
    secret = bytes;
    found = Found::yes;
    co_return;
  }
};

int modeOf(const QString& path) {
  struct ::stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return status.st_mode & 07777;
}

QByteArray load(const QString& folder, const std::shared_ptr<SecretStore>& secrets) {
  ProtectedKeySource source(folder, secrets);
  return vexa::testing::waitFor(source.loadKey());
}

QString loadFailure(const QString& folder, const std::shared_ptr<SecretStore>& secrets) {
  try {
    load(folder, secrets);
  } catch (const StateError& error) {
    return error.message();
  }
  return QStringLiteral("(no failure)");
}

// Leaves an encrypted store in the folder, written with some other key.
void leaveStore(const QString& folder) {
  QDir().mkpath(folder);
  SecureFile store(folder + QStringLiteral("/settings.secure"), QStringLiteral("preferences"), false,
                   StoreKey::fixed(randomBytes(32)));
  auto write = [](SecureFile& file) -> QCoro::Task<bool> {
    co_await file.write(QStringLiteral("{}"));
    co_return true;
  };
  vexa::testing::waitFor(write(store));
}


}  // namespace

TEST(ProtectedKeySource, WithoutSecretServiceKeepsOnePrivateKeyFilePerSettingsFolder) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("config/vexa"));
  auto secrets = std::make_shared<FakeSecrets>();

  const QByteArray key = load(folder, secrets);
  EXPECT_EQ(key.size(), 32);
  const QString keyFile = folder + QStringLiteral("/store.key");
  EXPECT_EQ(modeOf(keyFile), 0600);
  EXPECT_EQ(modeOf(folder), 0700);
  EXPECT_TRUE(secrets->written.isEmpty());

  // Once there, the file is the key: also when a Secret Service answers later.
  secrets->found = SecretStore::Found::no;
  EXPECT_EQ(load(folder, secrets), key);
  EXPECT_TRUE(secrets->written.isEmpty());
  EXPECT_NE(load(dir.filePath(QStringLiteral("other")), std::make_shared<FakeSecrets>()), key);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("store.key"), QStringLiteral("store.key.lock")}));
}

TEST(ProtectedKeySource, KeepsANewKeyInTheSecretServiceAndFindsItThere) {
  QTemporaryDir dir;
  auto secrets = std::make_shared<FakeSecrets>();
  secrets->found = SecretStore::Found::no;
  ProtectedKeySource source(dir.path(), secrets);

  const QByteArray key = vexa::testing::waitFor(source.loadKey());
  EXPECT_EQ(secrets->written, QStringList{source.secretName()});
  EXPECT_TRUE(source.secretName().endsWith(QDir::cleanPath(dir.path())));
  EXPECT_FALSE(QFile::exists(source.keyFilePath()));
  EXPECT_EQ(load(dir.path(), secrets), key);

  // A Secret Service that does not keep it: the key goes to the file instead.
  QTemporaryDir other;
  auto refusing = std::make_shared<FakeSecrets>();
  refusing->found = SecretStore::Found::no;
  refusing->refuseWrites = true;
  const QByteArray fileKey = load(other.path(), refusing);
  EXPECT_EQ(load(other.path(), std::make_shared<FakeSecrets>()), fileKey);
}

TEST(ProtectedKeySource, NeverMakesASecondKeyWhileStoresExist) {
  for (const auto found : {SecretStore::Found::unreachable, SecretStore::Found::no}) {
    QTemporaryDir dir;
    leaveStore(dir.filePath(QStringLiteral("nested")));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("nested/settings.secure"))));
    auto secrets = std::make_shared<FakeSecrets>();
    secrets->found = found;
    const QString failure = loadFailure(dir.path(), secrets);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("The key of the encrypted stores in ")))
        << failure.toStdString();
    EXPECT_TRUE(failure.contains(QStringLiteral("No new key is made while these stores exist.")));
    EXPECT_EQ(failure.contains(QStringLiteral("the keyring is locked")),
              found == SecretStore::Found::unreachable);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("store.key"))));
    EXPECT_TRUE(secrets->written.isEmpty());
  }

  QTemporaryDir damaged;
  QFile keyFile(damaged.filePath(QStringLiteral("store.key")));
  ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
  keyFile.write("short");
  keyFile.close();
  keyFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_TRUE(loadFailure(damaged.path(), std::make_shared<FakeSecrets>()).contains(QStringLiteral("damaged")));
}

// Two processes of a first start, with a Secret Service slow enough that both look before either
// keeps a key: the folder's lock makes the second use the first one's key.
TEST(ProtectedKeySource, TwoProcessesStartingTogetherMakeOneKey) {
  const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/store_key_loader");
  ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("config/vexa"));
  const QString secrets = dir.filePath(QStringLiteral("secret-service"));
  QProcess first;
  QProcess second;
  first.start(helper, {folder, secrets});
  second.start(helper, {folder, secrets});
  for (QProcess* child : {&first, &second}) {
    ASSERT_TRUE(child->waitForFinished(60'000));
    ASSERT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
  }
  const QByteArray key = first.readAllStandardOutput().trimmed();
  EXPECT_EQ(key.size(), 64);
  EXPECT_EQ(second.readAllStandardOutput().trimmed(), key);
  QFile kept(secrets);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll().toHex(), key);
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/store.key")));
}

// As ssh treats a private key: a key file others may read, or another user's, opens nothing, and
// no other key replaces it.
TEST(ProtectedKeySource, RefusesAKeyFileOthersMayReadOrThatIsNotYours) {
  struct Case {
    const char* name;
    int mode;
    bool otherOwner;
  };
  for (const Case& c : {Case{"group may read", 0640, false}, Case{"all may read", 0644, false},
                        Case{"group may write", 0620, false}, Case{"another user's", 0600, true}}) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a file away
    QTemporaryDir dir;
    leaveStore(dir.path());
    const QString keyFile = dir.filePath(QStringLiteral("store.key"));
    const QByteArray key = randomBytes(32);
    QFile file(keyFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(key);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), mode_t(c.mode)), 0);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(QFile::encodeName(keyFile).constData(), 65534, 65534), 0);
    }
    auto secrets = std::make_shared<FakeSecrets>();
    secrets->found = SecretStore::Found::no;
    const QString refusal = QStringLiteral("The key file ") + QDir::cleanPath(keyFile) +
                            QStringLiteral(" is readable by others or not yours; fix its permissions (chmod 600) "
                                           "to open your data.");
    EXPECT_EQ(loadFailure(dir.path(), secrets), refusal);
    EXPECT_TRUE(secrets->written.isEmpty());
    EXPECT_EQ(secrets->reads, 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), key);
    file.close();
    EXPECT_EQ(modeOf(keyFile), c.mode);

    // The stores of the folder stay as they are: reads fail with the sentence, nothing is written.
    const QString settings = dir.filePath(QStringLiteral("settings.secure"));
    QFile before(settings);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray stored = before.readAll();
    auto storeKey = std::make_shared<StoreKey>(std::make_unique<ProtectedKeySource>(dir.path(), secrets));
    SecureFile store(settings, QStringLiteral("preferences"), false, storeKey);
    try {
      vexa::testing::waitFor(store.read());
      ADD_FAILURE() << "the store was read";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), refusal);
    }
    EXPECT_THROW(vexa::testing::waitFor(store.write(QStringLiteral("{}"))), StateError);
    QFile after(settings);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), stored);
  }
}

TEST(StoreKey, LoadsOnceSharesTheLoadAndRetriesAfterAFailure) {
  struct Source : StoreKeySource {
    int loads = 0;
    bool fail = true;
    OneShot<> release;
    QCoro::Task<QByteArray> loadKey() override {
      ++loads;
      co_await release;
      if (fail) throw StateError(QStringLiteral("The keyring is locked."));
      co_return QByteArray(32, 'k');
    }
  };
  auto owned = std::make_unique<Source>();
  Source* source = owned.get();
  StoreKey key(std::move(owned));

  auto first = key.get();
  auto second = key.get();
  source->release.complete();
  for (auto* task : {&first, &second}) {
    try {
      vexa::testing::waitFor(std::move(*task));
      ADD_FAILURE() << "no failure";
    } catch (const StateError& error) {
      EXPECT_EQ(error.message(), QStringLiteral("The keyring is locked."));
    }
  }
  EXPECT_EQ(source->loads, 1);
  EXPECT_FALSE(key.isLoaded());

  source->fail = false;
  EXPECT_EQ(vexa::testing::waitFor(key.get()), QByteArray(32, 'k'));
  EXPECT_EQ(vexa::testing::waitFor(key.get()), QByteArray(32, 'k'));
  EXPECT_EQ(source->loads, 2);
  EXPECT_THROW(key.setSource(std::make_unique<FixedKeySource>(QByteArray(32, 'x'))), StateError);

  StoreKey wrongLength(std::make_unique<FixedKeySource>(QByteArray(16, 'x')));
  EXPECT_THROW(vexa::testing::waitFor(wrongLength.get()), StateError);

  StoreKey labelled(std::make_unique<LabelKeySource>(QStringLiteral("dev.vexa.desktop.store-key.v1")));
  EXPECT_EQ(QString::fromLatin1(vexa::testing::waitFor(labelled.get()).toHex()),
            sha256Hex("dev.vexa.desktop.store-key.v1"));
}

TEST(SettingsFilePath, FollowsVexaSettingsThenTheConfigHome) {
  const ScopedEnv home("HOME", QStringLiteral("/home/tester"));
  {
    const ScopedEnv settings("VEXA_SETTINGS", QStringLiteral("/tmp/elsewhere/mine.secure"));
    const ScopedEnv config("XDG_CONFIG_HOME", QStringLiteral("/cfg"));
    EXPECT_EQ(settingsFilePath(), QStringLiteral("/tmp/elsewhere/mine.secure"));
    EXPECT_EQ(settingsFolder(), QStringLiteral("/tmp/elsewhere"));
  }
  const ScopedEnv settings("VEXA_SETTINGS", QString());
  {
    const ScopedEnv config("XDG_CONFIG_HOME", QStringLiteral("/cfg"));
    EXPECT_EQ(settingsFilePath(), QStringLiteral("/cfg/vexa/settings.secure"));
  }
  for (const QString& config : {QString(), QStringLiteral(""), QStringLiteral("relative/dir")}) {
    const ScopedEnv unset("XDG_CONFIG_HOME", config);
    EXPECT_EQ(settingsFilePath(), QDir::homePath() + QStringLiteral("/.config/vexa/settings.secure"));
  }
}

TEST(KeychainSecretStore, AnswersUnreachableAtOnceWithoutASessionBus) {
  const QDBusConnection noBus = QDBusConnection::connectToBus(
      QStringLiteral("unix:path=/nonexistent/vexa-test-bus"), QStringLiteral("vexa-test-no-bus"));
  KeychainSecretStore store(systemClock(), Millis(60'000), noBus);
  QElapsedTimer elapsed;
  elapsed.start();
  const auto lookup = vexa::testing::waitFor(store.read(QStringLiteral("store-key:/tmp/x")));
  EXPECT_EQ(lookup.found, SecretStore::Found::unreachable);
  EXPECT_EQ(lookup.problem, QStringLiteral("no session bus is running"));
  EXPECT_LT(elapsed.elapsed(), 30'000);
  QDBusConnection::disconnectFromBus(QStringLiteral("vexa-test-no-bus"));
}

TEST(KeychainSecretStore, GivesUpOnASecretServiceThatNeverAnswers) {
  // A private session bus on which the Secret Service's name is held by a stopped process.
  QProcess daemon;
  daemon.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  ASSERT_TRUE(daemon.waitForStarted(30'000));
  QByteArray address;
  ASSERT_TRUE(vexa::testing::waitUntil([&] {
    address += daemon.readAllStandardOutput();
    return address.contains('\n');
  }));
  address = address.trimmed();

  QProcess stub;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
  stub.setProcessEnvironment(environment);
  stub.start(QCoreApplication::applicationDirPath() + QStringLiteral("/secret_service_stub"), {});
  ASSERT_TRUE(stub.waitForStarted(30'000));
  QByteArray said;
  ASSERT_TRUE(vexa::testing::waitUntil([&] {
    said += stub.readAllStandardOutput();
    return said.contains("ready");
  })) << stub.readAllStandardError().toStdString();

  // QtKeychain talks to the session bus of the environment.
  const ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(address));
  const QString connectionName = QStringLiteral("vexa-test-stuck-bus");
  {
    KeychainSecretStore store(systemClock(), Millis(1'500),
                              QDBusConnection::connectToBus(QString::fromUtf8(address), connectionName));
    QElapsedTimer elapsed;
    elapsed.start();
    const auto lookup = vexa::testing::waitFor(store.read(QStringLiteral("store-key:/tmp/stuck")));
    EXPECT_EQ(lookup.found, SecretStore::Found::unreachable) << lookup.problem.toStdString();
    EXPECT_FALSE(lookup.problem.isEmpty());
    EXPECT_LT(elapsed.elapsed(), 30'000);
    // (A keychain backend other than the Secret Service may fail at once instead.)
    if (elapsed.elapsed() >= 1'500) {
      EXPECT_TRUE(lookup.problem.contains(QStringLiteral("did not answer"))) << lookup.problem.toStdString();
    }
  }
  QDBusConnection::disconnectFromBus(connectionName);
  // The keychain's GLib bus connection ends the process with SIGTERM once its bus goes away (GDBus's
  // exit-on-close), which the test main's last event-loop turns would deliver after every test passed.
  std::signal(SIGTERM, SIG_IGN);
  stub.kill();
  stub.waitForFinished(30'000);
  daemon.kill();
  daemon.waitForFinished(30'000);
}
