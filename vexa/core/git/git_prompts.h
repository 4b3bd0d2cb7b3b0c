#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/file_lock.h"
#include "vexa_chat/src/base/clock.h"

class QObject;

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

// A sign-in dialog's request to run the command once more with another transport (the chosen
// account's GitTransportInvocation::retry()).
struct GitPromptRetry {
  QStringList arguments;               // the transport's options, placed before the subcommand
  QMap<QString, QString> environment;  // laid over the command's environment
  // Keeps the transport's token file until the retry has ended.
  std::shared_ptr<const void> secret;
  bool operator==(const GitPromptRetry&) const = default;

  // The retried command: the first attempt's transport options ("-c credential.…" pairs and the
  // ssh command) are dropped, and the retry's options follow the command's own leading options, so
  // nothing of the first attempt (an empty credential.helper) clears the chosen account's helper.
  QStringList argumentsFor(const QStringList& first) const;
  QMap<QString, QString> environmentFor(QMap<QString, QString> first) const;
};

enum class GitPromptKind { credential, hostKey, secret, other };

// One question of git or ssh, as the askpass script received it.
struct GitPrompt {
  QString text;
  GitPromptKind kind = GitPromptKind::other;
  std::optional<GitPromptOrigin> origin;
  // The address of a credential prompt, the host of a host-key prompt, the key of a passphrase.
  std::optional<QString> target;
  // The key fingerprint line of a host-key prompt.
  std::optional<QString> fingerprint;
  bool operator==(const GitPrompt&) const = default;

  static GitPrompt parse(const QString& text, const std::optional<GitPromptOrigin>& origin = std::nullopt);
  bool asksUsername() const;
};

// What a presenter (a sign-in or prompt dialog) answered.
struct GitPromptAnswer {
  std::optional<GitPromptRetry> retry;
  std::optional<QString> text;
  // A password given together with a user name.
  std::optional<QString> password;
  bool operator==(const GitPromptAnswer&) const = default;
};

// Shows a prompt in one repository window; none means the user gave no answer.
class GitPromptPresenter {
 public:
  virtual ~GitPromptPresenter() = default;
  virtual QCoro::Task<std::optional<GitPromptAnswer>> present(GitPrompt prompt) = 0;
};

// Whether a window shows the repository at a folder.
using GitPromptShows = std::function<bool(const QString& folder)>;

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

// The bridge through which git and ssh, run without a terminal, ask the user for credentials: an
// interactive command names a small askpass script in a private folder; the script leaves each
// question there as a request file and waits on a named pipe for the answer, which the bridge
// writes once a window's presenter answered. Everything runs on the thread that made it.
class GitPrompts {
 public:
  // Without `allowed`, no command carries the prompt variables and no folder is made.
  explicit GitPrompts(Clock& clock = systemClock(), bool allowed = true);
  virtual ~GitPrompts();
  GitPrompts(const GitPrompts&) = delete;
  GitPrompts& operator=(const GitPrompts&) = delete;

  // The variables an interactive command carries; empty while the bridge is off or disposed.
  virtual QCoro::Task<QMap<QString, QString>> environment();
  virtual std::shared_ptr<GitPromptSession> open(const GitPromptOrigin& origin);
  // Keeps the folder scanned until the returned action is called (once; later calls do nothing).
  std::function<void()> lease();
  void attach(const QObject* window, std::shared_ptr<GitPromptPresenter> presenter, GitPromptShows shows);
  void detach(const QObject* window);
  void touch(const QObject* window);
  virtual QCoro::Task<void> dispose();

  // The private folder (0700), made at first use; none while off or disposed. Token files of
  // HTTPS transports live there too.
  std::optional<QString> folder();
  bool scanning() const { return static_cast<bool>(timer_); }

  // The file names the script and the token helper use inside the folder.
  static inline const QString kScript = QStringLiteral("askpass.sh");
  static inline const QString kCredentialHelper = QStringLiteral("credential.sh");
  // How often an answer tries to open a pipe whose script has not opened its end yet.
  static constexpr Millis kPipeRetry{20};
  static constexpr Millis kScanInterval{100};

 private:
  class Session;
  struct Attached {
    const QObject* window;
    std::shared_ptr<GitPromptPresenter> presenter;
    GitPromptShows shows;
  };

  void scan();
  QCoro::Task<void> answer(QString number, GitPrompt prompt, std::shared_ptr<Session> session);
  std::shared_ptr<GitPromptPresenter> presenterFor(const std::optional<QString>& folder) const;
  void writeAnswer(const QString& number, std::optional<QString> text);

  Clock& clock_;
  bool allowed_;
  QList<Attached> attached_;
  QHash<QString, std::weak_ptr<Session>> sessions_;
  int sessionCounter_ = 0;
  QHash<QString, QString> remembered_;
  const QObject* lastWindow_ = nullptr;
  std::optional<QString> folder_;
  // Held while the folder is in use, so a later run can tell it from an abandoned one.
  FileLock folderLock_;
  std::unique_ptr<ClockTimer> timer_;
  int leases_ = 0;
  bool scanning_ = false;
  bool disposed_ = false;
  // Answers still waiting for their script to open its pipe.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vexa
