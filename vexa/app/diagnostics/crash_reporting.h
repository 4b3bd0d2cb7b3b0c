#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// One frame of a stack trace in a crash report.
struct CrashFrame {
  std::optional<QString> function;
  std::optional<QString> absPath;
  std::optional<QString> fileName;
  std::optional<QString> package;  // the module (library or program) the frame runs in
  std::optional<quint64> instructionAddress;
  bool operator==(const CrashFrame&) const = default;
};

struct CrashException {
  QString type;
  QString value;  // the error's text
  QList<CrashFrame> frames;
  bool operator==(const CrashException&) const = default;
};

// One crash or uncaught error as the crash-report service receives it. Everything that could name
// the user or the machine is optional, so that the before-send step can remove it.
struct CrashEvent {
  QString eventId;  // 32 lowercase hexadecimal digits
  QDateTime timestamp;
  QString level = QStringLiteral("error");
  QString platform = QStringLiteral("native");
  std::optional<QString> environment;
  std::optional<QString> release;
  std::optional<Json> user;
  std::optional<QString> serverName;
  std::optional<Json> breadcrumbs;
  std::optional<Json> request;
  std::optional<Json> modules;
  std::optional<Json> device;  // the device context
  QList<CrashException> exceptions;

  Json toJson() const;
  // Fails with FormatError on a report that is not an event.
  static CrashEvent fromJson(const Json& json);
  bool operator==(const CrashEvent&) const = default;
};

// The crash-report client's options.
struct CrashClientOptions {
  QString dsn;  // where reports are posted; empty: nothing is ever sent
  QString environment;
  int maxBreadcrumbs = 100;
  std::function<std::optional<Json>(const Json&)> beforeBreadcrumb;
  bool autoSessionTracking = true;
  bool debugPrintBreadcrumbs = true;
  bool frameTracking = true;
  bool sendModules = true;
  bool sendClientReports = true;
  std::function<CrashEvent(CrashEvent)> beforeSend;
  std::optional<QString> databasePath;  // the outbox; none: the client's default
};

// Whether this build may send crash reports at all (an optimised build).
bool isReleaseBuild();
// The build's crash-report endpoint; empty (nothing is sent) unless it was set and is HTTPS.
QString crashReportEndpoint();

// The crash-report client's options and the rule that makes a text safe to keep or send.
class CrashReporting {
 public:
  enum class PathRules { posix, windows };

  static void configureOptions(CrashClientOptions& options);
  // The before-send step: strips what could name the user or the machine; never drops an event.
  static CrashEvent scrubEvent(CrashEvent event);
  static CrashEvent scrubEvent(CrashEvent event, const std::optional<QString>& home);
  // First line only, the home folder as "~", credentials and tokens removed, at most 300
  // characters and "…".
  static QString scrub(const QString& text, const std::optional<QString>& home,
                       PathRules rules = PathRules::posix);
  // Replaces every occurrence of the home folder by "~".
  static QString replaceHome(const QString& text, const std::optional<QString>& home,
                             PathRules rules = PathRules::posix);
  // Removes credentials in URLs, token parameters and tokens.
  static QString redact(const QString& text);
  // Where crash reports wait to be sent: "crash-reports" beside the settings file.
  static std::optional<QString> nativeDatabasePath();
  // The user's home folder ($HOME), or none.
  static std::optional<QString> homeFolder();
};

// The few things the consent question needs of the workspace model.
class CrashConsentStore {
 public:
  virtual ~CrashConsentStore() = default;
  // None: never answered.
  virtual std::optional<bool> crashReports() const = 0;
  // Stores the consent and notifies; the write runs on its own.
  virtual void setCrashReports(bool consent) = 0;
};

// A toast the caller shows in its window.
struct ToastRequest {
  enum class Kind { info, success, warning, error };
  Kind kind = Kind::info;
  QString title;
  QString text;
  QString actionLabel;
  std::function<void()> action;
};

// Turns the crash-report client on and off after the user's consent, and asks for it once.
class CrashReports {
 public:
  using Step = std::function<QCoro::Task<void>()>;

  CrashReports(bool release, Step start, Step close);

  // Queued after every earlier apply; the client runs exactly when the build is a release build
  // and the consent is true. A failing step is swallowed and retried by the next apply.
  QCoro::Task<void> apply(std::optional<bool> consent);
  // The consent question, once per run, in a release build, while the consent was never given.
  // Asking stores a refusal at once, so an ignored question is not asked again.
  std::optional<ToastRequest> question(CrashConsentStore& workspace);

  bool running() const { return running_; }
  bool release() const { return release_; }

 private:
  bool release_;
  Step start_;
  Step close_;
  bool running_ = false;
  bool asked_ = false;
  OneShot<> chain_;
};

}  // namespace vexa
