#include "vexa/features/accounts/domain/account_dialog_data.h"

#include <QRegularExpression>
#include <QUrl>

#include "vexa_providers/src/ci_failure.h"

namespace vexa::AccountDialogRules {

namespace {

bool needsKey(const QString& signing) {
  return signing == QLatin1String("ssh") || signing == QLatin1String("openpgp") || signing == QLatin1String("x509");
}

// The origin of a stored host, none when it cannot be made one.
std::optional<QString> sameServer(const QString& host) {
  try {
    return CiRemote::normalizeHost(host);
  } catch (const CiFailure&) {
    return std::nullopt;
  }
}

}  // namespace

AccountDialogData initial(const std::optional<AccountProfile>& account, bool identity) {
  AccountDialogData data;
  data.provider = account ? account->provider : (identity ? AccountProvider::git : AccountProvider::gitlab);
  data.httpsToken = account ? account->httpsToken : false;
  data.signing = account ? account->signing : QString();
  return data;
}

AccountDialogTexts initialTexts(const std::optional<AccountProfile>& account, const AccountDialogData& data) {
  AccountDialogTexts texts;
  if (account) {
    texts.label = account->label;
    texts.host = account->hostName();
    texts.name = account->authorName;
    texts.email = account->authorEmail;
    texts.sshKey = account->sshKeyPath;
    texts.signingKey = account->signingKey;
  } else {
    texts.host = publicHost(data.provider).value_or(QString());
  }
  return texts;
}

std::optional<QString> publicHost(AccountProvider provider) {
  if (provider == AccountProvider::github) return CiRemote::publicGitHubHost;
  if (provider == AccountProvider::gitlab) return CiRemote::publicGitLabHost;
  return std::nullopt;
}

bool forProvider(AccountProvider provider) { return publicHost(provider).has_value(); }

std::optional<CiProvider> ciProvider(AccountProvider provider) {
  if (provider == AccountProvider::github) return CiProvider::github;
  if (provider == AccountProvider::gitlab) return CiProvider::gitlab;
  return std::nullopt;
}

QString title(AccountProvider provider, bool editing) {
  if (provider == AccountProvider::git) {
    return editing ? QStringLiteral("Edit commit author") : QStringLiteral("Add commit author");
  }
  return editing ? QStringLiteral("Edit account") : QStringLiteral("Add account");
}

std::optional<QString> signedInAs(const AccountDialogData& data, const std::optional<AccountProfile>& account) {
  if (data.signIn) return data.signIn->login;
  if (account && account->verifiedUserId && account->provider == data.provider) return account->login;
  return std::nullopt;
}

QString hostShown(const AccountDialogData& data, const AccountDialogTexts& texts) {
  const QString trimmed = texts.host.trimmed();
  if (!trimmed.isEmpty()) return trimmed;
  return publicHost(data.provider).value_or(QString());
}

QString defaultLabel(const AccountDialogData& data, const std::optional<AccountProfile>& account,
                     const AccountDialogTexts& texts) {
  if (data.provider == AccountProvider::git) {
    const QString name = texts.name.trimmed();
    return name.isEmpty() ? QStringLiteral("Commit author") : name;
  }
  const QString provider = label(data.provider);
  if (const std::optional<QString> login = signedInAs(data, account)) return provider + QStringLiteral(" @") + *login;
  if (forProvider(data.provider)) return provider + QStringLiteral(" · ") + hostShown(data, texts);
  return provider;
}

bool httpsAvailable(const AccountDialogData& data, const std::optional<AccountProfile>& account) {
  return signedInAs(data, account).has_value();
}

AccountDialogData pickProvider(const AccountDialogData& data, AccountProvider provider, QString& hostText) {
  if (provider == data.provider) return data;
  const QString trimmed = hostText.trimmed();
  if (trimmed.isEmpty() || trimmed == CiRemote::publicGitHubHost || trimmed == CiRemote::publicGitLabHost) {
    hostText = publicHost(provider).value_or(QString());
  }
  AccountDialogData next = data;
  next.provider = provider;
  next.signIn.reset();
  next.httpsToken = false;
  next.error.reset();
  return next;
}

std::variant<AccountDialogResult, QString> save(const AccountDialogData& data,
                                                const std::optional<AccountProfile>& account,
                                                const AccountDialogTexts& texts, const QString& newId) {
  AccountDialogResult result;
  AccountProfile& profile = result.profile;
  profile.id = account ? account->id : newId;
  const QString label = texts.label.trimmed();
  profile.label = label.isEmpty() ? defaultLabel(data, account, texts) : label;
  profile.provider = data.provider;
  if (data.provider == AccountProvider::git) {
    static const QRegularExpression badName(QStringLiteral("[<>\\r\\n]"));
    static const QRegularExpression email(QStringLiteral("^[^\\s<>@]+@[^\\s<>@]+\\z"));
    if (texts.name.trimmed().isEmpty() || badName.match(texts.name).hasMatch() ||
        !email.match(texts.email.trimmed()).hasMatch()) {
      return QStringLiteral("Enter the author’s name and a valid email.");
    }
    if (needsKey(data.signing) && texts.signingKey.trimmed().isEmpty()) {
      return QStringLiteral("Enter the signing key, or keep repository Git settings.");
    }
    profile.authorName = texts.name.trimmed();
    profile.authorEmail = texts.email.trimmed();
    profile.signing = data.signing;
    profile.signingKey = needsKey(data.signing) ? texts.signingKey.trimmed() : QString();
    return result;
  }
  if (!forProvider(data.provider)) {
    if (account) {
      profile.login = account->login;
      profile.host = account->host;
    }
    return result;
  }
  try {
    profile.host = CiRemote::normalizeHost(hostShown(data, texts));
  } catch (const CiFailure& failure) {
    return failure.message();
  }
  if (data.signIn) {
    profile.verifiedUserId = data.signIn->userId;
  } else if (account && account->provider == data.provider && account->verifiedUserId &&
             sameServer(account->host) == profile.host) {
    profile.verifiedUserId = account->verifiedUserId;
  }
  profile.login = data.signIn ? data.signIn->login : (account ? account->login : QString());
  profile.sshKeyPath = texts.sshKey.trimmed();
  profile.httpsToken = profile.verifiedUserId ? data.httpsToken : false;
  if (data.signIn) result.secret = data.signIn->stored;
  return result;
}

std::optional<AccountProfile> alreadyAdded(const QList<AccountProfile>& accounts, const ProviderSignIn& signIn,
                                           const QString& skipId) {
  for (const AccountProfile& account : accounts) {
    if (account.id == skipId) continue;
    if (toStored(account.provider) != toStored(signIn.provider)) continue;
    if (account.host != signIn.host || account.verifiedUserId != signIn.userId) continue;
    return account;
  }
  return std::nullopt;
}

QString alreadyAddedMessage(const ProviderSignIn& signIn, const AccountProfile& existing) {
  return QStringLiteral("@") + signIn.login + QStringLiteral(" on ") + QUrl(signIn.host).authority() +
         QStringLiteral(" is already added as “") + existing.label + QStringLiteral("”. Edit that account instead.");
}

}  // namespace vexa::AccountDialogRules
