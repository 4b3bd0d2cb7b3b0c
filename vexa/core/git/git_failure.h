#pragma once

#include <QString>
#include <optional>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

// Every failure of a git operation. The message is a whole sentence that screens show unchanged;
// exitCode is git's, when git ran to its end.
class GitFailure : public Failure {
 public:
  explicit GitFailure(QString error, std::optional<int> exitCode = std::nullopt);
  const QString& error() const { return message(); }
  std::optional<int> exitCode() const { return exitCode_; }
  QString kind() const override { return QStringLiteral("GitFailure"); }

 private:
  std::optional<int> exitCode_;
};

// Install advice for a missing or unusable git or git-lfs.
struct GitInstallHint {
  QString problem;
  QString action;
  std::optional<QString> command;
  QString page;
  bool restart = false;

  // "<action>: <command>" (", then quit and open vexa again." when a restart is needed), or
  // "<action>: <page>" without a command.
  QString text() const;
  bool operator==(const GitInstallHint&) const = default;

  static GitInstallHint notFound();  // of this platform
  static GitInstallHint lfs();
  static GitInstallHint xcodeLicense();
  static GitInstallHint commandLineTools();
  // The Git download page of a platform ("macos", "windows", "linux"); the general page otherwise.
  static QString downloadPage(const QString& platform);
};

// A stoppable transfer was stopped.
class GitStopped : public GitFailure {
 public:
  explicit GitStopped(QString subcommand);
  const QString& subcommand() const { return subcommand_; }
  QString kind() const override { return QStringLiteral("GitStopped"); }

 private:
  QString subcommand_;
};

// Git cannot be started, or says it cannot run.
class GitMissing : public GitFailure {
 public:
  explicit GitMissing(GitInstallHint hint, std::optional<int> exitCode = std::nullopt,
                      std::optional<QString> output = std::nullopt,
                      std::optional<QString> reason = std::nullopt);
  const GitInstallHint& hint() const { return hint_; }
  const std::optional<QString>& reason() const { return reason_; }
  QString kind() const override { return QStringLiteral("GitMissing"); }

  // From the message of the error that kept git from starting.
  static GitMissing notFound(const QString& startError);
  // From git's standard error, when it shows that git cannot run; none otherwise.
  static std::optional<GitMissing> fromErrors(const QString& errors, std::optional<int> exitCode);

 private:
  GitInstallHint hint_;
  std::optional<QString> reason_;
};

// git-lfs is needed but not installed.
class GitLfsMissing : public GitFailure {
 public:
  using GitFailure::GitFailure;
  QString kind() const override { return QStringLiteral("GitLfsMissing"); }
  static std::optional<GitLfsMissing> fromErrors(const QString& errors, std::optional<int> exitCode);
};

// A partial clone lacks an object and may not fetch it now.
class GitContentMissing : public GitFailure {
 public:
  using GitFailure::GitFailure;
  QString kind() const override { return QStringLiteral("GitContentMissing"); }
};

// The sentence for git's refusal to ask for an HTTPS user name or password; none for other text.
std::optional<QString> signInMissing(const QString& errors);

// Moves git's "hint:" lines after all other lines, keeping both groups in order.
QString hintsLast(const QString& text);

}  // namespace vexa
