#include "vexa_providers/src/ci_credentials.h"

#include <QDir>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_providers/src/ci_failure.h"

namespace vexa {

namespace {

const QString kUndecryptable = QStringLiteral("Stored CI token could not be decrypted.");
const QString kSignInExpired = QStringLiteral("The sign-in expired. Connect to the provider again.");

// What a stored value asks for: a token as it stands, or a refresh of a browser sign-in.
struct StoredSignIn {
  std::optional<QString> token;
  QString refresh;
  QString host;
  QString client;
};

CiFailure signInExpired() { return CiFailure(kSignInExpired, {.reconnect = true}); }

// A member of another type than the sign-in's makes the lookup fail.
[[noreturn]] void damaged() {
  throw CiFailure(QStringLiteral("The stored sign-in is damaged. Connect to the provider again."),
                  {.reconnect = true});
}

std::optional<QString> textMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) damaged();
  return QString::fromStdString(it->get<std::string>());
}

StoredSignIn readStored(const QString& value, const std::optional<QString>& rejected, qint64 nowMs) {
  StoredSignIn result;
  result.token = value;
  if (!value.startsWith(QLatin1Char('{'))) return result;
  const Json json = Json::parse(value.toStdString(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return result;
  const auto oauth = json.find("oauth");
  if (oauth == json.end() || !oauth->is_number_integer() || oauth->get<qint64>() != 1) return result;
  const std::optional<QString> access = textMember(json, "access");
  std::optional<qint64> expires;
  if (const auto it = json.find("expires"); it != json.end() && !it->is_null()) {
    if (!it->is_number()) damaged();
    expires = it->get<qint64>();
  }
  const std::optional<QString> refresh = textMember(json, "refresh");
  const std::optional<QString> host = textMember(json, "host");
  const std::optional<QString> client = textMember(json, "client");
  const bool due = (rejected && access && *rejected == *access) || (expires && nowMs >= *expires - 60'000) || !access;
  result.token = access;
  if (!due) return result;
  if (!refresh || !host || !client) throw signInExpired();
  result.token.reset();
  result.refresh = *refresh;
  result.host = *host;
  result.client = *client;
  return result;
}

void checkId(const QString& id) {
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9-]{1,100}\\z"));
  if (!pattern.match(id).hasMatch()) throw ArgumentError(QStringLiteral("Invalid CI connection identifier."), "id", id);
}

}  // namespace

DesktopCiTokenVault::DesktopCiTokenVault(QString folder, std::shared_ptr<StoreKey> key)
    : folder_(std::move(folder)), key_(std::move(key)) {}

DesktopCiTokenVault::~DesktopCiTokenVault() = default;

SecureFile& DesktopCiTokenVault::file(const QString& id) {
  checkId(id);
  std::shared_ptr<SecureFile>& file = files_[id];
  if (!file) {
    file = std::make_shared<SecureFile>(folder_ + QLatin1Char('/') + id + QStringLiteral(".secure"),
                                        QStringLiteral("ci-token:") + id, false, key_);
  }
  return *file;
}

QCoro::Task<std::optional<QString>> DesktopCiTokenVault::read(QString id) {
  SecureFile& store = file(id);
  std::optional<QString> value;
  bool undecryptable = false;
  try {
    value = co_await store.read();
  } catch (const FormatError&) {
    undecryptable = true;
  } catch (const FileSystemError& error) {
    if (!error.message().startsWith(QLatin1String("Failed to decode"))) throw;
    undecryptable = true;
  }
  if (undecryptable) throw CiFailure(kUndecryptable);
  co_return value;
}

QCoro::Task<void> DesktopCiTokenVault::write(QString id, QString value) {
  if (value.isEmpty() || value.toUtf8().size() > kMaxValueBytes) {
    throw ArgumentError(QStringLiteral("Invalid CI token."), "value");
  }
  SecureFile& store = file(id);
  co_await store.write(std::move(value));
}

QCoro::Task<void> DesktopCiTokenVault::remove(QString id) {
  SecureFile& store = file(id);
  co_await store.remove();
}

CiCredentials::CiCredentials(std::shared_ptr<CiTokenVault> vault, Clock& clock, OAuthRefresh refresh)
    : vault_(std::move(vault)), clock_(clock), refresh_(std::move(refresh)) {}

QCoro::Task<std::optional<QString>> CiCredentials::accessToken(QString id, std::optional<QString> rejected) {
  if (inFlight_.contains(id)) {
    OneShot<std::optional<QString>> pending = inFlight_.value(id);
    std::optional<QString> shared = co_await pending;
    if (!rejected || shared != rejected) co_return shared;
    std::optional<QString> again = co_await accessToken(id, rejected);
    co_return again;
  }
  OneShot<std::optional<QString>> mine;
  inFlight_.insert(id, mine);
  std::optional<QString> value;
  std::exception_ptr error;
  try {
    value = co_await resolve(id, rejected);
  } catch (...) {
    error = std::current_exception();
  }
  if (inFlight_.contains(id) && inFlight_.value(id).sameAs(mine)) inFlight_.remove(id);
  if (error) {
    mine.fail(error);
    std::rethrow_exception(error);
  }
  mine.complete(value);
  co_return value;
}

QCoro::Task<std::optional<QString>> CiCredentials::resolve(QString id, std::optional<QString> rejected) {
  if (!vault_) co_return std::nullopt;
  const std::optional<QString> stored = co_await vault_->read(id);
  if (!stored) co_return std::nullopt;
  const qint64 nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
  const StoredSignIn signIn = readStored(*stored, rejected, nowMs);
  if (signIn.token) co_return signIn.token;
  // The browser sign-in is built with the pipelines; until then a due refresh cannot be made.
  if (!refresh_) throw signInExpired();
  const OAuthRefreshed fresh = co_await refresh_(signIn.client, signIn.host, signIn.refresh);
  // Not the user's change: no revision is counted.
  co_await vault_->write(id, fresh.stored);
  co_return fresh.access;
}

QCoro::Task<void> CiCredentials::write(QString id, QString value) {
  if (!vault_) throw StateError(QStringLiteral("Tokens cannot be saved here."));
  co_await vault_->write(id, std::move(value));
  counted(id);
}

QCoro::Task<void> CiCredentials::remove(QString id) {
  if (!vault_) throw StateError(QStringLiteral("Tokens cannot be saved here."));
  co_await vault_->remove(id);
  counted(id);
}

void CiCredentials::counted(const QString& id) {
  revisions_[id] += 1;
  emit changed(id);
}

}  // namespace vexa
