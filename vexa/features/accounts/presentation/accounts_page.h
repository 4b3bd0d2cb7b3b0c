#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/workspaces/account_profile.h"
#include "vexa/features/accounts/domain/account_dialog_data.h"

class QVBoxLayout;

namespace vexa {

class AppSelectField;
class GitWorkspace;

// What the page needs of the window that hosts it: the workspace shown, whether an action runs,
// the runner that performs one action at a time and shows its failure, and the banner's error.
// Without a runner the page runs and shows failures itself.
struct AccountsPageHost {
  GitWorkspace* workspace = nullptr;
  QString workspaceId;
  std::function<bool()> busy;
  std::function<void(std::function<QCoro::Task<void>()>)> run;
  std::function<void(const QString&)> setError;
};

// The account profiles every workspace shares and which of them this workspace uses: GitHub and
// GitLab accounts, commit authors and older agent profiles, and the workspace's default commit
// author and Git transport.
class AccountsPage : public QWidget {
  Q_OBJECT

 public:
  using AccountDialogOpener = std::function<QCoro::Task<std::optional<AccountDialogResult>>(
      QWidget* context, GitWorkspace& workspace, std::optional<AccountProfile> account, bool identity)>;
  using SignInOpener = std::function<QCoro::Task<std::optional<ProviderSignIn>>(
      QWidget* context, QString host, CiProvider provider, std::optional<QString> expected)>;
  using Confirm = std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)>;

  AccountsPage(AccountsPageHost host, bool wide = true, QWidget* parent = nullptr);
  ~AccountsPage() override;

  // Built again on the next turn of the event loop (the host calls it when `busy` changes).
  void refresh();
  bool busy() const;
  const std::optional<QString>& error() const { return error_; }

  QCoro::Task<void> editAccount(std::optional<AccountProfile> account = std::nullopt, bool identity = false);
  QCoro::Task<void> saveAccount(AccountProfile profile, std::optional<QString> secret);
  QCoro::Task<void> signInAccount(AccountProfile account);
  QCoro::Task<void> deleteAccount(AccountProfile account);

  // The author and transport selects of the workspace, or of one member project.
  static AppSelectField* identitySelect(const AccountsPageHost& host, std::optional<QString> projectId = std::nullopt);
  static AppSelectField* transportSelect(const AccountsPageHost& host, std::optional<QString> projectId = std::nullopt);
  // The second line of an account's row, as plain text.
  static QString accountSubtitle(const AccountProfile& account);
  static QString usageMessage(const AccountProfile& account, int workspaces, int defaults, int projects);

  // Tests put their own dialogs in place.
  void setAccountDialog(AccountDialogOpener opener) { accountDialog_ = std::move(opener); }
  void setSignIn(SignInOpener opener) { signIn_ = std::move(opener); }
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

 private:
  void build();
  void run(std::function<QCoro::Task<void>()> action);
  void setError(const QString& error);
  QWidget* accountRow(const AccountProfile& account);
  QWidget* defaultRow(QWidget* select, const QString& title, const QString& explanation);
  QWidget* addButton(const QString& label, const QString& key, std::function<void()> action);

  AccountsPageHost host_;
  bool wide_;
  QVBoxLayout* column_;
  QWidget* content_ = nullptr;
  bool rebuildQueued_ = false;
  bool ownBusy_ = false;
  std::optional<QString> error_;
  AccountDialogOpener accountDialog_;
  SignInOpener signIn_;
  Confirm confirm_;
};

// Puts the accounts page and its account editor into the workspace manager window.
void installAccountsPage();

}  // namespace vexa
