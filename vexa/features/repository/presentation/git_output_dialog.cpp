#include "vexa/features/repository/presentation/git_output_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "vexa/features/repository/bloc/repository_page_state.h"
#include "vexa_ui/src/widgets/activity_indicators.h"

namespace vexa {

GitOutputDialog::GitOutputDialog(RepositoryPageState& state, QWidget* parent) : QDialog(parent), state_(&state) {
  setObjectName(QStringLiteral("git-output"));
  auto* column = new QVBoxLayout(this);
  statusRow_ = new QHBoxLayout();
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("git-output-status"));
  status_->setTextFormat(Qt::PlainText);
  statusRow_->addWidget(status_, 1);
  column->addLayout(statusRow_);
  output_ = new QPlainTextEdit(this);
  output_->setObjectName(QStringLiteral("git-output-text"));
  output_->setAccessibleName(QStringLiteral("Git output"));
  output_->setReadOnly(true);
  output_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono = output_->font();
  mono.setFamilies({QStringLiteral("VexaMono"), QStringLiteral("monospace")});
  mono.setPixelSize(12);
  output_->setFont(mono);
  output_->setMinimumSize(720, 400);
  column->addWidget(output_, 1);
  auto* buttons = new QDialogButtonBox(this);
  copy_ = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
  connect(copy_, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(state_->operation().shownOutput()); });
  stop_ = buttons->addButton(QStringLiteral("Stop"), QDialogButtonBox::ActionRole);
  stop_->setObjectName(QStringLiteral("git-output-stop"));
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (const auto& stop = state_->operation().stop) stop->stop();
  });
  QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(buttons);
  connect(&state, &RepositoryPageState::changed, this, &GitOutputDialog::refresh);
  refresh();
  close->setFocus(Qt::OtherFocusReason);
}

QString GitOutputDialog::statusText() const { return status_->text(); }

QString GitOutputDialog::outputText() const { return output_->toPlainText(); }

void GitOutputDialog::refresh() {
  const PageOperation& operation = state_->operation();
  setWindowTitle(operation.title.isEmpty() ? QStringLiteral("Git output") : operation.title);
  const bool running = operation.running.has_value();
  const std::optional<double> fraction = operation.progress ? operation.progress->fraction() : std::nullopt;
  delete spinner_;
  spinner_ = nullptr;
  if (running) {
    auto* spinner = new AppSpinner(fraction, 2, this);
    spinner->setFixedSize(12, 12);
    statusRow_->insertWidget(0, spinner);
    spinner_ = spinner;
  }
  QString status;
  if (running) {
    status = operation.progress ? operation.progress->summary() : QStringLiteral("Running…");
  } else {
    status = operation.outcome.value_or(QStringLiteral("No Git operation ran in this window yet."));
  }
  status_->setText(status_->fontMetrics().elidedText(status, Qt::ElideRight, 680));
  status_->setToolTip(status);
  const QString text = operation.output.isEmpty() ? QStringLiteral("Git has written nothing yet.") : operation.shownOutput();
  if (text != shown_) {
    shown_ = text;
    output_->setPlainText(text);
    output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
  }
  copy_->setEnabled(!operation.output.isEmpty());
  stop_->setVisible(operation.canStop);
  stop_->setEnabled(operation.stop != nullptr);
}

void showGitOutput(QWidget* host, RepositoryPageState& state) {
  auto* dialog = new GitOutputDialog(state, host);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace vexa
