#include "vexa/features/sidebar/presentation/stack_on_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/controls/app_dialogs.h"
#include "vexa_ui/src/controls/app_select.h"

namespace vexa {

namespace {

QPushButton* button(const QString& text, const QString& variant, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setProperty("variant", variant);
  b->setAutoDefault(false);
  b->setDefault(false);
  return b;
}

}  // namespace

StackOnDialog::StackOnDialog(Check check, const QString& branch, std::optional<QString> current, Parents parents,
                             QWidget* parent)
    : QDialog(parent), check_(std::move(check)), current_(std::move(current)), parents_(std::move(parents)) {
  setObjectName(QStringLiteral("stack-on-dialog"));
  const QString title = QStringLiteral("Stack ") + branch + QStringLiteral(" on\u2026");
  setWindowTitle(title);
  for (const auto& [label, ref] : parents_) {
    if (current_ && ref == *current_) parent_ = ref;
  }
  if (!parent_ && !parents_.isEmpty()) parent_ = parents_.first().second;

  auto* column = new QVBoxLayout(this);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("dialog-title"));
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* body = new QWidget(this);
  body->setFixedWidth(460);
  auto* fields = new QVBoxLayout(body);
  fields->setContentsMargins(0, 0, 0, 0);
  if (parents_.isEmpty()) {
    auto* none = new QLabel(QStringLiteral("No other branch to stack it on."), body);
    none->setObjectName(QStringLiteral("stack-on-none"));
    fields->addWidget(none);
  } else {
    fields->addWidget(new QLabel(QStringLiteral("Parent branch"), body));
    AppSelectField::Config config;
    for (const auto& [label, ref] : parents_) {
      AppSelectOptionView option;
      option.label = label;
      option.key = ref;
      config.options.push_back(option);
    }
    config.semanticLabel = QStringLiteral("Parent branch");
    config.onChanged = [this](int index) { choose(index); };
    select_ = new AppSelectField(std::move(config), body);
    select_->setObjectName(QStringLiteral("stack-on-parent"));
    fields->addWidget(select_);
  }
  auto* explanation = new QLabel(QStringLiteral("The branch list and Agents then say when the parent has new commits, "
                                                "was rewritten or merged. Nothing is rebased, merged or pushed."),
                                 body);
  explanation->setWordWrap(true);
  fields->addWidget(explanation);
  errorLabel_ = new QLabel(body);
  errorLabel_->setObjectName(QStringLiteral("stack-on-error"));
  errorLabel_->setProperty("role", QStringLiteral("error"));
  errorLabel_->setWordWrap(true);
  fields->addWidget(errorLabel_);
  column->addWidget(body);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = button(QStringLiteral("Cancel"), QStringLiteral("text"), this);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  stack_ = button(QStringLiteral("Stack"), QStringLiteral("filled"), this);
  stack_->setObjectName(QStringLiteral("confirm-stack-on"));
  connect(stack_, &QPushButton::clicked, this, [this] { submit(); });
  actions->addWidget(cancel);
  actions->addWidget(stack_);
  column->addLayout(actions);
  render();
}

void StackOnDialog::choose(int index) {
  if (busy_ || index < 0 || index >= parents_.size()) return;
  parent_ = parents_[index].second;
  error_.reset();
  render();
}

QCoro::Task<void> StackOnDialog::submit() {
  if (!parent_ || busy_) co_return;
  const QString chosen = *parent_;
  busy_ = true;
  error_.reset();
  render();
  QPointer<StackOnDialog> self(this);
  // The dialog may close while the check runs: the check must not live in it meanwhile.
  const Check check = check_;
  std::optional<QString> problem;
  try {
    problem = co_await check(chosen);
  } catch (const std::exception& failure) {
    problem = describeError(failure);
  }
  if (!self || !isVisible()) co_return;
  busy_ = false;
  if (!problem) {
    done(QDialog::Accepted);
    co_return;
  }
  error_ = problem;
  render();
}

void StackOnDialog::render() {
  if (select_) {
    std::optional<int> index;
    for (qsizetype i = 0; i < parents_.size(); ++i) {
      if (parent_ && parents_[i].second == *parent_) index = static_cast<int>(i);
    }
    select_->setSelected(index);
    select_->setEnabled(!busy_);
  }
  errorLabel_->setText(error_.value_or(QString()));
  errorLabel_->setVisible(error_.has_value());
  stack_->setEnabled(parent_ && parent_ != current_ && !busy_);
}

QCoro::Task<std::optional<QString>> showStackOnDialog(QWidget* context, StackOnDialog::Check check, QString branch,
                                                      std::optional<QString> current, StackOnDialog::Parents parents) {
  auto* dialog = new StackOnDialog(std::move(check), branch, std::move(current), std::move(parents),
                                   context ? context->window() : nullptr);
  auto chosen = std::make_shared<std::optional<QString>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
  const int result = co_await openDialog(dialog);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *chosen;
}

}  // namespace vexa
