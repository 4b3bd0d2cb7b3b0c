#include "vexa/core/workspaces/account_profile.h"

#include <QStringList>
#include <QUrl>

#include "vexa/core/workspaces/catalog_json.h"
#include "vexa_chat/src/activity/iso_time.h"

namespace vexa {

using namespace catalog;

QString toStored(AccountProvider provider) {
  switch (provider) {
    case AccountProvider::git:
      return QStringLiteral("git");
    case AccountProvider::github:
      return QStringLiteral("github");
    case AccountProvider::gitlab:
      return QStringLiteral("gitlab");
    case AccountProvider::codex:
      return QStringLiteral("codex");
    case AccountProvider::claude:
      return QStringLiteral("claude");
  }
  return {};
}

QString label(AccountProvider provider) {
  switch (provider) {
    case AccountProvider::git:
      return QStringLiteral("Git identity");
    case AccountProvider::github:
      return QStringLiteral("GitHub");
    case AccountProvider::gitlab:
      return QStringLiteral("GitLab");
    case AccountProvider::codex:
      return QStringLiteral("Codex");
    case AccountProvider::claude:
      return QStringLiteral("Claude");
  }
  return {};
}

QString toText(AccountProvider provider) {
  return QStringLiteral("AccountProvider.") + toStored(provider);
}

namespace {

QString textOrEmpty(const Json& object, const char* key) {
  return optionalString(object, key, "account").value_or(QString());
}

}  // namespace

AccountProfile AccountProfile::fromJson(const Json& value) {
  const char* record = "account";
  requireObject(value, record);
  AccountProfile account;
  account.id = requireString(value, "id", record);
  account.label = requireString(value, "label", record);
  auto provider = fromStored<AccountProvider>(requireString(value, "provider", record));
  if (!provider) fail(record, "provider");
  account.provider = *provider;
  account.login = textOrEmpty(value, "login");
  account.host = textOrEmpty(value, "host");
  account.authorName = textOrEmpty(value, "authorName");
  account.authorEmail = textOrEmpty(value, "authorEmail");
  account.verifiedUserId = optionalString(value, "verifiedUserId", record);
  if (auto it = value.find("lastUsedAt"); it != value.end() && it->is_string()) {
    account.lastUsedAt = parseIsoTime(fromStd(it->get<std::string>()));
  }
  account.sshKeyPath = textOrEmpty(value, "sshKeyPath");
  if (auto it = value.find("httpsToken"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) fail(record, "httpsToken");
    account.httpsToken = it->get<bool>();
  }
  account.signing = textOrEmpty(value, "signing");
  account.signingKey = textOrEmpty(value, "signingKey");
  return account;
}

Json AccountProfile::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["label"] = label;
  json["provider"] = toStored(provider);
  json["login"] = login;
  json["host"] = host;
  json["authorName"] = authorName;
  json["authorEmail"] = authorEmail;
  json["verifiedUserId"] = optionalText(verifiedUserId);
  json["sshKeyPath"] = sshKeyPath;
  json["httpsToken"] = httpsToken;
  json["signing"] = signing;
  json["signingKey"] = signingKey;
  if (lastUsedAt) json["lastUsedAt"] = formatIsoTime(*lastUsedAt);
  return json;
}

AccountProfile AccountProfile::withLastUsedAt(std::optional<WallTime> time) const {
  AccountProfile copy = *this;
  copy.lastUsedAt = time;
  return copy;
}

QString AccountProfile::hostName() const {
  if (host.contains(QLatin1String("://"))) {
    const QUrl url(host, QUrl::StrictMode);
    if (url.isValid() && !url.authority().isEmpty()) return url.authority();
  }
  return host;
}

QString AccountProfile::transportHost() const {
  if (!host.isEmpty()) return hostName();
  return provider == AccountProvider::gitlab ? publicGitLabHost : publicGitHubHost;
}

bool AccountProfile::hasTransport() const {
  const bool hosting = provider == AccountProvider::github || provider == AccountProvider::gitlab;
  return hosting && (!sshKeyPath.isEmpty() || httpsToken);
}

QString AccountProfile::transportDetail() const {
  if (provider != AccountProvider::github && provider != AccountProvider::gitlab) return {};
  QStringList parts;
  if (!sshKeyPath.isEmpty()) parts.append(QStringLiteral("SSH key ") + sshKeyPath);
  if (httpsToken) parts.append(QStringLiteral("HTTPS token for ") + transportHost());
  return parts.join(QStringLiteral(" · "));
}

QString AccountProfile::signingDetail() const {
  if (signing == QLatin1String("none")) return QStringLiteral("not signed");
  if (signing == QLatin1String("ssh")) return QStringLiteral("signed with SSH key ") + signingKey;
  if (signing == QLatin1String("openpgp")) {
    return QStringLiteral("signed with OpenPGP key ") + signingKey;
  }
  if (signing == QLatin1String("x509")) {
    return QStringLiteral("signed with X.509 certificate ") + signingKey;
  }
  return {};
}

QString AccountProfile::detail() const {
  if (provider == AccountProvider::git) {
    QString text = authorName + QStringLiteral(" <") + authorEmail + QLatin1Char('>');
    const QString signed_ = signingDetail();
    if (!signed_.isEmpty()) text += QStringLiteral(" · ") + signed_;
    return text;
  }
  QStringList parts;
  for (const QString& part : {vexa::label(provider), login, hostName()}) {
    if (!part.isEmpty()) parts.append(part);
  }
  return parts.join(QStringLiteral(" · "));
}

QString newAccountId(WallTime now) {
  return QStringLiteral("account-") + QString::number(now.time_since_epoch().count());
}

}  // namespace vexa
