#include "vexa_chat/src/activity/agent_run_record.h"

#include "vexa_chat/src/activity/iso_time.h"
#include "vexa_chat/src/activity/stored_enum_json.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A member that is present and not null.
const Json* given(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && !value->is_null() ? value : nullptr;
}

// An optional time: read when the member is text, absent otherwise or when the text is no time.
std::optional<WallTime> optionalTime(const Json& object, const char* key) {
  const auto text = jsonString(object, key);
  return text ? parseIsoTime(*text) : std::nullopt;
}

// A required time, read from the member's text form whatever its type.
std::optional<WallTime> requiredTime(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  return parseIsoTime(value->is_string() ? fromStd(value->get<std::string>()) : fromStd(value->dump()));
}

std::optional<QString> token(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !AgentSessionIdentity::validTokenValue(*value)) return std::nullopt;
  return fromStd(value->get<std::string>());
}

}  // namespace

QString toStored(AgentOrigin origin) {
  switch (origin) {
    case AgentOrigin::vexaRun: return QStringLiteral("vexaRun");
    case AgentOrigin::discovered: return QStringLiteral("discovered");
    case AgentOrigin::savedLink: return QStringLiteral("savedLink");
  }
  return {};
}

QString toStored(AgentActivityPhase phase) {
  switch (phase) {
    case AgentActivityPhase::working: return QStringLiteral("working");
    case AgentActivityPhase::waitingForApproval: return QStringLiteral("waitingForApproval");
    case AgentActivityPhase::waitingForInput: return QStringLiteral("waitingForInput");
    case AgentActivityPhase::responseReady: return QStringLiteral("responseReady");
    case AgentActivityPhase::idle: return QStringLiteral("idle");
    case AgentActivityPhase::failed: return QStringLiteral("failed");
    case AgentActivityPhase::unknown: return QStringLiteral("unknown");
  }
  return {};
}

QString toStored(AgentObservation observation) {
  switch (observation) {
    case AgentObservation::confirmed: return QStringLiteral("confirmed");
    case AgentObservation::selfReported: return QStringLiteral("selfReported");
    case AgentObservation::lastKnown: return QStringLiteral("lastKnown");
  }
  return {};
}

QString toStored(AgentProcessState state) {
  switch (state) {
    case AgentProcessState::starting: return QStringLiteral("starting");
    case AgentProcessState::alive: return QStringLiteral("alive");
    case AgentProcessState::exited: return QStringLiteral("exited");
    case AgentProcessState::stopped: return QStringLiteral("stopped");
    case AgentProcessState::unknown: return QStringLiteral("unknown");
  }
  return {};
}

QString toStored(AgentReviewState review) {
  switch (review) {
    case AgentReviewState::notReviewed: return QStringLiteral("notReviewed");
    case AgentReviewState::reviewing: return QStringLiteral("reviewing");
    case AgentReviewState::changesRequested: return QStringLiteral("changesRequested");
    case AgentReviewState::reviewed: return QStringLiteral("reviewed");
  }
  return {};
}

// ---- AgentProcess

AgentProcess AgentProcess::parse(const Json& value) {
  const auto invalid = [] { return FormatError(QStringLiteral("Invalid process")); };
  const auto state = fromStoredMember<AgentProcessState>(value, "state");
  if (!state) throw invalid();
  AgentProcess process;
  process.state = *state;
  if (const Json* code = given(value, "exitCode")) {
    if (!code->is_number_integer()) throw invalid();
    process.exitCode = code->get<long long>();
  }
  process.observedAt = optionalTime(value, "observedAt");
  return process;
}

Json AgentProcess::toJson() const {
  Json json = Json::object();
  json["state"] = toStored(state);
  if (exitCode) json["exitCode"] = *exitCode;
  if (observedAt) json["observedAt"] = formatIsoTime(*observedAt);
  return json;
}

// ---- AgentActivity

bool AgentActivity::betweenTurns() const {
  if (observation == AgentObservation::lastKnown) return false;
  return phase == AgentActivityPhase::responseReady || phase == AgentActivityPhase::idle ||
         phase == AgentActivityPhase::failed;
}

bool AgentActivity::inBackground() const {
  return phase == AgentActivityPhase::unknown && observation == AgentObservation::confirmed &&
         turnId == QLatin1String("background");
}

AgentActivity AgentActivity::parse(const Json& value) {
  const auto phase = fromStoredMember<AgentActivityPhase>(value, "phase");
  if (!phase) throw FormatError(QStringLiteral("Invalid activity"));
  AgentActivity activity;
  activity.phase = *phase;
  activity.observation = fromStoredMember<AgentObservation>(value, "observation");
  activity.turnId = jsonString(value, "turnId");
  activity.source = jsonString(value, "source");
  activity.receivedAt = optionalTime(value, "receivedAt");
  activity.changedAt = optionalTime(value, "changedAt");
  return activity;
}

Json AgentActivity::toJson() const {
  Json json = Json::object();
  json["phase"] = toStored(phase);
  if (observation) json["observation"] = toStored(*observation);
  if (turnId) json["turnId"] = *turnId;
  if (source) json["source"] = *source;
  if (receivedAt) json["receivedAt"] = formatIsoTime(*receivedAt);
  if (changedAt) json["changedAt"] = formatIsoTime(*changedAt);
  return json;
}

// ---- AgentRunRecord

bool AgentRunRecord::works() const {
  switch (process.state) {
    case AgentProcessState::starting: return true;
    case AgentProcessState::exited:
    case AgentProcessState::stopped: return false;
    default: break;
  }
  // A discovered session whose process cannot be seen is judged by its activity alone; any other
  // run must have a live process.
  if (origin != AgentOrigin::discovered && process.state != AgentProcessState::alive) return false;
  return !activity.betweenTurns();
}

AgentRunRecord AgentRunRecord::copyWith(long long newRevision, WallTime newUpdated,
                                        const AgentRunRecordChanges& changes) const {
  AgentRunRecord copy = *this;
  copy.revision = newRevision;
  copy.updated = newUpdated;
  if (changes.attemptId) copy.attemptId = *changes.attemptId;
  if (changes.attempt) copy.attempt = *changes.attempt;
  if (changes.cwd) copy.cwd = *changes.cwd;
  if (changes.task) copy.task = *changes.task;
  if (changes.created) copy.created = *changes.created;
  if (changes.identity) copy.identity = changes.identity;
  if (changes.launchHead) copy.launchHead = changes.launchHead;
  if (changes.baselineId) copy.baselineId = changes.baselineId;
  if (changes.tools) copy.tools = *changes.tools;
  if (changes.capabilities) copy.capabilities = *changes.capabilities;
  if (changes.process) copy.process = *changes.process;
  if (changes.activity) copy.activity = *changes.activity;
  if (changes.review) copy.review = *changes.review;
  if (changes.metadata) copy.metadata = *changes.metadata;
  if (changes.progress) copy.progress = changes.progress;
  return copy;
}

AgentRunRecord AgentRunRecord::parse(const Json& value) {
  if (!value.is_object()) throw FormatError(QStringLiteral("Invalid run record"));
  const auto origin = fromStoredMember<AgentOrigin>(value, "origin");
  const auto provider = fromStoredMember<AgentProvider>(value, "provider");
  const auto created = requiredTime(value, "created");
  const auto updated = requiredTime(value, "updated");
  const auto review = fromStoredMember<AgentReviewState>(value, "review");
  const auto runId = token(value, "runId");
  const auto attemptId = token(value, "attemptId");
  const auto attempt = jsonInt(value, "attempt");
  const auto cwd = jsonString(value, "cwd");
  const auto task = jsonString(value, "task");
  const auto revision = jsonInt(value, "revision");
  if (!runId || !attemptId || !attempt || !origin || !provider || !cwd || !task || !created || !updated ||
      !review || !revision) {
    throw FormatError(QStringLiteral("Invalid run record"));
  }

  AgentRunRecord record;
  record.runId = *runId;
  record.attemptId = *attemptId;
  record.attempt = *attempt;
  record.origin = *origin;
  record.provider = *provider;
  record.cwd = *cwd;
  record.task = *task;
  record.created = *created;
  record.review = *review;
  record.revision = *revision;
  record.updated = *updated;
  if (const Json* identity = given(value, "identity")) record.identity = AgentSessionIdentity::parse(*identity);
  record.launchHead = jsonString(value, "launchHead");
  record.baselineId = jsonString(value, "baselineId");
  record.tools = jsonBool(value, "tools").value_or(false);
  record.capabilities = AgentCapabilities::parse(value.value("capabilities", Json()));
  record.process = AgentProcess::parse(value.value("process", Json()));
  record.activity = AgentActivity::parse(value.value("activity", Json()));
  record.metadata = AgentTaskMetadata::parse(value.value("metadata", Json()));
  if (const Json* progress = given(value, "progress")) record.progress = AgentProgress::parse(*progress);
  return record;
}

Json AgentRunRecord::toJson() const {
  Json json = Json::object();
  json["runId"] = runId;
  json["attemptId"] = attemptId;
  json["attempt"] = attempt;
  json["origin"] = toStored(origin);
  json["provider"] = toStored(provider);
  if (identity) json["identity"] = identity->toJson();
  json["cwd"] = cwd;
  json["task"] = task;
  json["created"] = formatIsoTime(created);
  if (launchHead) json["launchHead"] = *launchHead;
  if (baselineId) json["baselineId"] = *baselineId;
  if (tools) json["tools"] = true;
  json["capabilities"] = capabilities.toJson();
  json["process"] = process.toJson();
  json["activity"] = activity.toJson();
  json["review"] = toStored(review);
  json["metadata"] = metadata.toJson();
  if (progress) json["progress"] = progress->toJson();
  json["revision"] = revision;
  json["updated"] = formatIsoTime(updated);
  return json;
}

}  // namespace vexa
