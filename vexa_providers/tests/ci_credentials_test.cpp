#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "testing/test_support.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/keychain_secret_store.h"
#include "vexa_chat/src/storage/protected_key_source.h"
#include "vexa_chat/src/storage/store_key.h"
#include "vexa_providers/src/ci_credentials.h"
#include "vexa_providers/src/ci_failure.h"

using namespace vexa;

namespace {

// The sentence a call failed with; empty when it succeeded.
template <typename Task>
QString sentenceOf(Task&& task) {
  try {
    vexa::testing::waitFor(std::forward<Task>(task));
  } catch (const Failure& failure) {
    return failure.message();
  }
  return {};
}

QByteArray fileBytes(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

int modeOf(const QString& path) {
  struct stat status {};
  ::stat(QFile::encodeName(path).constData(), &status);
  return int(status.st_mode & 0777);
}

// Values by id; counts reads and can hold them until released.
struct MemoryVault : CiTokenVault {
  QMap<QString, QString> values;
  int reads = 0;
  std::optional<OneShot<>> gate;
  QCoro::Task<std::optional<QString>> read(QString id) override {
    ++reads;
    if (gate) {
      OneShot<> held = *gate;
      co_await held;
    }
    if (!values.contains(id)) co_return std::nullopt;
    co_return values.value(id);
  }
  QCoro::Task<void> write(QString id, QString value) override {
    values[id] = value;
    co_return;
  }
  QCoro::Task<void> remove(QString id) override {
    values.remove(id);
    co_return;
  }
};

// A desktop without a Secret Service.
struct NoSecretService : SecretStore {
  QCoro::Task<Lookup> read(QString) override { co_return Lookup{.found = Found::unreachable, .problem = "none here"}; }
  QCoro::Task<void> write(QString, QByteArray) override {
    throw StateError("none here");
    co_return;
  }
};

}  // namespace

TEST(TokenVault, KeepsOneEncryptedFilePerConnection) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/ci-tokens";
  DesktopCiTokenVault vault(folder, StoreKey::fixed(QByteArray(32, 'k')));
  EXPECT_EQ(vexa::testing::waitFor(vault.read("account-1")), std::nullopt);
  vexa::testing::waitFor(vault.write("account-1", "glpat-secret"));
  EXPECT_EQ(vexa::testing::waitFor(vault.read("account-1")), QString("glpat-secret"));
  const QByteArray stored = fileBytes(folder + "/account-1.secure");
  EXPECT_FALSE(stored.contains("glpat-secret"));
  EXPECT_EQ(modeOf(folder + "/account-1.secure"), 0600);
  EXPECT_EQ(modeOf(folder), 0700);

  // The purpose binds a file to its id.
  QFile::copy(folder + "/account-1.secure", folder + "/account-2.secure");
  EXPECT_EQ(sentenceOf(vault.read("account-2")), "Stored CI token could not be decrypted.");
  vexa::testing::waitFor(vault.remove("account-1"));
  vexa::testing::waitFor(vault.remove("account-1"));
  EXPECT_FALSE(QFile::exists(folder + "/account-1.secure"));

  struct Case {
    QString id;
    QString value;
    QString sentence;
  };
  const QList<Case> cases = {
      {"account-3", QString(8192, 'a'), ""},
      {"account-3", QString(8193, 'a'), "Invalid CI token."},
      {"account-3", QString(4096, QChar(0x00e9)), ""},
      {"account-3", QString(4097, QChar(0x00e9)), "Invalid CI token."},
      {"account-3", "", "Invalid CI token."},
      {"../x", "t", "Invalid CI connection identifier."},
      {QString(101, 'a'), "t", "Invalid CI connection identifier."},
      {"a_b", "t", "Invalid CI connection identifier."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.left(20).toStdString() + " " + QString::number(c.value.size()).toStdString());
    EXPECT_EQ(sentenceOf(vault.write(c.id, c.value)), c.sentence);
  }
  EXPECT_EQ(sentenceOf(vault.read("../x")), "Invalid CI connection identifier.");
}

TEST(TokenVault, WithoutASecretServiceTheKeyIsAPrivateFile) {
  QTemporaryDir dir;
  auto key = std::make_shared<StoreKey>(std::make_unique<ProtectedKeySource>(dir.path(), std::make_shared<NoSecretService>()));
  DesktopCiTokenVault vault(dir.path() + "/ci-tokens", key);
  vexa::testing::waitFor(vault.write("account-1", "ghp_token"));
  EXPECT_EQ(modeOf(dir.path() + "/store.key"), 0600);
  auto again =
      std::make_shared<StoreKey>(std::make_unique<ProtectedKeySource>(dir.path(), std::make_shared<NoSecretService>()));
  DesktopCiTokenVault reread(dir.path() + "/ci-tokens", again);
  EXPECT_EQ(vexa::testing::waitFor(reread.read("account-1")), QString("ghp_token"));
}

// Runs itself again inside a private session bus with gnome-keyring's Secret Service unlocked.
TEST(TokenVault, TheKeyLivesInARealSecretService) {
  if (qEnvironmentVariableIsEmpty("VEXA_IN_KEYRING_SESSION")) {
    if (QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty() ||
        QStandardPaths::findExecutable("dbus-run-session").isEmpty()) {
      GTEST_SKIP() << "gnome-keyring or dbus-run-session is not installed";
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("VEXA_IN_KEYRING_SESSION", "1");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess session;
    session.setProcessEnvironment(environment);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start("dbus-run-session",
                  {"--", "sh", "-c",
                   "printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" "
                   "--gtest_filter=TokenVault.TheKeyLivesInARealSecretService",
                   QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(session.waitForFinished(120'000));
    const QByteArray output = session.readAll();
    EXPECT_EQ(session.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return;
  }
  QTemporaryDir dir;
  auto secrets = std::make_shared<KeychainSecretStore>();
  ASSERT_EQ(vexa::testing::waitFor(secrets->unreachableReason()), QString());
  auto key = std::make_shared<StoreKey>(std::make_unique<ProtectedKeySource>(dir.path(), secrets));
  DesktopCiTokenVault vault(dir.path() + "/ci-tokens", key);
  vexa::testing::waitFor(vault.write("account-1", "ghp_token"));
  EXPECT_FALSE(QFile::exists(dir.path() + "/store.key")) << "the key went to the Secret Service";
  const SecretStore::Lookup lookup =
      vexa::testing::waitFor(secrets->read(ProtectedKeySource(dir.path(), secrets).secretName()));
  EXPECT_EQ(lookup.found, SecretStore::Found::yes);
  auto again = std::make_shared<StoreKey>(std::make_unique<ProtectedKeySource>(dir.path(), secrets));
  DesktopCiTokenVault reread(dir.path() + "/ci-tokens", again);
  EXPECT_EQ(vexa::testing::waitFor(reread.read("account-1")), QString("ghp_token"));
}

TEST(CiCredentials, OneLookupPerConnectionAtATime) {
  auto vault = std::make_shared<MemoryVault>();
  vault->values["a"] = "token-1";
  vault->gate = OneShot<>();
  CiCredentials credentials(vault);
  auto first = credentials.accessToken("a");
  auto second = credentials.accessToken("a");
  // A caller whose rejected token differs from what the running lookup yields takes its answer.
  auto third = credentials.accessToken("a", QString("older"));
  vault->gate->complete();
  EXPECT_EQ(vexa::testing::waitFor(std::move(first)), QString("token-1"));
  EXPECT_EQ(vexa::testing::waitFor(std::move(second)), QString("token-1"));
  EXPECT_EQ(vexa::testing::waitFor(std::move(third)), QString("token-1"));
  EXPECT_EQ(vault->reads, 1);
  vault->gate.reset();
  EXPECT_EQ(vexa::testing::waitFor(credentials.accessToken("a")), QString("token-1"));
  EXPECT_EQ(vault->reads, 2);
  EXPECT_EQ(vexa::testing::waitFor(credentials.accessToken("none")), std::nullopt);
}

TEST(CiCredentials, CountsTheUsersChangesOnly) {
  auto vault = std::make_shared<MemoryVault>();
  FakeClock clock;
  int refreshes = 0;
  CiCredentials credentials(vault, clock, [&refreshes](QString client, QString host, QString refresh) -> QCoro::Task<OAuthRefreshed> {
    ++refreshes;
    co_return OAuthRefreshed{"fresh", "{\"oauth\":1,\"access\":\"fresh\"}"};
  });
  QStringList told;
  QObject::connect(&credentials, &CiCredentials::changed, [&told](const QString& id) { told << id; });
  EXPECT_EQ(credentials.revision("a"), 0);
  vexa::testing::waitFor(credentials.write("a", "t"));
  vexa::testing::waitFor(credentials.remove("a"));
  EXPECT_EQ(credentials.revision("a"), 2);
  EXPECT_EQ(told, QStringList({"a", "a"}));
  vault->values["a"] = "{\"oauth\":1,\"refresh\":\"r\",\"host\":\"https://h\",\"client\":\"c\"}";
  EXPECT_EQ(vexa::testing::waitFor(credentials.accessToken("a")), QString("fresh"));
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(vault->values["a"], "{\"oauth\":1,\"access\":\"fresh\"}");
  EXPECT_EQ(credentials.revision("a"), 2) << "a refresh is no change of the user's";
  EXPECT_EQ(sentenceOf(CiCredentials().write("a", "t")), "Tokens cannot be saved here.");
}

TEST(CiCredentials, BrowserSignInsAreRefreshedWhenDue) {
  FakeClock clock;
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
  const auto oauth = [](const QString& members) { return "{\"oauth\":1," + members + "}"; };
  const QString full = "\"refresh\":\"r\",\"host\":\"https://h\",\"client\":\"c\"";
  struct Case {
    QString stored;
    std::optional<QString> rejected;
    QString expected;  // the token, or the failure's sentence
  };
  const QList<Case> cases = {
      {"plain", std::nullopt, "plain"},
      {"{not json", std::nullopt, "{not json"},
      {"{\"access\":\"x\"}", std::nullopt, "{\"access\":\"x\"}"},
      {"{\"oauth\":2,\"access\":\"x\"}", std::nullopt, "{\"oauth\":2,\"access\":\"x\"}"},
      {oauth("\"access\":\"old\",\"expires\":" + QString::number(now + 59'000) + "," + full), std::nullopt, "fresh"},
      {oauth("\"access\":\"old\",\"expires\":" + QString::number(now + 61'000) + "," + full), std::nullopt, "old"},
      {oauth("\"access\":\"old\",\"expires\":" + QString::number(now + 61'000) + "," + full), QString("old"), "fresh"},
      {oauth("\"access\":\"old\"," + full), std::nullopt, "old"},
      {oauth("\"access\":\"old\""), QString("old"), "The sign-in expired. Connect to the provider again."},
      {oauth("\"access\":7"), std::nullopt, "The stored sign-in is damaged. Connect to the provider again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    auto vault = std::make_shared<MemoryVault>();
    vault->values["a"] = c.stored;
    CiCredentials credentials(vault, clock, [](QString, QString, QString) -> QCoro::Task<OAuthRefreshed> {
      co_return OAuthRefreshed{"fresh", "stored"};
    });
    QString got;
    try {
      got = vexa::testing::waitFor(credentials.accessToken("a", c.rejected)).value_or("none");
    } catch (const CiFailure& failure) {
      got = failure.message();
      EXPECT_TRUE(failure.reconnect());
    }
    EXPECT_EQ(got, c.expected);
  }
}
