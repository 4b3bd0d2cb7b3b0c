#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>

#include "vexa/core/git/git_prompts.h"

class QLineEdit;

namespace vexa {

// What git or ssh asks while a command runs: an unknown host key to trust, or a key's passphrase
// or PIN. finished() leaves the answer, or none when the user cancelled.
class GitPromptDialog : public QDialog {
  Q_OBJECT

 public:
  explicit GitPromptDialog(GitPrompt prompt, QWidget* parent = nullptr);
  ~GitPromptDialog() override;

  const std::optional<GitPromptAnswer>& answer() const { return answer_; }
  // "Fetch in repo", or empty without an origin.
  static QString contextLine(const GitPrompt& prompt);
  // The host-key paragraphs, in order.
  static QStringList hostKeyParagraphs(const GitPrompt& prompt);
  static bool asksPin(const GitPrompt& prompt);
  QLineEdit* secretField() const { return secret_; }

 private:
  void answerWith(const QString& text);

  GitPrompt prompt_;
  std::optional<GitPromptAnswer> answer_;
  QLineEdit* secret_ = nullptr;
};

// The git prompt bridge's presenter for one window: host keys and passphrases in the dialog;
// user names and passwords are declined for now, with a sentence in a toast of the window.
class GitPromptDialogPresenter : public GitPromptPresenter {
 public:
  // The window the dialogs belong to, and how it names itself ("vexa · repo").
  explicit GitPromptDialogPresenter(QWidget* window);
  QCoro::Task<std::optional<GitPromptAnswer>> present(GitPrompt prompt) override;

  static inline const QString kSignInDeclined = QStringLiteral(
      "Git asked for a user name or password. vexa cannot sign in here yet: sign in from a terminal or set up a "
      "credential helper, then try again.");

 private:
  QPointer<QWidget> window_;
};

}  // namespace vexa
