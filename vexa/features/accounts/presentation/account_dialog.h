#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

#include "vexa/features/accounts/domain/account_dialog_data.h"
#include "vexa_ui/src/state/feature_dialog.h"

class QLineEdit;

namespace vexa {

class GitWorkspace;

// The key-file picker: a private key or public key file, starting in ~/.ssh; none when cancelled.
QCoro::Task<std::optional<QString>> pickSshKeyFile(QWidget* context);

// Adds or edits one account profile: a commit author, a GitHub or GitLab account (server, sign-in,
// what Git may use of it), or an agent login's name. Writes nothing itself: it closes with the
// finished profile and, after a sign-in in the dialog, the value for the token vault.
class AccountDialog : public QDialog {
  Q_OBJECT

 public:
  AccountDialog(GitWorkspace& workspace, std::optional<AccountProfile> account, bool identity,
                QWidget* parent = nullptr);
  ~AccountDialog() override;

  const std::optional<AccountDialogResult>& result() const { return result_; }
  const AccountDialogData& data() const;
  AccountDialogTexts texts() const;
  // Tests put a sign-in in place of the provider dialog.
  using SignInDialog = std::function<QCoro::Task<std::optional<ProviderSignIn>>(
      QWidget* context, QString host, CiProvider provider, std::optional<QString> expected)>;
  void setSignInDialog(SignInDialog dialog) { signInDialog_ = std::move(dialog); }

  void save();
  QCoro::Task<void> signIn();

 private:
  using Body = FeatureDialog<AccountDialogData>;
  QWidget* build(Body& context, const AccountDialogData& data);
  void update(AccountDialogData next);
  QWidget* keyField(QLineEdit* field, const QString& placeholder);
  QWidget* labelField();

  GitWorkspace& workspace_;
  std::optional<AccountProfile> account_;
  Body* body_;
  QLineEdit* label_;
  QLineEdit* host_;
  QLineEdit* name_;
  QLineEdit* email_;
  QLineEdit* sshKey_;
  QLineEdit* signingKey_;
  std::optional<AccountDialogResult> result_;
  SignInDialog signInDialog_;
};

// Opens the dialog window-modally; none when cancelled or dismissed.
QCoro::Task<std::optional<AccountDialogResult>> showAccountDialog(QWidget* context, GitWorkspace& workspace,
                                                                  std::optional<AccountProfile> account,
                                                                  bool identity);

}  // namespace vexa
