#include "vexa/core/git/git_failure.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace vexa {

namespace {

const QString kMacPage = QStringLiteral("https://git-scm.com/download/mac");

QString missingMessage(const GitInstallHint& hint, const std::optional<QString>& output,
                       const std::optional<QString>& reason) {
  QString message = hint.problem;
  if (reason) message += QStringLiteral(" (") + *reason + QLatin1Char(')');
  message += QStringLiteral(". ") + hint.text();
  if (output) message += QLatin1Char('\n') + *output;
  return message;
}

}  // namespace

GitFailure::GitFailure(QString error, std::optional<int> exitCode)
    : Failure(std::move(error)), exitCode_(exitCode) {}

QString GitInstallHint::text() const {
  if (!command) return action + QStringLiteral(": ") + page;
  QString text = action + QStringLiteral(": ") + *command;
  if (restart) text += QStringLiteral(", then quit and open vexa again.");
  return text;
}

QString GitInstallHint::downloadPage(const QString& platform) {
  if (platform == QLatin1String("macos")) return kMacPage;
  if (platform == QLatin1String("windows")) return QStringLiteral("https://git-scm.com/download/win");
  if (platform == QLatin1String("linux")) return QStringLiteral("https://git-scm.com/download/linux");
  return QStringLiteral("https://git-scm.com/downloads");
}

// Git comes from the distribution's packages here; installing it puts it on the PATH the
// running application already has, so no restart is asked for.
GitInstallHint GitInstallHint::notFound() {
  return {QStringLiteral("Git is not installed or not on PATH"),
          QStringLiteral("Install Git with your package manager in a terminal"),
          QStringLiteral("sudo apt install git"), downloadPage(QStringLiteral("linux")), false};
}

GitInstallHint GitInstallHint::lfs() {
  return {QStringLiteral("This repository uses Git LFS, but Git cannot find git-lfs"),
          QStringLiteral("Install Git LFS in a terminal"), QStringLiteral("sudo apt install git-lfs"),
          QStringLiteral("https://git-lfs.com"), false};
}

GitInstallHint GitInstallHint::xcodeLicense() {
  return {QStringLiteral("Git cannot run until the Xcode license is accepted"),
          QStringLiteral("Read and accept it in a terminal"), QStringLiteral("sudo xcodebuild -license"),
          kMacPage, false};
}

GitInstallHint GitInstallHint::commandLineTools() {
  return {QStringLiteral("Git needs Apple's Command Line Tools, which are not installed"),
          QStringLiteral("Install them in a terminal"), QStringLiteral("xcode-select --install"), kMacPage,
          false};
}

GitStopped::GitStopped(QString subcommand)
    : GitFailure(QStringLiteral("Stopped. Git ") + subcommand +
                 QStringLiteral(" ended before it finished; refresh to see where the branches are now.")),
      subcommand_(std::move(subcommand)) {}

GitMissing::GitMissing(GitInstallHint hint, std::optional<int> exitCode, std::optional<QString> output,
                       std::optional<QString> reason)
    : GitFailure(missingMessage(hint, output, reason), exitCode),
      hint_(std::move(hint)),
      reason_(std::move(reason)) {}

GitMissing GitMissing::notFound(const QString& startError) {
  QString reason = startError.trimmed();
  // Spaces between the final full stops go too, so a message of only stops and spaces is empty.
  while (!reason.isEmpty() && (reason.endsWith(QLatin1Char('.')) || reason.back().isSpace())) reason.chop(1);
  return GitMissing(GitInstallHint::notFound(), std::nullopt, std::nullopt,
                    reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
}

std::optional<GitMissing> GitMissing::fromErrors(const QString& errors, std::optional<int> exitCode) {
  std::optional<GitInstallHint> hint;
  if (errors.contains(QLatin1String("invalid active developer path")) ||
      errors.contains(QLatin1String("No developer tools were found"))) {
    hint = GitInstallHint::commandLineTools();
  } else if (errors.contains(QLatin1String("xcodebuild -license"))) {
    hint = GitInstallHint::xcodeLicense();
  }
  if (!hint) return std::nullopt;
  return GitMissing(*hint, exitCode, errors.trimmed());
}

std::optional<GitLfsMissing> GitLfsMissing::fromErrors(const QString& errors,
                                                       std::optional<int> exitCode) {
  static const QRegularExpression pattern(QStringLiteral(
      "git-lfs: (command )?not found|'lfs' is not a git command|'git-lfs' was not found on your path"));
  if (!pattern.match(errors).hasMatch()) return std::nullopt;
  const GitInstallHint hint = GitInstallHint::lfs();
  return GitLfsMissing(hint.problem + QStringLiteral(". ") + hint.text() + QLatin1Char('\n') +
                           errors.trimmed(),
                       exitCode);
}

std::optional<QString> signInMissing(const QString& errors) {
  static const QRegularExpression refused(QStringLiteral(
      "could not read (?:Username|Password) for '([^']+)': terminal prompts disabled"));
  static const QRegularExpression askpass(QStringLiteral(
      "^error: unable to read askpass response from '[^']*/vexa-(prompts|askpass)-[^']*'$"));
  const auto match = refused.match(errors);
  if (!match.hasMatch()) return std::nullopt;
  const QString remote = match.captured(1);
  const QUrl url(remote, QUrl::StrictMode);
  const QString host = url.isValid() ? url.host() : QString();

  const QStringList lines = errors.split(QLatin1Char('\n'));
  bool transportSpecific = false;
  QStringList kept;
  for (const QString& line : lines) {
    const auto lineMatch = askpass.match(line);
    if (lineMatch.hasMatch()) {
      if (lineMatch.captured(1) == QLatin1String("askpass")) transportSpecific = true;
    } else {
      kept << line;
    }
  }
  const QString accountStep =
      QStringLiteral("add a ") + (host.isEmpty() ? QString() : host + QLatin1Char(' ')) +
      QStringLiteral("account in workspace settings → Accounts with HTTPS with this sign-in and pick it "
                     "as the Git transport");
  QString reason;
  QStringList steps;
  if (transportSpecific) {
    reason = QStringLiteral("the Git transport picked here signs in only to its own server");
    steps << accountStep << QStringLiteral("pick Installed Git credentials as the transport");
  } else {
    reason = QStringLiteral("no credential helper had one and no sign-in was given");
    steps << QStringLiteral("sign in once with Git in a terminal so your credential helper keeps the login");
  }
  steps << QStringLiteral("use the SSH URL");
  QString message = QStringLiteral("Git needs a sign-in for ") + remote + QStringLiteral(" and has none: ") +
                    reason + QStringLiteral(". To go on, ") + steps.join(QStringLiteral("; or ")) +
                    QLatin1Char('.');
  for (const QString& line : kept) message += QLatin1Char('\n') + line;
  return message;
}

QString hintsLast(const QString& text) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList others;
  QStringList hints;
  for (const QString& line : lines) {
    (line.startsWith(QLatin1String("hint:")) ? hints : others) << line;
  }
  if (hints.isEmpty()) return text;
  return (others + hints).join(QLatin1Char('\n'));
}

}  // namespace vexa
