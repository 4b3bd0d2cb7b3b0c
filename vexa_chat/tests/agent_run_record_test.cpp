#include <gtest/gtest.h>

#include "vexa_chat/src/activity/agent_run_record.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;
using namespace std::chrono;

namespace {

const WallTime kCreated = sys_days(year{2025} / 6 / 1) + hours(8);

AgentRunRecord fullRecord() {
  AgentRunRecord record;
  record.runId = "run-1";
  record.attemptId = "att-1";
  record.attempt = 2;
  record.origin = AgentOrigin::vexaRun;
  record.provider = AgentProvider::codex;
  record.identity = AgentSessionIdentity{AgentProvider::codex, "local", std::nullopt, "sess-9"};
  record.cwd = "/home/u/repo";
  record.task = "Fix the parser";
  record.created = kCreated;
  record.launchHead = "abc123";
  record.baselineId = "base-1";
  record.tools = true;
  record.capabilities = {1, {AgentCapability::resume, AgentCapability::activityObservation}};
  record.process = {AgentProcessState::exited, 0, kCreated + seconds(5)};
  record.activity = {AgentActivityPhase::idle, AgentObservation::confirmed, QString("t1"), QString("terminal-process"),
                     kCreated + microseconds(1), kCreated + milliseconds(2)};
  record.review = AgentReviewState::reviewing;
  record.metadata = {QString("Title"), std::nullopt, true, QString("note")};
  record.progress = AgentProgress{AgentProgressPhase::verifying, "Running tests", std::nullopt, {"a"}, kCreated, 4};
  record.revision = 7;
  record.updated = kCreated + minutes(1);
  return record;
}

QString failureOf(const Json& json) {
  try {
    AgentRunRecord::parse(json);
    return {};
  } catch (const FormatError& error) {
    return error.message();
  }
}

Json with(Json json, const char* key, Json value) {
  json[key] = std::move(value);
  return json;
}

Json without(Json json, const char* key) {
  json.erase(key);
  return json;
}

}  // namespace

TEST(AgentRunRecord, WritesInOrderAndReadsBack) {
  const auto record = fullRecord();
  EXPECT_EQ(dumpJson(record.toJson()),
            R"({"runId":"run-1","attemptId":"att-1","attempt":2,"origin":"vexaRun","provider":"codex",)"
            R"("identity":{"provider":"codex","hostId":"local","providerSessionId":"sess-9"},)"
            R"("cwd":"/home/u/repo","task":"Fix the parser","created":"2025-06-01T08:00:00.000Z",)"
            R"("launchHead":"abc123","baselineId":"base-1","tools":true,)"
            R"("capabilities":{"version":1,"granted":["activityObservation","resume"]},)"
            R"("process":{"state":"exited","exitCode":0,"observedAt":"2025-06-01T08:00:05.000Z"},)"
            R"("activity":{"phase":"idle","observation":"confirmed","turnId":"t1","source":"terminal-process",)"
            R"("receivedAt":"2025-06-01T08:00:00.000001Z","changedAt":"2025-06-01T08:00:00.002Z"},)"
            R"("review":"reviewing","metadata":{"title":"Title","pinned":true,"userNote":"note"},)"
            R"("progress":{"phase":"verifying","summary":"Running tests","relatedPaths":["a"],)"
            R"("reportedAt":"2025-06-01T08:00:00.000Z","revision":4},"revision":7,"updated":"2025-06-01T08:01:00.000Z"})");
  EXPECT_EQ(AgentRunRecord::parse(record.toJson()), record);

  AgentRunRecord bare;
  bare.runId = "r";
  bare.attemptId = "a";
  bare.created = kCreated;
  bare.updated = kCreated;
  const Json json = bare.toJson();
  EXPECT_FALSE(json.contains("tools"));
  EXPECT_FALSE(json.contains("progress"));
  EXPECT_FALSE(json.contains("identity"));
  EXPECT_EQ(dumpJson(json["metadata"]), "{}");
  EXPECT_EQ(AgentRunRecord::parse(json), bare);
}

TEST(AgentRunRecord, ReadersFailWithTheirOwnSentences) {
  const Json good = fullRecord().toJson();
  struct Case {
    Json json;
    QString failure;
  } cases[] = {
      {good, ""},
      {Json::array(), "Invalid run record"},
      {with(good, "attempt", 1.0), "Invalid run record"},
      {with(good, "runId", "bad id"), "Invalid run record"},
      {without(good, "attemptId"), "Invalid run record"},
      {with(good, "origin", "elsewhere"), "Invalid run record"},
      {with(good, "provider", "Codex"), "Invalid run record"},
      {with(good, "cwd", nullptr), "Invalid run record"},
      {with(good, "created", "yesterday"), "Invalid run record"},
      {without(good, "updated"), "Invalid run record"},
      {with(good, "review", "done"), "Invalid run record"},
      {with(good, "revision", "7"), "Invalid run record"},
      // A broken required field wins over a broken nested record.
      {with(with(good, "revision", nullptr), "process", Json{{"state", "running"}}), "Invalid run record"},
      {with(good, "process", Json{{"state", "running"}}), "Invalid process"},
      {with(good, "process", Json{{"state", "exited"}, {"exitCode", 1.5}}), "Invalid process"},
      {with(good, "process", Json{{"state", "exited"}, {"exitCode", nullptr}}), ""},
      {without(good, "process"), "Invalid process"},
      {with(good, "activity", Json{{"phase", "sleeping"}}), "Invalid activity"},
      {with(good, "identity", Json{{"provider", "codex"}}), "Invalid session identity"},
      {with(good, "identity", nullptr), ""},
      {with(good, "capabilities", Json{{"version", 1}}), "Invalid capabilities"},
      {without(good, "capabilities"), "Invalid capabilities"},
      {with(good, "metadata", "notes"), "Invalid task metadata"},
      {with(good, "metadata", nullptr), ""},
      {without(good, "metadata"), ""},
      {with(good, "progress", Json{{"phase", "verifying"}}), "Invalid progress"},
      {with(good, "progress", nullptr), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failureOf(c.json), c.failure) << c.json.dump();
}

TEST(AgentRunRecord, LenientOptionalMembers) {
  Json json = fullRecord().toJson();
  json["launchHead"] = 12;
  json["tools"] = "true";
  json["process"] = Json{{"state", "alive"}, {"observedAt", "later"}};
  json["activity"] = Json{{"phase", "idle"}, {"receivedAt", "yesterday"}, {"observation", "guessed"}, {"turnId", 3}};
  json["capabilities"] = Json{{"version", 2}, {"granted", {"resume", "teleport", 5}}};
  json["metadata"] = Json{{"title", 1}, {"pinned", "yes"}, {"userNote", "n"}};
  json["created"] = "2025-06-01T10:00:00+02:00";
  const auto record = AgentRunRecord::parse(json);
  EXPECT_EQ(record.launchHead, std::nullopt);
  EXPECT_FALSE(record.tools);
  EXPECT_EQ(record.process, (AgentProcess{AgentProcessState::alive, std::nullopt, std::nullopt}));
  EXPECT_EQ(record.activity, AgentActivity{AgentActivityPhase::idle});
  EXPECT_EQ(record.capabilities, (AgentCapabilities{2, {AgentCapability::resume}}));
  EXPECT_TRUE(record.capabilities.has(AgentCapability::resume));
  EXPECT_FALSE(record.capabilities.has(AgentCapability::directDelivery));
  EXPECT_EQ(record.metadata, (AgentTaskMetadata{std::nullopt, std::nullopt, false, QString("n")}));
  EXPECT_EQ(record.created, kCreated);
}

TEST(AgentRunRecord, CopyWithReplacesOnlyWhatIsGiven) {
  const auto record = fullRecord();
  const auto copy = record.copyWith(8, kCreated + hours(1),
                                    {.process = AgentProcess{AgentProcessState::alive},
                                     .review = AgentReviewState::reviewed});
  EXPECT_EQ(copy.revision, 8);
  EXPECT_EQ(copy.updated, kCreated + hours(1));
  EXPECT_EQ(copy.process.state, AgentProcessState::alive);
  EXPECT_EQ(copy.review, AgentReviewState::reviewed);
  auto expected = copy;
  expected.revision = record.revision;
  expected.updated = record.updated;
  expected.process = record.process;
  expected.review = record.review;
  EXPECT_EQ(expected, record);
}

TEST(AgentRunRecord, WorksAndTurnQuestions) {
  using P = AgentProcessState;
  using A = AgentActivityPhase;
  using O = AgentObservation;
  struct Case {
    AgentOrigin origin;
    P process;
    AgentActivity activity;
    bool works;
  } cases[] = {
      {AgentOrigin::vexaRun, P::starting, {A::idle}, true},
      {AgentOrigin::discovered, P::starting, {A::failed}, true},
      {AgentOrigin::vexaRun, P::exited, {A::working}, false},
      {AgentOrigin::discovered, P::stopped, {A::working}, false},
      {AgentOrigin::vexaRun, P::unknown, {A::working}, false},
      {AgentOrigin::savedLink, P::unknown, {A::working}, false},
      {AgentOrigin::vexaRun, P::alive, {A::working}, true},
      {AgentOrigin::vexaRun, P::alive, {A::responseReady}, false},
      {AgentOrigin::discovered, P::unknown, {A::working}, true},
      {AgentOrigin::discovered, P::unknown, {A::idle}, false},
      {AgentOrigin::discovered, P::unknown, {A::idle, O::lastKnown}, true},
      {AgentOrigin::discovered, P::unknown, {A::unknown}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    AgentRunRecord record;
    record.origin = c.origin;
    record.process.state = c.process;
    record.activity = c.activity;
    EXPECT_EQ(record.works(), c.works) << toStored(c.origin).toStdString() << " " << toStored(c.process).toStdString()
                                       << " " << toStored(c.activity.phase).toStdString();
  }

  EXPECT_TRUE((AgentActivity{A::unknown, O::confirmed, QString("background")}).inBackground());
  EXPECT_FALSE((AgentActivity{A::unknown, O::selfReported, QString("background")}).inBackground());
  EXPECT_FALSE((AgentActivity{A::working, O::confirmed, QString("background")}).inBackground());
  EXPECT_FALSE((AgentActivity{A::unknown, O::confirmed, QString("t1")}).inBackground());
  EXPECT_TRUE((AgentActivity{A::failed, O::selfReported}).betweenTurns());
  EXPECT_FALSE((AgentActivity{A::waitingForInput}).betweenTurns());
}
