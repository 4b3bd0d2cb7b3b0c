#include "vexa/features/accounts/presentation/account_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/features/accounts/presentation/provider_sign_in_dialog.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_providers/src/ci_failure.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_segmented.h"
#include "vexa_ui/src/controls/app_select.h"
#include "vexa_ui/src/controls/settings_rows.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/theme/color.h"
#include "vexa_ui/src/theme/theme_extensions.h"

namespace vexa {

using namespace AccountDialogRules;

namespace {

constexpr char16_t kSignInGlyph = 0xea77;    // login
constexpr char16_t kVerifiedGlyph = 0xef76;  // verified
constexpr char16_t kKeyGlyph = 0xe73c;       // vpn key
constexpr char16_t kCodeGlyph = 0xe86f;      // code

QLineEdit* textField(const QString& key, const QString& text, QWidget* parent) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(key);
  field->hide();
  return field;
}

QLabel* caption(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, 12, 400, TextRole::secondary, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

QCoro::Task<std::optional<QString>> pickSshKeyFile(QWidget* context) {
  QPointer<QFileDialog> dialog =
      new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Choose an SSH key"),
                      QDir::homePath() + QStringLiteral("/.ssh"));
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  std::optional<QString> chosen;
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&chosen](const QString& path) { chosen = path; });
  co_await openDialog(dialog);
  co_return chosen;
}

AccountDialog::AccountDialog(GitWorkspace& workspace, std::optional<AccountProfile> account, bool identity,
                             QWidget* parent)
    : QDialog(parent), workspace_(workspace), account_(std::move(account)) {
  setObjectName(QStringLiteral("account-dialog"));
  const AccountDialogData first = initial(account_, identity);
  const AccountDialogTexts texts = initialTexts(account_, first);
  setWindowTitle(title(first.provider, account_.has_value()));
  label_ = textField(QStringLiteral("account-label"), texts.label, this);
  host_ = textField(QStringLiteral("account-host"), texts.host, this);
  name_ = textField(QStringLiteral("account-author-name"), texts.name, this);
  email_ = textField(QStringLiteral("account-author-email"), texts.email, this);
  sshKey_ = textField(QStringLiteral("account-ssh-key"), texts.sshKey, this);
  signingKey_ = textField(QStringLiteral("account-signing-key"), texts.signingKey, this);
  name_->setPlaceholderText(QStringLiteral("Ada Lovelace"));
  email_->setPlaceholderText(QStringLiteral("ada@example.com"));
  sshKey_->setPlaceholderText(QStringLiteral("~/.ssh/id_ed25519_work"));
  // The name's placeholder follows the texts it is made from.
  auto placeholder = [this] { label_->setPlaceholderText(defaultLabel(data(), account_, this->texts())); };
  connect(name_, &QLineEdit::textChanged, this, placeholder);
  connect(host_, &QLineEdit::textChanged, this, placeholder);

  auto* column = new QVBoxLayout(this);
  // The dialog takes the size of its body, which changes with the kind of account and the sign-in.
  column->setSizeConstraint(QLayout::SetFixedSize);
  body_ = new Body(first, [this](Body& context, Body::Bloc&, const AccountDialogData& data) {
    return build(context, data);
  });
  column->addWidget(body_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Cancel);
  auto* primary = buttons->addButton(account_ ? QStringLiteral("Save") : title(first.provider, false),
                                     QDialogButtonBox::AcceptRole);
  primary->setObjectName(QStringLiteral("account-save"));
  primary->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(primary, &QPushButton::clicked, this, &AccountDialog::save);
  column->addWidget(buttons);
  if (!account_ && first.provider == AccountProvider::git) name_->setFocus();
}

AccountDialog::~AccountDialog() = default;

const AccountDialogData& AccountDialog::data() const { return body_->feature().data(); }

AccountDialogTexts AccountDialog::texts() const {
  return {label_->text(), host_->text(), name_->text(), email_->text(), sshKey_->text(), signingKey_->text()};
}

void AccountDialog::update(AccountDialogData next) { body_->feature().update(std::move(next)); }

QWidget* AccountDialog::labelField() {
  label_->setPlaceholderText(defaultLabel(data(), account_, texts()));
  return new LabeledField(QStringLiteral("Name in vexa"), label_);
}

QWidget* AccountDialog::keyField(QLineEdit* field, const QString& placeholder) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  field->setPlaceholderText(placeholder);
  layout->addWidget(field, 1);
  auto* choose = new QPushButton(QStringLiteral("Choose…"), row);
  QPointer<QLineEdit> target(field);
  connect(choose, &QPushButton::clicked, this, [this, target]() -> void {
    [](QPointer<AccountDialog> self, QPointer<QLineEdit> target) -> QCoro::Task<void> {
      const std::optional<QString> path = co_await pickSshKeyFile(self);
      if (path && self && self->isVisible() && target) target->setText(*path);
    }(QPointer<AccountDialog>(this), target);
  });
  layout->addWidget(choose);
  return row;
}

QWidget* AccountDialog::build(Body&, const AccountDialogData& data) {
  // The six fields outlive every body: they are taken back before the old body goes.
  for (QLineEdit* field : {label_, host_, name_, email_, sshKey_, signingKey_}) {
    field->setParent(this);
    field->hide();
  }
  setWindowTitle(title(data.provider, account_.has_value()));
  auto* body = new QWidget;
  body->setFixedWidth(500);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (account_) {
    const int shared = workspace_.accountUsage(account_->id).workspaces;
    if (shared > 1) {
      QLabel* note = caption(QStringLiteral("Shared by %1 workspaces: a change applies to each.").arg(shared), body);
      note->setObjectName(QStringLiteral("account-shared"));
      column->addWidget(note);
    }
  }
  const std::optional<QString> login = signedInAs(data, account_);
  if (data.provider == AccountProvider::git) {
    auto* names = new QWidget(body);
    auto* row = new QHBoxLayout(names);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new LabeledField(QStringLiteral("Author name"), name_));
    row->addWidget(new LabeledField(QStringLiteral("Author email"), email_));
    column->addWidget(names);
    AppSelect<QString> signing;
    signing.value = data.signing;
    signing.semanticLabel = QStringLiteral("Commit signing");
    signing.options = {{"", QStringLiteral("Repository Git settings")},
                       {"ssh", QStringLiteral("SSH key")},
                       {"openpgp", QStringLiteral("OpenPGP key")},
                       {"x509", QStringLiteral("X.509 certificate")},
                       {"none", QStringLiteral("Don't sign")}};
    signing.onChanged = [this](const QString& value) {
      AccountDialogData next = this->data();
      next.signing = value;
      next.error.reset();
      update(next);
    };
    AppSelectField* select = signing.build();
    select->setObjectName(QStringLiteral("account-signing"));
    column->addWidget(new LabeledField(QStringLiteral("Commit signing"), select));
    if (data.signing == QLatin1String("ssh")) {
      column->addWidget(caption(QStringLiteral("Signing key"), body));
      column->addWidget(keyField(signingKey_, QStringLiteral("~/.ssh/id_ed25519.pub")));
    } else if (data.signing == QLatin1String("openpgp") || data.signing == QLatin1String("x509")) {
      signingKey_->setPlaceholderText(data.signing == QLatin1String("x509")
                                          ? QStringLiteral("Certificate ID")
                                          : QStringLiteral("Key ID, for example 3AA5C34371567BD2"));
      column->addWidget(new LabeledField(QStringLiteral("Signing key"), signingKey_));
    }
    column->addWidget(labelField());
    column->addWidget(caption(QStringLiteral("Only commits made in vexa use it. Repository and global Git settings "
                                             "stay as they are; signing programs and allowed signers still come "
                                             "from them."),
                              body));
  } else if (forProvider(data.provider)) {
    if (!account_) {
      AppSegmentedControl::Config kinds;
      kinds.segments = {{QChar(kCodeGlyph), QStringLiteral("GitHub"), QStringLiteral("account-kind-github")},
                        {QChar(kCodeGlyph), QStringLiteral("GitLab"), QStringLiteral("account-kind-gitlab")}};
      kinds.selected = data.provider == AccountProvider::github ? 0 : 1;
      kinds.expand = true;
      kinds.onChanged = [this](int index) {
        QString host = host_->text();
        const AccountDialogData next =
            pickProvider(this->data(), index == 0 ? AccountProvider::github : AccountProvider::gitlab, host);
        host_->setText(host);
        update(next);
      };
      column->addWidget(new AppSegmentedControl(kinds, body));
    }
    host_->setPlaceholderText(data.provider == AccountProvider::github
                                  ? QStringLiteral("github.com or github.example.com")
                                  : QStringLiteral("gitlab.com or gitlab.example.com"));
    host_->setReadOnly(login.has_value());
    column->addWidget(new LabeledField(QStringLiteral("Server"), host_));

    auto* signInButton = new QPushButton(login ? QStringLiteral("Sign in again…") : QStringLiteral("Sign in…"));
    signInButton->setObjectName(QStringLiteral("account-sign-in"));
    connect(signInButton, &QPushButton::clicked, this, [this] { signIn(); });
    SettingsRow::Config card;
    card.trailing = signInButton;
    if (!login) {
      card.leading = QChar(kSignInGlyph);
      card.title = QStringLiteral("Not signed in");
      card.subtitle = QStringLiteral("Sign in to list your repositories, read CI and reviews, and use HTTPS with Git.");
    } else if (!data.signIn) {
      card.leading = QChar(kVerifiedGlyph);
      card.leadingColor = StatusColors::of(this).success.toQColor();
      card.title = QStringLiteral("Verified as @") + *login;
      card.subtitle = QStringLiteral("Sign in again when Pipelines or Git says its token is missing or expired.");
    } else {
      card.leading = QChar(kVerifiedGlyph);
      card.leadingColor = StatusColors::of(this).success.toQColor();
      card.title = QStringLiteral("Signed in as @") + *login;
      card.subtitle = QStringLiteral("Kept in vexa’s encrypted storage once you save.");
    }
    auto* cardRow = new SettingsRow(card);
    cardRow->setObjectName(QStringLiteral("account-sign-in-row"));
    column->addWidget(new SettingsGroup(QString(), QString(), nullptr, {cardRow}, body));

    const bool https = httpsAvailable(data, account_);
    auto* httpsSwitch = new AppSwitch(
        https && data.httpsToken,
        [this](bool on) {
          AccountDialogData next = this->data();
          next.httpsToken = on;
          update(next);
        },
        QStringLiteral("HTTPS with this sign-in"));
    httpsSwitch->setObjectName(QStringLiteral("account-https-token"));
    httpsSwitch->setEnabled(https);
    SettingsRow::Config httpsRow;
    httpsRow.title = QStringLiteral("HTTPS with this sign-in");
    httpsRow.subtitle = login ? QStringLiteral("Git over HTTPS sends this sign-in's token.") : QStringLiteral("Sign in first.");
    httpsRow.trailing = httpsSwitch;
    httpsRow.enabled = https;
    if (https) {
      httpsRow.onTap = [this] {
        AccountDialogData next = this->data();
        next.httpsToken = !next.httpsToken;
        update(next);
      };
    }
    SettingsRow::Config sshRow;
    sshRow.leading = QChar(kKeyGlyph);
    sshRow.title = QStringLiteral("SSH key");
    sshRow.subtitle = QStringLiteral("Empty uses the SSH agent and your SSH config.");
    sshRow.below = keyField(sshKey_, QStringLiteral("~/.ssh/id_ed25519_work"));
    column->addWidget(new SettingsGroup(QStringLiteral("Use for Git"),
                                        QStringLiteral("Fetch, pull, push and clone use it where a workspace or "
                                                       "project picks this account."),
                                        nullptr, {new SettingsRow(httpsRow), new SettingsRow(sshRow)}, body));
    column->addWidget(labelField());
  } else {
    column->addWidget(labelField());
  }
  if (data.error) {
    QLabel* error = plainLabel(*data.error, 13, 400, TextRole::error, body);
    error->setWordWrap(true);
    error->setObjectName(QStringLiteral("account-error"));
    column->addWidget(error);
  }
  for (QLineEdit* field : {label_, host_, name_, email_, sshKey_, signingKey_}) {
    if (field->parentWidget() != this) field->show();
  }
  return body;
}

void AccountDialog::save() {
  std::variant<AccountDialogResult, QString> outcome =
      AccountDialogRules::save(data(), account_, texts(), workspace_.newAccountId());
  if (const QString* error = std::get_if<QString>(&outcome)) {
    AccountDialogData next = data();
    if (next.error == *error) return;
    next.error = *error;
    update(next);
    return;
  }
  result_ = std::get<AccountDialogResult>(std::move(outcome));
  accept();
}

QCoro::Task<void> AccountDialog::signIn() {
  QString host;
  std::optional<QString> refusal;
  try {
    host = CiRemote::normalizeHost(hostShown(data(), texts()));
  } catch (const CiFailure& failure) {
    refusal = failure.message();
  }
  AccountDialogData cleared = data();
  cleared.error = refusal;
  update(cleared);
  if (refusal) co_return;
  std::optional<QString> expected;
  if (account_ && account_->provider == data().provider) expected = account_->verifiedUserId;
  const CiProvider provider = *ciProvider(data().provider);
  QPointer<AccountDialog> self(this);
  SignInDialog dialog = signInDialog_;
  if (!dialog) dialog = showProviderSignIn;
  const std::optional<ProviderSignIn> result = co_await dialog(this, host, provider, expected);
  if (!self || !result || !isVisible()) co_return;
  QString skip;
  if (account_) skip = account_->id;
  AccountDialogData next = data();
  if (const std::optional<AccountProfile> existing = alreadyAdded(workspace_.settings().accounts, *result, skip)) {
    next.error = alreadyAddedMessage(*result, *existing);
    update(next);
    co_return;
  }
  host_->setText(QUrl(result->host).authority());
  next.signIn = result;
  next.error.reset();
  update(next);
}

QCoro::Task<std::optional<AccountDialogResult>> showAccountDialog(QWidget* context, GitWorkspace& workspace,
                                                                  std::optional<AccountProfile> account,
                                                                  bool identity) {
  QPointer<AccountDialog> dialog =
      new AccountDialog(workspace, std::move(account), identity, context ? context->window() : nullptr);
  std::optional<AccountDialogResult> result;
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &result] { result = dialog->result(); });
  co_await openDialog(dialog);
  co_return result;
}

}  // namespace vexa
