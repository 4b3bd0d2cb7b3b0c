#include "vexa_chat/src/activity/agent_progress.h"

#include "vexa_chat/src/activity/agent_session_identity.h"
#include "vexa_chat/src/activity/iso_time.h"
#include "vexa_chat/src/activity/stored_enum_json.h"

#include <QRegularExpression>
#include <limits>

namespace vexa {

namespace {

constexpr long long kMaxSequence = 9'007'199'254'740'991LL;  // 2^53 - 1
constexpr int kMaxReportBytes = 8192;
constexpr int kMaxPaths = 20;
constexpr int kMaxPathLength = 1024;

[[noreturn]] void refuse(const QString& message) { throw AgentProgressError(message); }

// The value as the agent would read it back in a message: text as itself, anything else as JSON.
QString plainText(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  return fromStd(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Absent, or the trimmed text within `limit` code points.
std::optional<QString> checkedText(const Json& object, const char* key, int limit) {
  const Json* value = member(object, key);
  if (!value || value->is_null()) return std::nullopt;
  const QString field = QString::fromLatin1(key);
  if (!value->is_string()) refuse(field + QStringLiteral(" must be text."));
  const QString text = fromStd(value->get<std::string>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  if (text.toUcs4().size() > limit) {
    refuse(field + QStringLiteral(" is longer than %1 characters.").arg(limit));
  }
  if (text.contains(QChar(u'\0'))) refuse(field + QStringLiteral(" contains NUL."));
  return text;
}

std::optional<long long> integerValue(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<long long>();
  if (value.is_number_unsigned() && value.get<unsigned long long>() <= std::numeric_limits<long long>::max()) {
    return static_cast<long long>(value.get<unsigned long long>());
  }
  return std::nullopt;
}

}  // namespace

QString toStored(AgentProgressPhase phase) {
  switch (phase) {
    case AgentProgressPhase::investigating: return QStringLiteral("investigating");
    case AgentProgressPhase::implementing: return QStringLiteral("implementing");
    case AgentProgressPhase::verifying: return QStringLiteral("verifying");
    case AgentProgressPhase::blocked: return QStringLiteral("blocked");
    case AgentProgressPhase::readyForReview: return QStringLiteral("readyForReview");
  }
  return {};
}

QString label(AgentProgressPhase phase) {
  switch (phase) {
    case AgentProgressPhase::investigating: return QStringLiteral("Investigating");
    case AgentProgressPhase::implementing: return QStringLiteral("Implementing");
    case AgentProgressPhase::verifying: return QStringLiteral("Verifying");
    case AgentProgressPhase::blocked: return QStringLiteral("Blocked");
    case AgentProgressPhase::readyForReview: return QStringLiteral("Ready for review");
  }
  return {};
}

std::optional<AgentProgressPhase> parseAgentProgressPhase(const Json& value) {
  return fromStoredJson<AgentProgressPhase>(value);
}

bool AgentProgressReport::relativePath(const QString& path) {
  if (path.isEmpty() || path.size() > kMaxPathLength) return false;
  if (path.startsWith(u'/') || path.startsWith(u'\\')) return false;
  if (path.size() >= 2 && path.at(1) == u':' && path.at(0).unicode() < 128 && path.at(0).isLetter()) {
    return false;
  }
  for (QChar c : path) {
    if (c.unicode() <= 0x1F || c.unicode() == 0x7F) return false;
  }
  for (const QString& segment : path.split(QRegularExpression(QStringLiteral(R"([/\\])")))) {
    if (segment == QLatin1String("..")) return false;
  }
  return true;
}

AgentProgressReport AgentProgressReport::validate(const Json& received) {
  const std::string compact = received.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (compact.size() > std::size_t(kMaxReportBytes)) refuse(QStringLiteral("The report is larger than 8 KiB."));

  AgentProgressReport report;
  const Json* eventId = member(received, "eventId");
  if (!eventId || !AgentSessionIdentity::validTokenValue(*eventId)) {
    refuse(QStringLiteral("eventId must be 1–128 letters, digits, dots, colons, dashes or underscores."));
  }
  report.eventId = fromStd(eventId->get<std::string>());

  const Json* sequenceValue = member(received, "sequence");
  const auto sequence = sequenceValue ? integerValue(*sequenceValue) : std::nullopt;
  if (!sequence || *sequence < 0 || *sequence > kMaxSequence) {
    refuse(QStringLiteral("sequence must be a non-negative integer."));
  }
  report.sequence = *sequence;

  const auto phase = fromStoredMember<AgentProgressPhase>(received, "phase");
  if (!phase) {
    QStringList names;
    for (auto member : StoredMembers<AgentProgressPhase>::all) names << toStored(member);
    refuse(QStringLiteral("phase must be one of ") + names.join(QStringLiteral(", ")) + QLatin1Char('.'));
  }
  report.phase = *phase;

  const auto summary = checkedText(received, "summary", 500);
  if (!summary) refuse(QStringLiteral("summary is required."));
  report.summary = *summary;
  report.nextStep = checkedText(received, "nextStep", 1000);

  const Json* paths = member(received, "relatedPaths");
  if (paths && !paths->is_null()) {
    if (!paths->is_array() || paths->size() > std::size_t(kMaxPaths)) {
      refuse(QStringLiteral("relatedPaths must be a list of at most 20 paths."));
    }
    for (const Json& entry : *paths) {
      if (!entry.is_string() || !relativePath(fromStd(entry.get<std::string>()))) {
        refuse(QStringLiteral("relatedPaths must be relative paths inside the worktree: ") + plainText(entry));
      }
      report.relatedPaths << fromStd(entry.get<std::string>());
    }
  }
  return report;
}

Json AgentProgressReport::toPayload() const {
  Json json = Json::object();
  json["phase"] = toStored(phase);
  json["summary"] = summary;
  if (nextStep) json["nextStep"] = *nextStep;
  if (!relatedPaths.isEmpty()) json["relatedPaths"] = relatedPaths.join(QLatin1Char('\n'));
  return json;
}

Json AgentProgressReport::toJson() const {
  Json json = Json::object();
  json["eventId"] = eventId;
  json["sequence"] = sequence;
  json["phase"] = toStored(phase);
  json["summary"] = summary;
  if (nextStep) json["nextStep"] = *nextStep;
  if (!relatedPaths.isEmpty()) {
    Json paths = Json::array();
    for (const QString& path : relatedPaths) paths.push_back(path);
    json["relatedPaths"] = std::move(paths);
  }
  return json;
}

AgentProgress AgentProgress::fromPayload(const Json& payload, WallTime reportedAt, long long revision) {
  AgentProgress progress;
  progress.phase = fromStoredMember<AgentProgressPhase>(payload, "phase").value_or(AgentProgressPhase::investigating);
  progress.summary = jsonString(payload, "summary").value_or(QString());
  progress.nextStep = jsonString(payload, "nextStep");
  const QString paths = jsonString(payload, "relatedPaths").value_or(QString());
  if (!paths.isEmpty()) progress.relatedPaths = paths.split(QLatin1Char('\n'));
  progress.reportedAt = reportedAt;
  progress.revision = revision;
  return progress;
}

AgentProgress AgentProgress::parse(const Json& value) {
  const auto invalid = [] { return FormatError(QStringLiteral("Invalid progress")); };
  if (!value.is_object()) throw invalid();
  const auto phase = fromStoredMember<AgentProgressPhase>(value, "phase");
  const auto reportedText = jsonString(value, "reportedAt");
  const auto reportedAt = reportedText ? parseIsoTime(*reportedText) : std::nullopt;
  const auto summary = jsonString(value, "summary");
  const auto revision = jsonInt(value, "revision");
  if (!phase || !reportedAt || !summary || !revision) throw invalid();
  AgentProgress progress;
  progress.phase = *phase;
  progress.summary = *summary;
  progress.nextStep = jsonString(value, "nextStep");
  if (const Json* paths = member(value, "relatedPaths"); paths && !paths->is_null()) {
    if (!paths->is_array()) throw invalid();
    for (const Json& path : *paths) {
      if (!path.is_string()) throw invalid();
      progress.relatedPaths << fromStd(path.get<std::string>());
    }
  }
  progress.reportedAt = *reportedAt;
  progress.revision = *revision;
  return progress;
}

Json AgentProgress::toJson() const {
  Json json = Json::object();
  json["phase"] = toStored(phase);
  json["summary"] = summary;
  if (nextStep) json["nextStep"] = *nextStep;
  if (!relatedPaths.isEmpty()) {
    Json paths = Json::array();
    for (const QString& path : relatedPaths) paths.push_back(path);
    json["relatedPaths"] = std::move(paths);
  }
  json["reportedAt"] = formatIsoTime(reportedAt);
  json["revision"] = revision;
  return json;
}

}  // namespace vexa
