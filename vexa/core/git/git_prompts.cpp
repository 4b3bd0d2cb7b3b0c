#include "vexa/core/git/git_prompts.h"

#include <QRegularExpression>
#include <algorithm>

namespace vexa {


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

QStringList GitPromptRetry::argumentsFor(const QStringList& first) const {
  QStringList leading;
  qsizetype index = 0;
  while (index + 1 < first.size() && first[index] == QLatin1String("-c")) {
    const QString& setting = first[index + 1];
    if (!setting.startsWith(QLatin1String("credential."), Qt::CaseInsensitive)) leading << first[index] << setting;
    index += 2;
  }
  return leading + arguments + first.mid(index);
}

QMap<QString, QString> GitPromptRetry::environmentFor(QMap<QString, QString> first) const {
  first.remove(QStringLiteral("GIT_SSH_COMMAND"));
  for (auto it = environment.cbegin(); it != environment.cend(); ++it) first.insert(it.key(), it.value());
  return first;
}

GitPrompt GitPrompt::parse(const QString& text, const std::optional<GitPromptOrigin>& origin) {
  static const QRegularExpression credential(QStringLiteral("^(?:Username|Password) for '(.+)':$"));
  static const QRegularExpression bare(QStringLiteral("^(Username|Password)\\b"));
  static const QRegularExpression hostKey(QStringLiteral("The authenticity of host '([^']+)' can't be established"));
  static const QRegularExpression fingerprint(QStringLiteral("^\\S+ key fingerprint is \\S+?\\.?$"),
                                              QRegularExpression::MultilineOption);
  static const QRegularExpression secret(
      QStringLiteral("^Enter (?:passphrase|PIN) for (?:key )?'?([^':]+?)'?\\s*:\\s*$"));
  GitPrompt prompt;
  prompt.text = text;
  prompt.origin = origin;
  const QString trimmed = text.trimmed();
  if (const auto match = credential.match(trimmed); match.hasMatch()) {
    prompt.kind = GitPromptKind::credential;
    prompt.target = match.captured(1);
  } else if (bare.match(trimmed).hasMatch()) {
    prompt.kind = GitPromptKind::other;
  } else if (const auto host = hostKey.match(text);
             host.hasMatch() && text.contains(QLatin1String("Are you sure you want to continue connecting"))) {
    prompt.kind = GitPromptKind::hostKey;
    prompt.target = host.captured(1);
    // Line-wise: a carriage return would keep "$" from matching.
    QString lines = text;
    lines.remove(QLatin1Char('\r'));
    if (const auto line = fingerprint.match(lines); line.hasMatch()) {
      QString found = line.captured(0);
      if (found.endsWith(QLatin1Char('.'))) found.chop(1);
      prompt.fingerprint = found;
    }
  } else if (const auto key = secret.match(trimmed); key.hasMatch()) {
    prompt.kind = GitPromptKind::secret;
    prompt.target = key.captured(1);
  }
  return prompt;
}

bool GitPrompt::asksUsername() const {
  if (kind != GitPromptKind::credential) return false;
  qsizetype i = 0;
  while (i < text.size() && text.at(i).isSpace()) ++i;
  return i < text.size() && text.at(i) == QLatin1Char('U');
}

}  // namespace vexa
