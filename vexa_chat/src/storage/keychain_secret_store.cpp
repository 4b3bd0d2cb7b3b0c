#include "vexa_chat/src/storage/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariant>

#include "vexa_chat/src/base/failure.h"

namespace vexa {
namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
const QString kKeychainService = QStringLiteral("vexa");

struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString errorString;
  QByteArray data;
};

// Runs a keychain job until it finishes or the time-out passes. The job deletes itself when it
// finishes, even after the time-out, so nothing it still holds is freed under it.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, Clock& clock, Millis timeout) {
  auto outcome = std::make_shared<JobOutcome>();
  OneShot<> done;
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  QObject::connect(job, &QKeychain::Job::finished, [outcome, done](QKeychain::Job* finished) mutable {
    outcome->finished = true;
    outcome->error = finished->error();
    outcome->errorString = finished->errorString();
    if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
      outcome->data = reader->binaryData();
    }
    done.complete();
  });
  auto timer = clock.makeTimer(false, [done]() mutable { done.complete(); });
  timer->start(timeout);
  job->start();
  co_await done;
  co_return JobOutcome(*outcome);
}

QString timedOut(Millis timeout) {
  return QStringLiteral("the Secret Service did not answer within %1 seconds")
      .arg(timeout.count() / 1000.0);
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(Clock& clock, Millis timeout, QDBusConnection bus)
    : clock_(clock), timeout_(timeout), bus_(std::move(bus)) {}

QCoro::Task<QString> KeychainSecretStore::unreachableReason() {
  if (!bus_.isConnected()) co_return QStringLiteral("no session bus is running");
  const auto ask = [this](const QString& method, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return bus_.asyncCall(message, static_cast<int>(timeout_.count()));
  };
  QDBusPendingCall owner = ask(QStringLiteral("NameHasOwner"), {kSecretsName});
  co_await owner;
  if (!owner.isError() && owner.reply().arguments().value(0).toBool()) co_return QString();
  QDBusPendingCall activatable = ask(QStringLiteral("ListActivatableNames"), {});
  co_await activatable;
  if (!activatable.isError() &&
      activatable.reply().arguments().value(0).toStringList().contains(kSecretsName)) {
    co_return QString();
  }
  co_return QStringLiteral("no Secret Service answers on the session bus");
}

QCoro::Task<SecretStore::Lookup> KeychainSecretStore::read(QString name) {
  const QString reason = co_await unreachableReason();
  if (!reason.isEmpty()) co_return Lookup{Found::unreachable, {}, reason};
  auto* job = new QKeychain::ReadPasswordJob(kKeychainService);
  job->setKey(name);
  const JobOutcome outcome = co_await runJob(job, clock_, timeout_);
  if (!outcome.finished) co_return Lookup{Found::unreachable, {}, timedOut(timeout_)};
  if (outcome.error == QKeychain::NoError) co_return Lookup{Found::yes, outcome.data, {}};
  if (outcome.error == QKeychain::EntryNotFound) co_return Lookup{Found::no, {}, {}};
  co_return Lookup{Found::unreachable, {}, outcome.errorString};
}

QCoro::Task<void> KeychainSecretStore::write(QString name, QByteArray secret) {
  auto* job = new QKeychain::WritePasswordJob(kKeychainService);
  job->setKey(name);
  job->setBinaryData(secret);
  const JobOutcome outcome = co_await runJob(job, clock_, timeout_);
  if (!outcome.finished || outcome.error != QKeychain::NoError) {
    throw StateError(QStringLiteral("The Secret Service did not keep the store key: %1.")
                         .arg(outcome.finished ? outcome.errorString : timedOut(timeout_)));
  }
}

}  // namespace vexa
