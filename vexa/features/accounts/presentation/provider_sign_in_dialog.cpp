#include "vexa/features/accounts/presentation/provider_sign_in_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "vexa_chat/src/describe_error.h"
#include "vexa_providers/src/ci_failure.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

QCoro::Task<ProviderAccount> readProviderAccount(CiProvider provider, QString host, QString token) {
  RemoteRepositories reader(provider, host, std::move(token));
  std::exception_ptr failure;
  std::optional<ProviderAccount> account;
  try {
    account = co_await reader.account();
  } catch (...) {
    failure = std::current_exception();
  }
  reader.close();
  if (failure) std::rethrow_exception(failure);
  co_return *account;
}

ProviderSignInDialog::ProviderSignInDialog(QString host, CiProvider provider, std::optional<QString> expectedAccount,
                                           QWidget* parent)
    : QDialog(parent), host_(std::move(host)), provider_(provider), expected_(std::move(expectedAccount)) {
  setWindowTitle(QStringLiteral("Sign in to ") + label(provider_));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  auto* intro = new QLabel(QStringLiteral("Paste a personal access token of your account on ") +
                               QUrl(host_).authority() + QStringLiteral("."),
                           this);
  intro->setTextFormat(Qt::PlainText);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  token_ = new QLineEdit(this);
  token_->setObjectName(QStringLiteral("provider-token"));
  token_->setEchoMode(QLineEdit::Password);
  token_->setPlaceholderText(QStringLiteral("Personal access token"));
  layout->addWidget(token_);
  error_ = new NoticeText(QString(), this);
  error_->setObjectName(QStringLiteral("provider-sign-in-error"));
  setLabelRole(error_, TextRole::error);
  error_->hide();
  layout->addWidget(error_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Cancel);
  confirm_ = buttons->addButton(QStringLiteral("Sign in"), QDialogButtonBox::AcceptRole);
  confirm_->setObjectName(QStringLiteral("provider-sign-in"));
  confirm_->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { signIn(); });
  layout->addWidget(buttons);
  resize(440, sizeHint().height());
}

QCoro::Task<void> ProviderSignInDialog::signIn() {
  const QString token = token_->text().trimmed();
  if (busy_ || token.isEmpty()) co_return;
  busy_ = true;
  confirm_->setEnabled(false);
  error_->hide();
  QPointer<ProviderSignInDialog> self(this);
  std::optional<QString> failure;
  std::optional<ProviderAccount> account;
  try {
    account = co_await readProviderAccount(provider_, host_, token);
  } catch (const std::exception& error) {
    failure = describeError(error);
  }
  if (!self) co_return;
  busy_ = false;
  confirm_->setEnabled(true);
  if (!failure && expected_ && account->id != *expected_) {
    failure = QStringLiteral("This sign-in belongs to another ") + label(provider_) +
              QStringLiteral(" account. Add it as a new account.");
  }
  if (failure) {
    static_cast<NoticeText*>(error_)->setNotice(*failure);
    error_->show();
    co_return;
  }
  ProviderSignIn result;
  result.provider = provider_;
  result.host = host_;
  result.userId = account->id;
  result.login = account->login;
  result.stored = token;
  result_ = result;
  accept();
}

QCoro::Task<std::optional<ProviderSignIn>> showProviderSignIn(QWidget* context, QString host, CiProvider provider,
                                                              std::optional<QString> expectedAccount) {
  QPointer<ProviderSignInDialog> dialog =
      new ProviderSignInDialog(std::move(host), provider, std::move(expectedAccount), context);
  std::optional<ProviderSignIn> result;
  // The dialog deletes itself on close; its result is read while the close is handled.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &result] { result = dialog->result(); });
  co_await openDialog(dialog);
  co_return result;
}

}  // namespace vexa
