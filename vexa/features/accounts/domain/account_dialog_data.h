#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <variant>

#include "vexa/core/workspaces/account_profile.h"
#include "vexa_providers/src/ci_remote.h"

namespace vexa {

// The result of a code-host sign-in: whose account the token is and the value to keep.
struct ProviderSignIn {
  CiProvider provider = CiProvider::gitlab;
  QString host;  // an https origin
  QString userId;
  QString login;
  QString stored;  // the token, or a refreshable sign-in value
  bool operator==(const ProviderSignIn&) const = default;
};

// The account dialog's state; each change makes a new record.
struct AccountDialogData {
  AccountProvider provider = AccountProvider::gitlab;
  std::optional<QString> error;
  bool httpsToken = false;
  QString signing;
  std::optional<ProviderSignIn> signIn;
  bool operator==(const AccountDialogData&) const = default;
};

// The texts of the dialog's six fields.
struct AccountDialogTexts {
  QString label;
  QString host;
  QString name;
  QString email;
  QString sshKey;
  QString signingKey;
};

// What the dialog closes with: the finished profile and, after a sign-in in the dialog, the value
// for the token vault.
struct AccountDialogResult {
  AccountProfile profile;
  std::optional<QString> secret;
};

// The dialog's rules, apart from its widgets. `account` is the account edited, none when adding.
namespace AccountDialogRules {

AccountDialogData initial(const std::optional<AccountProfile>& account, bool identity);
AccountDialogTexts initialTexts(const std::optional<AccountProfile>& account, const AccountDialogData& data);
// The public host of a code-host provider, none for the others.
std::optional<QString> publicHost(AccountProvider provider);
bool forProvider(AccountProvider provider);
std::optional<CiProvider> ciProvider(AccountProvider provider);
QString title(AccountProvider provider, bool editing);
std::optional<QString> signedInAs(const AccountDialogData& data, const std::optional<AccountProfile>& account);
QString hostShown(const AccountDialogData& data, const AccountDialogTexts& texts);
QString defaultLabel(const AccountDialogData& data, const std::optional<AccountProfile>& account,
                     const AccountDialogTexts& texts);
// Linux: whenever signed in.
bool httpsAvailable(const AccountDialogData& data, const std::optional<AccountProfile>& account);
// Switching the provider while adding; may replace the host text.
AccountDialogData pickProvider(const AccountDialogData& data, AccountProvider provider, QString& hostText);
// The result, or the sentence to show while the dialog stays open.
std::variant<AccountDialogResult, QString> save(const AccountDialogData& data,
                                                const std::optional<AccountProfile>& account,
                                                const AccountDialogTexts& texts, const QString& newId);
// Another account (not `skipId`) with the sign-in's provider, host and user id.
std::optional<AccountProfile> alreadyAdded(const QList<AccountProfile>& accounts, const ProviderSignIn& signIn,
                                           const QString& skipId);
QString alreadyAddedMessage(const ProviderSignIn& signIn, const AccountProfile& existing);

}  // namespace AccountDialogRules

}  // namespace vexa
