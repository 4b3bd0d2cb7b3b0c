#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

using Json = nlohmann::ordered_json;

enum class AccountProvider { git, github, gitlab, codex, claude };

template <>
struct StoredMembers<AccountProvider> {
  static constexpr AccountProvider all[] = {AccountProvider::git, AccountProvider::github,
                                            AccountProvider::gitlab, AccountProvider::codex,
                                            AccountProvider::claude};
};
QString toStored(AccountProvider provider);
// "Git identity", "GitHub", "GitLab", "Codex", "Claude".
QString label(AccountProvider provider);
// "AccountProvider.github"
QString toText(AccountProvider provider);

// A profile the user keeps once and links to workspaces. Secrets never live here: a token is
// kept by the CI credentials under the account's id.
struct AccountProfile {
  static inline const QString publicGitHubHost = QStringLiteral("github.com");
  static inline const QString publicGitLabHost = QStringLiteral("gitlab.com");

  QString id;
  QString label;
  AccountProvider provider = AccountProvider::git;
  QString login;
  QString host;
  QString authorName;
  QString authorEmail;
  std::optional<QString> verifiedUserId;
  std::optional<WallTime> lastUsedAt;
  QString sshKeyPath;
  bool httpsToken = false;
  QString signing;  // "", "none", "ssh", "openpgp" or "x509"
  QString signingKey;

  // Fails with FormatError on a missing required key, an unknown provider or a wrong type.
  static AccountProfile fromJson(const Json& value);
  Json toJson() const;
  AccountProfile withLastUsedAt(std::optional<WallTime> time) const;

  QString hostName() const;
  QString transportHost() const;
  bool hasTransport() const;
  QString transportDetail() const;
  QString signingDetail() const;
  QString detail() const;

  bool operator==(const AccountProfile&) const = default;
};

// "account-" followed by the time in microseconds since the epoch.
QString newAccountId(WallTime now);

}  // namespace vexa
