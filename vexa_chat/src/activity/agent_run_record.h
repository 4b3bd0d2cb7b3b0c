#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <array>
#include <optional>

#include "vexa_chat/src/activity/agent_capabilities.h"
#include "vexa_chat/src/activity/agent_progress.h"
#include "vexa_chat/src/activity/agent_session_identity.h"
#include "vexa_chat/src/activity/agent_task_metadata.h"
#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

using Json = nlohmann::ordered_json;

enum class AgentOrigin { vexaRun, discovered, savedLink };
enum class AgentActivityPhase { working, waitingForApproval, waitingForInput, responseReady, idle, failed, unknown };
enum class AgentObservation { confirmed, selfReported, lastKnown };
enum class AgentProcessState { starting, alive, exited, stopped, unknown };
enum class AgentReviewState { notReviewed, reviewing, changesRequested, reviewed };

template <>
struct StoredMembers<AgentOrigin> {
  static constexpr std::array all{AgentOrigin::vexaRun, AgentOrigin::discovered, AgentOrigin::savedLink};
};
template <>
struct StoredMembers<AgentActivityPhase> {
  static constexpr std::array all{AgentActivityPhase::working,       AgentActivityPhase::waitingForApproval,
                                  AgentActivityPhase::waitingForInput, AgentActivityPhase::responseReady,
                                  AgentActivityPhase::idle,          AgentActivityPhase::failed,
                                  AgentActivityPhase::unknown};
};
template <>
struct StoredMembers<AgentObservation> {
  static constexpr std::array all{AgentObservation::confirmed, AgentObservation::selfReported,
                                  AgentObservation::lastKnown};
};
template <>
struct StoredMembers<AgentProcessState> {
  static constexpr std::array all{AgentProcessState::starting, AgentProcessState::alive, AgentProcessState::exited,
                                  AgentProcessState::stopped, AgentProcessState::unknown};
};
template <>
struct StoredMembers<AgentReviewState> {
  static constexpr std::array all{AgentReviewState::notReviewed, AgentReviewState::reviewing,
                                  AgentReviewState::changesRequested, AgentReviewState::reviewed};
};

QString toStored(AgentOrigin origin);
QString toStored(AgentActivityPhase phase);
QString toStored(AgentObservation observation);
QString toStored(AgentProcessState state);
QString toStored(AgentReviewState review);

// The agent's process as last observed. The default value is the unknown process.
struct AgentProcess {
  AgentProcessState state = AgentProcessState::unknown;
  std::optional<long long> exitCode{};
  std::optional<WallTime> observedAt{};

  bool operator==(const AgentProcess&) const = default;

  // Fails with the FormatError "Invalid process".
  static AgentProcess parse(const Json& value);
  Json toJson() const;
};

// The last known activity of the agent's turn. The default value is the unknown activity.
struct AgentActivity {
  AgentActivityPhase phase = AgentActivityPhase::unknown;
  std::optional<AgentObservation> observation{};
  std::optional<QString> turnId{};
  // The observer that reported it, such as "terminal-process".
  std::optional<QString> source{};
  std::optional<WallTime> receivedAt{};
  std::optional<WallTime> changedAt{};

  bool operator==(const AgentActivity&) const = default;

  // Whether the agent is known to be between turns.
  bool betweenTurns() const;
  // Whether the provider confirmed that the agent goes on in the background.
  bool inBackground() const;

  // Fails with the FormatError "Invalid activity".
  static AgentActivity parse(const Json& value);
  Json toJson() const;
};

// The fields AgentRunRecord::copyWith may replace; absent ones are kept.
struct AgentRunRecordChanges {
  std::optional<QString> attemptId{};
  std::optional<long long> attempt{};
  std::optional<QString> cwd{};
  std::optional<QString> task{};
  std::optional<WallTime> created{};
  std::optional<AgentSessionIdentity> identity{};
  std::optional<QString> launchHead{};
  std::optional<QString> baselineId{};
  std::optional<bool> tools{};
  std::optional<AgentCapabilities> capabilities{};
  std::optional<AgentProcess> process{};
  std::optional<AgentActivity> activity{};
  std::optional<AgentReviewState> review{};
  std::optional<AgentTaskMetadata> metadata{};
  std::optional<AgentProgress> progress{};
};

// The activity journal's record of one agent run: a run started here, a discovered session or a
// saved link to one. runId, origin and provider never change.
struct AgentRunRecord {
  QString runId{};
  QString attemptId{};
  long long attempt = 1;
  AgentOrigin origin = AgentOrigin::vexaRun;
  AgentProvider provider = AgentProvider::claudeCode;
  std::optional<AgentSessionIdentity> identity{};
  QString cwd{};
  QString task{};
  WallTime created{};
  std::optional<QString> launchHead{};
  std::optional<QString> baselineId{};
  bool tools = false;
  AgentCapabilities capabilities{};
  AgentProcess process{};
  AgentActivity activity{};
  AgentReviewState review = AgentReviewState::notReviewed;
  AgentTaskMetadata metadata{};
  std::optional<AgentProgress> progress{};
  long long revision = 0;
  WallTime updated{};

  bool operator==(const AgentRunRecord&) const = default;

  // Whether the run's agent may still be at work, so clean-up keeps away from its folders.
  bool works() const;

  AgentRunRecord copyWith(long long newRevision, WallTime newUpdated, const AgentRunRecordChanges& changes = {}) const;

  // Fails with the FormatError "Invalid run record", or the nested reader's own error.
  static AgentRunRecord parse(const Json& value);
  Json toJson() const;
};

}  // namespace vexa
