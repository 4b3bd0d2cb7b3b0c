#include "vexa_chat/src/activity/agent_status_view.h"

#include "vexa_chat/src/activity/stored_enum_json.h"

namespace vexa {

QString toStored(AgentStatus status) {
  switch (status) {
    case AgentStatus::needsYou: return QStringLiteral("needsYou");
    case AgentStatus::failed: return QStringLiteral("failed");
    case AgentStatus::working: return QStringLiteral("working");
    case AgentStatus::running: return QStringLiteral("running");
    case AgentStatus::ready: return QStringLiteral("ready");
    case AgentStatus::idle: return QStringLiteral("idle");
    case AgentStatus::ended: return QStringLiteral("ended");
    case AgentStatus::unknown: return QStringLiteral("unknown");
  }
  return {};
}

QString label(AgentStatus status) {
  switch (status) {
    case AgentStatus::needsYou: return QStringLiteral("Needs you");
    case AgentStatus::failed: return QStringLiteral("Failed");
    case AgentStatus::working: return QStringLiteral("Working");
    case AgentStatus::running: return QStringLiteral("Process running");
    case AgentStatus::ready: return QStringLiteral("Ready");
    case AgentStatus::idle: return QStringLiteral("Idle");
    case AgentStatus::ended: return QStringLiteral("Ended");
    case AgentStatus::unknown: return QStringLiteral("Not observed");
  }
  return {};
}

AgentStatusGroup group(AgentStatus status) {
  switch (status) {
    case AgentStatus::needsYou: return AgentStatusGroup::needsYou;
    case AgentStatus::working:
    case AgentStatus::running: return AgentStatusGroup::working;
    case AgentStatus::ready: return AgentStatusGroup::ready;
    case AgentStatus::failed: return AgentStatusGroup::errors;
    case AgentStatus::idle:
    case AgentStatus::ended: return AgentStatusGroup::idle;
    case AgentStatus::unknown: return AgentStatusGroup::other;
  }
  return AgentStatusGroup::other;
}

QString toStored(AgentStatusGroup group) {
  switch (group) {
    case AgentStatusGroup::needsYou: return QStringLiteral("needsYou");
    case AgentStatusGroup::working: return QStringLiteral("working");
    case AgentStatusGroup::ready: return QStringLiteral("ready");
    case AgentStatusGroup::errors: return QStringLiteral("errors");
    case AgentStatusGroup::idle: return QStringLiteral("idle");
    case AgentStatusGroup::other: return QStringLiteral("other");
  }
  return {};
}

QString label(AgentStatusGroup group) {
  switch (group) {
    case AgentStatusGroup::needsYou: return QStringLiteral("Needs you");
    case AgentStatusGroup::working: return QStringLiteral("Working");
    case AgentStatusGroup::ready: return QStringLiteral("Ready");
    case AgentStatusGroup::errors: return QStringLiteral("Errors");
    case AgentStatusGroup::idle: return QStringLiteral("Idle");
    case AgentStatusGroup::other: return QStringLiteral("Not observed");
  }
  return {};
}

std::optional<AgentStatusGroup> parseAgentStatusGroup(const Json& value) {
  return fromStoredJson<AgentStatusGroup>(value);
}

namespace {

QString phaseText(AgentActivityPhase phase) {
  switch (phase) {
    case AgentActivityPhase::working: return QStringLiteral("Working");
    case AgentActivityPhase::waitingForApproval: return QStringLiteral("Waiting for approval");
    case AgentActivityPhase::waitingForInput: return QStringLiteral("Waiting for input");
    case AgentActivityPhase::responseReady: return QStringLiteral("Response ready");
    case AgentActivityPhase::idle: return QStringLiteral("Idle");
    case AgentActivityPhase::failed: return QStringLiteral("Failed");
    case AgentActivityPhase::unknown: return QStringLiteral("Unknown activity");
  }
  return {};
}

AgentStatusView view(AgentStatus status, QString text, std::optional<QString> channel,
                     std::optional<WallTime> since, bool unread = false) {
  return {status, std::move(text), std::move(channel), unread, since};
}

}  // namespace

AgentStatusView AgentStatusView::notObserved() {
  return {AgentStatus::unknown, QStringLiteral("Activity not observed"), std::nullopt, false, std::nullopt};
}

AgentStatusView AgentStatusView::of(const AgentActivity& activity, const AgentProcess& process,
                                    const AgentStatusOptions& options) {
  using A = AgentActivityPhase;
  using S = AgentProcessState;
  const A phase = activity.phase;
  const S state = process.state;
  const auto at = activity.receivedAt;
  const QString channel = activity.observation == AgentObservation::selfReported
                              ? QStringLiteral("Agent reported")
                              : options.channel.value_or(QStringLiteral("Provider observed"));
  const bool finished = state == S::exited || state == S::stopped;

  if (activity.observation == AgentObservation::lastKnown && phase != A::unknown) {
    return view(AgentStatus::unknown, QStringLiteral("Last known: ") + phaseText(phase) + QStringLiteral(" · Reconnecting"),
                channel, at);
  }
  switch (phase) {
    case A::working: return view(AgentStatus::working, QStringLiteral("Working"), channel, at);
    case A::waitingForApproval: return view(AgentStatus::needsYou, QStringLiteral("Waiting for approval"), channel, at);
    case A::waitingForInput: return view(AgentStatus::needsYou, QStringLiteral("Waiting for input"), channel, at);
    case A::responseReady:
      return view(AgentStatus::ready,
                  options.unread ? QStringLiteral("Response ready · unread") : QStringLiteral("Response ready"),
                  channel, at, options.unread);
    case A::failed: return view(AgentStatus::failed, QStringLiteral("Turn failed"), channel, at);
    case A::idle:
      if (!finished) return view(AgentStatus::idle, QStringLiteral("Idle"), channel, at);
      break;
    case A::unknown:
      if (activity.inBackground() && !finished) {
        return view(AgentStatus::running, QStringLiteral("Continues in the background"), channel, at);
      }
      break;
  }

  const QString launcher = QStringLiteral("vexa launcher");
  const auto processAt = process.observedAt;
  switch (state) {
    case S::exited:
      if (!process.exitCode) return view(AgentStatus::ended, QStringLiteral("Process ended"), launcher, processAt);
      if (*process.exitCode == 0) return view(AgentStatus::ended, QStringLiteral("Process finished"), launcher, processAt);
      return view(AgentStatus::failed, QStringLiteral("Process exited with code %1").arg(*process.exitCode), launcher,
                  processAt);
    case S::stopped: return view(AgentStatus::ended, QStringLiteral("Stopped"), launcher, processAt);
    case S::starting:
    case S::alive:
    case S::unknown: break;
  }
  if (!options.progress) {
    if (state == S::unknown) return notObserved();
    return view(AgentStatus::running,
                state == S::starting ? QStringLiteral("Starting") : QStringLiteral("Process running · activity not observed"),
                launcher, processAt);
  }
  const AgentProgress& progress = *options.progress;
  const QString reported = QStringLiteral("Agent reported: ") + label(progress.phase).toLower();
  const QString agent = QStringLiteral("Agent reported");
  if (progress.phase == AgentProgressPhase::readyForReview) {
    return view(AgentStatus::ready, reported, agent, progress.reportedAt, options.unread);
  }
  if (progress.phase == AgentProgressPhase::blocked) {
    return view(AgentStatus::needsYou, reported, agent, progress.reportedAt);
  }
  if (state != S::unknown) {
    return view(AgentStatus::running, QStringLiteral("Process running · ") + reported, agent, progress.reportedAt);
  }
  return view(AgentStatus::unknown, reported, agent, progress.reportedAt);
}

int AgentStatusView::rank() const {
  switch (status) {
    case AgentStatus::needsYou: return 0;
    case AgentStatus::failed: return 1;
    case AgentStatus::ready: return unread ? 2 : 5;
    case AgentStatus::working: return 3;
    case AgentStatus::running: return 4;
    case AgentStatus::idle: return 6;
    case AgentStatus::ended: return 7;
    case AgentStatus::unknown: return 8;
  }
  return 8;
}

int AgentStatusView::listRank() const {
  switch (status) {
    case AgentStatus::needsYou: return 0;
    case AgentStatus::failed: return 1;
    case AgentStatus::working: return 3;
    case AgentStatus::running: return 4;
    default: return 5;
  }
}

AgentStatusCounts AgentStatusCounts::of(const QList<AgentStatusView>& views) {
  AgentStatusCounts counts;
  for (const AgentStatusView& view : views) {
    const AgentStatusGroup key = group(view.status);
    auto it = std::find_if(counts.entries_.begin(), counts.entries_.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it == counts.entries_.end()) {
      counts.entries_.append({key, 1});
    } else {
      ++it->second;
    }
  }
  return counts;
}

int AgentStatusCounts::operator[](AgentStatusGroup key) const {
  for (const auto& [entryGroup, count] : entries_) {
    if (entryGroup == key) return count;
  }
  return 0;
}

bool AgentStatusCounts::operator==(const AgentStatusCounts& other) const {
  for (AgentStatusGroup key : StoredMembers<AgentStatusGroup>::all) {
    if ((*this)[key] != other[key]) return false;
  }
  return true;
}

size_t qHash(const AgentStatusCounts& counts, size_t seed) {
  for (AgentStatusGroup key : StoredMembers<AgentStatusGroup>::all) seed = qHashMulti(seed, counts[key]);
  return seed;
}

Json OwnLogin::toJson() const { return Json{{"own", true}}; }

Json AgentAccountRef::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  return json;
}

}  // namespace vexa
