#include "vexa/shared/widgets/git_prompt_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/controls/small_controls.h"
#include "vexa_ui/src/widgets/control_colors.h"
#include "vexa_ui/src/widgets/notice_text.h"

namespace vexa {

QString GitPromptDialog::contextLine(const GitPrompt& prompt) {
  if (!prompt.origin) return {};
  QString line = prompt.origin->action;
  if (prompt.origin->folder) {
    QString folder = *prompt.origin->folder;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    line += QStringLiteral(" in ") + folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
  }
  return line;
}

QStringList GitPromptDialog::hostKeyParagraphs(const GitPrompt& prompt) {
  QStringList out;
  const QString context = contextLine(prompt);
  if (!context.isEmpty()) out << context;
  out << QStringLiteral("SSH has not connected to ") + prompt.target.value_or(QString()) + QStringLiteral(" before.");
  if (prompt.fingerprint) out << *prompt.fingerprint;
  out << QStringLiteral(
      "Compare the fingerprint with the one your Git provider publishes. Trusting it adds the host to "
      "~/.ssh/known_hosts; a changed key is still refused.");
  return out;
}

bool GitPromptDialog::asksPin(const GitPrompt& prompt) { return prompt.text.contains(QStringLiteral("PIN")); }

GitPromptDialog::GitPromptDialog(GitPrompt prompt, QWidget* parent) : QDialog(parent), prompt_(std::move(prompt)) {
  setObjectName(QStringLiteral("git-prompt-dialog"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  QString title;
  if (prompt_.kind == GitPromptKind::hostKey) {
    title = QStringLiteral("Trust this host?");
    column->addWidget(plainLabel(title, 20, 600, TextRole::onSurface, this));
    auto* text = new NoticeText(hostKeyParagraphs(prompt_).join(QStringLiteral("\n\n")), this);
    text->setObjectName(QStringLiteral("prompt-text"));
    text->setFixedWidth(480);
    column->addWidget(text);
    auto* reject = new QPushButton(QStringLiteral("Reject"), this);
    reject->setObjectName(QStringLiteral("reject-host"));
    reject->setProperty("variant", QStringLiteral("text"));
    reject->setAutoDefault(false);
    connect(reject, &QPushButton::clicked, this, [this] { answerWith(QStringLiteral("no")); });
    auto* trust = new QPushButton(QStringLiteral("Trust and connect"), this);
    trust->setObjectName(QStringLiteral("trust-host"));
    trust->setProperty("variant", QStringLiteral("filled"));
    trust->setAutoDefault(false);
    connect(trust, &QPushButton::clicked, this, [this] { answerWith(QStringLiteral("yes")); });
    actions->addWidget(reject);
    actions->addWidget(trust);
  } else {
    const bool pin = asksPin(prompt_);
    title = pin ? QStringLiteral("Security key PIN") : QStringLiteral("Unlock SSH key");
    column->addWidget(plainLabel(title, 20, 600, TextRole::onSurface, this));
    auto* content = new QWidget(this);
    content->setFixedWidth(440);
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    const QString context = contextLine(prompt_);
    if (!context.isEmpty()) {
      auto* asks = plainLabel(context + QStringLiteral(" asks for it."), 13, 400, TextRole::secondary, content);
      asks->setObjectName(QStringLiteral("prompt-context"));
      body->addWidget(asks);
    }
    auto* subject = new NoticeText(prompt_.target.value_or(prompt_.text.trimmed()), content);
    subject->setObjectName(QStringLiteral("prompt-subject"));
    body->addWidget(subject);
    body->addSpacing(12);
    secret_ = new QLineEdit(content);
    secret_->setObjectName(QStringLiteral("prompt-secret"));
    secret_->setEchoMode(QLineEdit::Password);
    secret_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    secret_->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 Qt::ImhHiddenText);
    connect(secret_, &QLineEdit::returnPressed, this, [this] { answerWith(secret_->text()); });
    body->addWidget(new LabeledField(pin ? QStringLiteral("PIN") : QStringLiteral("Passphrase"), secret_, content));
    body->addSpacing(8);
    auto* note = plainLabel(QStringLiteral("Used for this connection only; vexa does not store it. Add the key to your "
                                           "SSH agent to avoid this question."),
                            12, 400, TextRole::secondary, content);
    note->setWordWrap(true);
    body->addWidget(note);
    column->addWidget(content);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel-secret"));
    cancel->setProperty("variant", QStringLiteral("text"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* submit = new QPushButton(pin ? QStringLiteral("Continue") : QStringLiteral("Unlock"), this);
    submit->setObjectName(QStringLiteral("submit-secret"));
    submit->setProperty("variant", QStringLiteral("filled"));
    submit->setAutoDefault(false);
    connect(submit, &QPushButton::clicked, this, [this] { answerWith(secret_->text()); });
    actions->addWidget(cancel);
    actions->addWidget(submit);
    secret_->setFocus(Qt::OtherFocusReason);
  }
  column->addLayout(actions);
  // Which window and repository asked.
  const QString asker = parent ? parent->window()->windowTitle() : QString();
  setWindowTitle(asker.isEmpty() ? title : title + QStringLiteral(" — ") + asker);
  new EscapeCloses(this);
}

GitPromptDialog::~GitPromptDialog() {
  // The secret lives only while the dialog is open.
  if (secret_) {
    secret_->setText(QString(secret_->text().size(), QLatin1Char(' ')));
    secret_->clear();
  }
}

void GitPromptDialog::answerWith(const QString& text) {
  GitPromptAnswer answer;
  answer.text = text;
  answer_ = answer;
  accept();
}

GitPromptDialogPresenter::GitPromptDialogPresenter(QWidget* window) : window_(window) {}

QCoro::Task<std::optional<GitPromptAnswer>> GitPromptDialogPresenter::present(GitPrompt prompt) {
  if (prompt.kind == GitPromptKind::credential) {
    // User names and passwords belong to the sign-in dialog, which is not built yet.
    AppToast toast;
    toast.title = QStringLiteral("Sign-in needed");
    toast.message = kSignInDeclined;
    toast.kind = AppToastKind::warning;
    toast.duration = Millis(6000);
    if (window_) showAppToast(window_, toast);
    co_return std::nullopt;
  }
  if (prompt.kind != GitPromptKind::hostKey && prompt.kind != GitPromptKind::secret) co_return std::nullopt;
  QPointer<GitPromptDialog> dialog = new GitPromptDialog(std::move(prompt), window_ ? window_->window() : nullptr);
  std::optional<GitPromptAnswer> answer;
  QObject::connect(dialog, &QDialog::finished, dialog, [&answer, dialog] { answer = dialog->answer(); });
  co_await openDialog(dialog);
  co_return answer;
}

}  // namespace vexa
