#include "vexa/core/git/git_log.h"

#include <QRegularExpression>

#include "vexa_chat/src/base/secret_text.h"

namespace vexa {

Q_LOGGING_CATEGORY(gitLog, "vexa.git", QtWarningMsg)

namespace {

QString withoutHome(QString text) {
  const QString home = qEnvironmentVariable("HOME");
  if (home.size() > 1) text.replace(home, QStringLiteral("~"));
  return text;
}

// Settings whose values name the user or carry a secret.
QString scrubbedSetting(const QString& argument) {
  static const QRegularExpression user(
      QStringLiteral("^((?:credential\\..*\\.)?username=|user\\.(?:name|email)=|"
                     "(?:author|committer)\\.(?:name|email)=)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression header(QStringLiteral("^(http\\..*extraheader=)"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (const auto match = user.match(argument); match.hasMatch()) return match.captured(1) + QStringLiteral("[user]");
  if (const auto match = header.match(argument); match.hasMatch()) return match.captured(1) + QStringLiteral("[token]");
  // An scp-like remote address: "alice@host:path".
  static const QRegularExpression scpUser(QStringLiteral("^[^\\s/@:=]+@([^\\s/:]+:)"));
  QString result = argument;
  return result.replace(scpUser, QStringLiteral("[user]@\\1"));
}

}  // namespace

QString scrubbedGitCommand(const QStringList& arguments, const std::optional<QString>& folder) {
  QStringList parts;
  parts.reserve(arguments.size());
  for (const QString& argument : arguments) parts.append(withoutHome(redactSecrets(scrubbedSetting(argument))));
  QString line = QStringLiteral("git ") + parts.join(QLatin1Char(' '));
  if (folder) line += QStringLiteral(" (in ") + withoutHome(*folder) + QLatin1Char(')');
  return line;
}

void logGitRun(const QStringList& arguments, const std::optional<QString>& folder, const QString& outcome,
               std::chrono::milliseconds duration) {
  if (!gitLog().isDebugEnabled()) return;
  qCDebug(gitLog).noquote() << scrubbedGitCommand(arguments, folder) << outcome << QStringLiteral("in")
                            << QString::number(duration.count()) + QStringLiteral(" ms");
}

}  // namespace vexa
