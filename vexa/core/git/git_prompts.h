#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vexa {

// Where a credential prompt comes from, as the user is shown it.
struct GitPromptOrigin {
  QString action;
  std::optional<QString> folder;
  std::optional<QString> remote;
  bool operator==(const GitPromptOrigin&) const = default;

  static GitPromptOrigin of(const std::optional<QString>& folder, const QStringList& arguments,
                            const std::optional<QString>& action);
};

// A sign-in dialog's request to run the command once more with another transport.
struct GitPromptRetry {
  QStringList arguments;               // placed before the command's arguments
  QMap<QString, QString> environment;  // laid over the command's environment
  bool operator==(const GitPromptRetry&) const = default;
};

// The prompts of one git command (and its single retry).
class GitPromptSession {
 public:
  virtual ~GitPromptSession() = default;
  virtual QString id() const = 0;
  // Completes when no prompt of the session is being answered.
  virtual QCoro::Task<void> idle() = 0;
  // The retry a dialog asked for, cleared by taking it.
  virtual std::optional<GitPromptRetry> takeRetry() = 0;
  virtual void close() = 0;
};

// The bridge through which git and ssh, run without a terminal, ask the user for credentials.
// The default is switched off: no variables, so no command opens a session.
class GitPrompts {
 public:
  virtual ~GitPrompts() = default;
  // The variables an interactive command carries; empty while the bridge is off.
  virtual QCoro::Task<QMap<QString, QString>> environment();
  virtual std::shared_ptr<GitPromptSession> open(const GitPromptOrigin& origin);
  virtual QCoro::Task<void> dispose();

 private:
  int sessions_ = 0;
};

}  // namespace vexa
