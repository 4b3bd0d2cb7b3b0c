#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QHBoxLayout;

namespace vexa {

class RepositoryPageState;

// The "Git output" dialog of a window: the page's last operation with its status, its output and,
// while it can be stopped, a Stop button. It follows the operation as it runs.
class GitOutputDialog : public QDialog {
  Q_OBJECT

 public:
  GitOutputDialog(RepositoryPageState& state, QWidget* parent = nullptr);

  QString statusText() const;
  QString outputText() const;

 private:
  void refresh();

  RepositoryPageState* state_;
  QHBoxLayout* statusRow_ = nullptr;
  QWidget* spinner_ = nullptr;
  QLabel* status_ = nullptr;
  QPlainTextEdit* output_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* stop_ = nullptr;
  QString shown_;
};

// Opens the dialog over the host; returns at once.
void showGitOutput(QWidget* host, RepositoryPageState& state);

}  // namespace vexa
