#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>
#include <optional>

#include "vexa/features/accounts/domain/account_dialog_data.h"
#include "vexa_providers/src/remote_repositories.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vexa {

class GitWorkspace;

// Whose account a token belongs to: asks the host's user endpoint with a reader made for the
// call and closed after it, whether it succeeded or failed.
QCoro::Task<ProviderAccount> readProviderAccount(CiProvider provider, QString host, QString token);

// The code-host sign-in with a personal access token: the dialog learns the account behind the
// token and, when an account is expected, refuses a token of another user.
class ProviderSignInDialog : public QDialog {
  Q_OBJECT

 public:
  ProviderSignInDialog(QString host, CiProvider provider, std::optional<QString> expectedAccount,
                       QWidget* parent = nullptr);
  const std::optional<ProviderSignIn>& result() const { return result_; }

 private:
  QCoro::Task<void> signIn();

  QString host_;
  CiProvider provider_;
  std::optional<QString> expected_;
  std::optional<ProviderSignIn> result_;
  QLineEdit* token_;
  QLabel* error_;
  QPushButton* confirm_;
  bool busy_ = false;
};

// Shows the sign-in window-modally; none when the user cancels.
QCoro::Task<std::optional<ProviderSignIn>> showProviderSignIn(QWidget* context, QString host, CiProvider provider,
                                                              std::optional<QString> expectedAccount);

}  // namespace vexa
