#include "vexa/core/git/git_prompts.h"

#include <algorithm>

namespace vexa {

namespace {

class QuietSession : public GitPromptSession {
 public:
  explicit QuietSession(QString id) : id_(std::move(id)) {}
  QString id() const override { return id_; }
  QCoro::Task<void> idle() override { co_return; }
  std::optional<GitPromptRetry> takeRetry() override { return std::nullopt; }
  void close() override {}

 private:
  QString id_;
};

}  // namespace

GitPromptOrigin GitPromptOrigin::of(const std::optional<QString>& folder, const QStringList& arguments,
                                    const std::optional<QString>& action) {
  int index = 0;
  while (index + 1 < arguments.size() && arguments[index] == QLatin1String("-c")) index += 2;
  const QString subcommand = index < arguments.size() ? arguments[index] : QString();
  QStringList operands;
  bool literal = false;
  for (int i = index + 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!literal && argument == QLatin1String("--")) {
      literal = true;
    } else if (literal || !argument.startsWith(QLatin1Char('-'))) {
      operands << argument;
    }
  }
  QString shown;
  if (action) {
    shown = *action;
  } else if (subcommand == QLatin1String("fetch")) {
    const bool request =
        std::any_of(operands.begin(), operands.end(), [](const QString& operand) {
          return operand.startsWith(QLatin1String("refs/pull/")) ||
                 operand.startsWith(QLatin1String("refs/merge-requests/"));
        });
    if (arguments.contains(QLatin1String("--stdin"))) {
      shown = QStringLiteral("Download file versions");
    } else if (request) {
      shown = QStringLiteral("Download a pull or merge request");
    } else {
      shown = QStringLiteral("Fetch");
    }
  } else if (subcommand == QLatin1String("pull")) {
    shown = QStringLiteral("Pull");
  } else if (subcommand == QLatin1String("push")) {
    shown = QStringLiteral("Push");
  } else if (subcommand == QLatin1String("clone")) {
    shown = QStringLiteral("Clone");
  } else if (subcommand == QLatin1String("ls-remote")) {
    shown = QStringLiteral("Check access");
  } else {
    shown = QStringLiteral("Git ") + subcommand;
  }
  GitPromptOrigin origin;
  origin.action = shown;
  if (subcommand != QLatin1String("clone")) origin.folder = folder;
  if (!operands.isEmpty()) origin.remote = operands.first();
  return origin;
}

QCoro::Task<QMap<QString, QString>> GitPrompts::environment() { co_return {}; }

std::shared_ptr<GitPromptSession> GitPrompts::open(const GitPromptOrigin&) {
  return std::make_shared<QuietSession>(QString::number(++sessions_));
}

QCoro::Task<void> GitPrompts::dispose() { co_return; }

}  // namespace vexa
