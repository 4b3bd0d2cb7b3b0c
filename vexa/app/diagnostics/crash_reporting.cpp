#include "vexa/app/diagnostics/crash_reporting.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include "vexa_chat/src/storage/settings_path.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/secret_text.h"

namespace vexa {

namespace {

constexpr int kScrubLimit = 300;

std::optional<QString> textMember(const Json& json, const char* key) {
  auto value = jsonString(json, key);
  return value;
}

std::optional<Json> anyMember(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  return *it;
}

Json frameJson(const CrashFrame& frame) {
  Json json = Json::object();
  if (frame.function) json["function"] = *frame.function;
  if (frame.absPath) json["abs_path"] = *frame.absPath;
  if (frame.fileName) json["filename"] = *frame.fileName;
  if (frame.package) json["package"] = *frame.package;
  if (frame.instructionAddress) {
    json["instruction_addr"] = QStringLiteral("0x") + QString::number(*frame.instructionAddress, 16);
  }
  return json;
}

CrashFrame readFrame(const Json& json) {
  CrashFrame frame;
  frame.function = textMember(json, "function");
  frame.absPath = textMember(json, "abs_path");
  frame.fileName = textMember(json, "filename");
  frame.package = textMember(json, "package");
  if (auto address = textMember(json, "instruction_addr")) {
    bool ok = false;
    const quint64 value = address->mid(2).toULongLong(&ok, 16);
    if (ok && address->startsWith(QLatin1String("0x"))) frame.instructionAddress = value;
  }
  return frame;
}

}  // namespace

// --- the event ---

Json CrashEvent::toJson() const {
  Json json = Json::object();
  json["event_id"] = eventId;
  json["timestamp"] = timestamp.toUTC().toString(Qt::ISODateWithMs);
  json["level"] = level;
  json["platform"] = platform;
  if (environment) json["environment"] = *environment;
  if (release) json["release"] = *release;
  if (user) json["user"] = *user;
  if (serverName) json["server_name"] = *serverName;
  if (breadcrumbs) json["breadcrumbs"] = *breadcrumbs;
  if (request) json["request"] = *request;
  if (modules) json["modules"] = *modules;
  if (device) json["contexts"] = Json::object({{"device", *device}});
  Json values = Json::array();
  for (const CrashException& exception : exceptions) {
    Json frames = Json::array();
    for (const CrashFrame& frame : exception.frames) frames.push_back(frameJson(frame));
    Json value = Json::object();
    value["type"] = exception.type;
    value["value"] = exception.value;
    value["stacktrace"] = Json::object({{"frames", std::move(frames)}});
    values.push_back(std::move(value));
  }
  json["exception"] = Json::object({{"values", std::move(values)}});
  return json;
}

CrashEvent CrashEvent::fromJson(const Json& json) {
  const auto id = jsonString(json, "event_id");
  if (!json.is_object() || !id) throw FormatError(QStringLiteral("Invalid crash report"));
  CrashEvent event;
  event.eventId = *id;
  const Json& timestamp = json.contains("timestamp") ? json["timestamp"] : Json();
  if (timestamp.is_string()) {
    event.timestamp = QDateTime::fromString(fromStd(timestamp.get<std::string>()), Qt::ISODateWithMs);
  } else if (timestamp.is_number()) {
    event.timestamp = QDateTime::fromSecsSinceEpoch(timestamp.get<qint64>(), Qt::UTC);
  }
  event.level = jsonString(json, "level").value_or(QStringLiteral("error"));
  event.platform = jsonString(json, "platform").value_or(QStringLiteral("native"));
  event.environment = textMember(json, "environment");
  event.release = textMember(json, "release");
  event.user = anyMember(json, "user");
  event.serverName = textMember(json, "server_name");
  event.breadcrumbs = anyMember(json, "breadcrumbs");
  event.request = anyMember(json, "request");
  event.modules = anyMember(json, "modules");
  if (auto contexts = anyMember(json, "contexts"); contexts && contexts->is_object()) {
    event.device = anyMember(*contexts, "device");
  }
  const auto exception = anyMember(json, "exception");
  if (exception && exception->is_object() && exception->contains("values") &&
      (*exception)["values"].is_array()) {
    for (const Json& value : (*exception)["values"]) {
      if (!value.is_object()) continue;
      CrashException item;
      item.type = jsonString(value, "type").value_or(QString());
      item.value = jsonString(value, "value").value_or(QString());
      auto stacktrace = anyMember(value, "stacktrace");
      if (stacktrace && stacktrace->is_object() && stacktrace->contains("frames") &&
          (*stacktrace)["frames"].is_array()) {
        for (const Json& frame : (*stacktrace)["frames"]) {
          if (frame.is_object()) item.frames << readFrame(frame);
        }
      }
      event.exceptions << std::move(item);
    }
  }
  return event;
}

// --- build settings ---

bool isReleaseBuild() {
#ifdef NDEBUG
  return true;
#else
  return false;
#endif
}

QString crashReportEndpoint() {
#ifdef VEXA_CRASH_REPORT_ENDPOINT
  const QString endpoint = QStringLiteral(VEXA_CRASH_REPORT_ENDPOINT).trimmed();
#else
  const QString endpoint;
#endif
  // Reports leave the machine only encrypted.
  return endpoint.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ? endpoint : QString();
}

// --- scrubbing ---

void CrashReporting::configureOptions(CrashClientOptions& options) {
  options.dsn = crashReportEndpoint();
  options.environment = QStringLiteral("production");
  options.maxBreadcrumbs = 0;
  options.beforeBreadcrumb = [](const Json&) { return std::optional<Json>(); };
  options.autoSessionTracking = false;
  options.debugPrintBreadcrumbs = false;
  options.frameTracking = false;
  options.sendModules = false;
  options.sendClientReports = false;
  options.beforeSend = [](CrashEvent event) { return scrubEvent(std::move(event)); };
  options.databasePath = nativeDatabasePath();
}

CrashEvent CrashReporting::scrubEvent(CrashEvent event) {
  return scrubEvent(std::move(event), homeFolder());
}

CrashEvent CrashReporting::scrubEvent(CrashEvent event, const std::optional<QString>& home) {
  event.user.reset();
  event.serverName.reset();
  event.breadcrumbs.reset();
  event.request.reset();
  event.modules.reset();
  if (event.device && event.device->is_object()) event.device->erase("name");
  for (CrashException& exception : event.exceptions) {
    exception.value = scrub(exception.value, home);
    for (CrashFrame& frame : exception.frames) {
      for (auto* path : {&frame.absPath, &frame.fileName, &frame.package}) {
        if (*path) *path = replaceHome(**path, home);
      }
    }
  }
  return event;
}

QString CrashReporting::scrub(const QString& text, const std::optional<QString>& home,
                              PathRules rules) {
  qsizetype start = 0;
  while (start < text.size() && text.at(start).isSpace()) ++start;
  qsizetype end = start;
  while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n') ++end;
  QString line = text.mid(start, end - start);
  while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
  line = redact(replaceHome(line, home, rules));
  if (line.size() > kScrubLimit) line = line.left(kScrubLimit) + QStringLiteral("…");
  return line;
}

QString CrashReporting::replaceHome(const QString& text, const std::optional<QString>& home,
                                    PathRules rules) {
  if (text.isEmpty() || !home || home->size() < 2) return text;
  if (rules == PathRules::posix) {
    QString result = text;
    return result.replace(*home, QStringLiteral("~"));
  }
  static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
  QStringList pieces = home->split(separators);
  while (pieces.size() > 1 && pieces.last().isEmpty()) pieces.removeLast();
  for (QString& piece : pieces) piece = QRegularExpression::escape(piece);
  const QRegularExpression pattern(pieces.join(QStringLiteral("[\\\\/]+")),
                                   QRegularExpression::CaseInsensitiveOption);
  QString result = text;
  return result.replace(pattern, QStringLiteral("~"));
}

QString CrashReporting::redact(const QString& text) { return redactSecrets(text); }

std::optional<QString> CrashReporting::nativeDatabasePath() {
  const QString settings = settingsFilePath();
  if (settings.isEmpty()) return std::nullopt;
  return QFileInfo(settings).absolutePath() + QStringLiteral("/crash-reports");
}

std::optional<QString> CrashReporting::homeFolder() {
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) return std::nullopt;
  return home;
}

// --- consent ---

CrashReports::CrashReports(bool release, Step start, Step close)
    : release_(release), start_(std::move(start)), close_(std::move(close)) {
  chain_.complete();
}

QCoro::Task<void> CrashReports::apply(std::optional<bool> consent) {
  OneShot<> previous = chain_;
  OneShot<> mine;
  chain_ = mine;
  co_await previous;
  const bool wanted = release_ && consent.value_or(false);
  if (wanted != running_) {
    const Step& step = wanted ? start_ : close_;
    try {
      QCoro::Task<void> task = step();
      co_await std::move(task);
      running_ = wanted;
    } catch (...) {
      // Reporting stays as it was; the next apply tries again.
    }
  }
  mine.complete();
}

std::optional<ToastRequest> CrashReports::question(CrashConsentStore& workspace) {
  if (!release_ || asked_ || workspace.crashReports().has_value()) return std::nullopt;
  asked_ = true;
  workspace.setCrashReports(false);
  ToastRequest toast;
  toast.kind = ToastRequest::Kind::info;
  toast.title = QStringLiteral("Send crash reports?");
  toast.text = QStringLiteral(
      "If vexa crashes or hits an error, it can send its developers where in its code that "
      "happened and the error’s first line, with your home folder as ~ and tokens removed. "
      "Privacy… (main menu → Settings and tools) changes it.");
  toast.actionLabel = QStringLiteral("Send reports");
  CrashConsentStore* store = &workspace;
  toast.action = [store] { store->setCrashReports(true); };
  return toast;
}

}  // namespace vexa
