#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

#include "vexa_chat/src/activity/agent_progress.h"
#include "vexa_chat/src/activity/agent_run_record.h"
#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

using Json = nlohmann::ordered_json;

enum class AgentStatus { needsYou, failed, working, running, ready, idle, ended, unknown };
enum class AgentStatusGroup { needsYou, working, ready, errors, idle, other };

template <>
struct StoredMembers<AgentStatus> {
  static constexpr std::array all{AgentStatus::needsYou, AgentStatus::failed, AgentStatus::working,
                                  AgentStatus::running,  AgentStatus::ready,  AgentStatus::idle,
                                  AgentStatus::ended,    AgentStatus::unknown};
};
template <>
struct StoredMembers<AgentStatusGroup> {
  static constexpr std::array all{AgentStatusGroup::needsYou, AgentStatusGroup::working, AgentStatusGroup::ready,
                                  AgentStatusGroup::errors,   AgentStatusGroup::idle,    AgentStatusGroup::other};
};

QString toStored(AgentStatus status);
QString label(AgentStatus status);
AgentStatusGroup group(AgentStatus status);
QString toStored(AgentStatusGroup group);
QString label(AgentStatusGroup group);
std::optional<AgentStatusGroup> parseAgentStatusGroup(const Json& value);

// What the caller knows beside the activity and the process.
struct AgentStatusOptions {
  // Where provider observations came from, when not the provider itself.
  std::optional<QString> channel{};
  std::optional<AgentProgress> progress{};
  bool unread = false;
};

// What an agent is doing, as every screen shows it.
struct AgentStatusView {
  AgentStatus status = AgentStatus::unknown;
  QString text{};
  std::optional<QString> channel{};
  bool unread = false;
  std::optional<WallTime> since{};

  bool operator==(const AgentStatusView&) const = default;

  // The activity is trusted before the process; progress reports count only while no activity
  // is known. Never fails.
  static AgentStatusView of(const AgentActivity& activity, const AgentProcess& process,
                            const AgentStatusOptions& options = {});
  // {unknown, "Activity not observed"}
  static AgentStatusView notObserved();

  // Sort keys, smaller first: rank puts unread answers early, listRank is coarser.
  int rank() const;
  int listRank() const;
};

// How many views fall in each status group. Groups keep the order they were first met in.
class AgentStatusCounts {
 public:
  AgentStatusCounts() = default;
  static AgentStatusCounts of(const QList<AgentStatusView>& views);

  int operator[](AgentStatusGroup group) const;
  // The groups with views, in the order first met, with their (positive) counts.
  const QList<std::pair<AgentStatusGroup, int>>& entries() const { return entries_; }

  bool operator==(const AgentStatusCounts& other) const;

 private:
  QList<std::pair<AgentStatusGroup, int>> entries_;
};

size_t qHash(const AgentStatusCounts& counts, size_t seed = 0);

// A role's account: the agent's own default login.
struct OwnLogin {
  bool operator==(const OwnLogin&) const { return true; }
  Json toJson() const;  // {"own": true}
  QString toString() const { return QStringLiteral("own"); }
};

inline size_t qHash(const OwnLogin&, size_t seed = 0) { return seed; }

// A role's account: a listed agent login.
struct AgentAccountRef {
  QString id{};

  bool operator==(const AgentAccountRef&) const = default;
  Json toJson() const;  // {"id": id}
};

inline size_t qHash(const AgentAccountRef& ref, size_t seed = 0) { return qHash(ref.id, seed); }

}  // namespace vexa
