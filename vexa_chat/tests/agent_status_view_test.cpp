#include <gtest/gtest.h>

#include <QSet>

#include "vexa_chat/src/activity/agent_status_view.h"
#include "vexa_chat/src/base/json.h"

using namespace vexa;
using namespace std::chrono;

namespace {

using A = AgentActivityPhase;
using O = AgentObservation;
using S = AgentProcessState;
using St = AgentStatus;

const WallTime kActivityAt = sys_days(year{2025} / 1 / 1);
const WallTime kProcessAt = kActivityAt + seconds(1);
const WallTime kReportAt = kActivityAt + seconds(2);

AgentActivity activity(A phase, std::optional<O> observation = O::confirmed) {
  return {phase, observation, std::nullopt, std::nullopt, kActivityAt};
}

AgentProcess process(S state, std::optional<long long> exitCode = std::nullopt) {
  return {state, exitCode, kProcessAt};
}

AgentProgress progress(AgentProgressPhase phase) { return {phase, "s", std::nullopt, {}, kReportAt, 1}; }

}  // namespace

TEST(AgentStatusView, DerivesFromActivityProcessAndProgress) {
  const QString provider = "Provider observed", agent = "Agent reported", launcher = "vexa launcher";
  const AgentActivity background{A::unknown, O::confirmed, QString("background"), std::nullopt, kActivityAt};
  const auto check = [](const AgentActivity& a, const AgentProcess& p, const AgentStatusOptions& o,
                         const AgentStatusView& expected) {
    const auto view = AgentStatusView::of(a, p, o);
    EXPECT_EQ(view, expected) << view.text.toStdString() << " / " << expected.text.toStdString();
  };
  check(activity(A::working, O::lastKnown), process(S::exited, 0), {},
        {St::unknown, "Last known: Working · Reconnecting", provider, false, kActivityAt});
  check(activity(A::unknown, O::lastKnown), process(S::alive), {},
        {St::running, "Process running · activity not observed", launcher, false, kProcessAt});
  check(activity(A::working), process(S::alive), {.channel = QString("Terminal")},
        {St::working, "Working", QString("Terminal"), false, kActivityAt});
  check(activity(A::working, O::selfReported), process(S::alive), {.channel = QString("Terminal")},
        {St::working, "Working", agent, false, kActivityAt});
  check(activity(A::waitingForApproval), process(S::alive), {},
        {St::needsYou, "Waiting for approval", provider, false, kActivityAt});
  check(activity(A::waitingForInput, std::nullopt), process(S::unknown), {},
        {St::needsYou, "Waiting for input", provider, false, kActivityAt});
  check(activity(A::responseReady), process(S::alive), {.unread = true},
        {St::ready, "Response ready · unread", provider, true, kActivityAt});
  check(activity(A::responseReady), process(S::exited, 1), {},
        {St::ready, "Response ready", provider, false, kActivityAt});
  check(activity(A::failed), process(S::alive), {}, {St::failed, "Turn failed", provider, false, kActivityAt});
  check(activity(A::idle), process(S::alive), {}, {St::idle, "Idle", provider, false, kActivityAt});
  check(activity(A::idle), process(S::exited, 0), {}, {St::ended, "Process finished", launcher, false, kProcessAt});
  check(activity(A::idle), process(S::exited, 3), {},
        {St::failed, "Process exited with code 3", launcher, false, kProcessAt});
  check(activity(A::idle), process(S::exited, -9), {},
        {St::failed, "Process exited with code -9", launcher, false, kProcessAt});
  check(activity(A::idle), process(S::exited), {}, {St::ended, "Process ended", launcher, false, kProcessAt});
  check(activity(A::idle), process(S::stopped), {}, {St::ended, "Stopped", launcher, false, kProcessAt});
  check(background, process(S::alive), {},
        {St::running, "Continues in the background", provider, false, kActivityAt});
  check(background, process(S::stopped), {}, {St::ended, "Stopped", launcher, false, kProcessAt});
  check(activity(A::unknown), process(S::unknown), {}, AgentStatusView::notObserved());
  check(activity(A::unknown), process(S::starting), {}, {St::running, "Starting", launcher, false, kProcessAt});
  check(activity(A::unknown), process(S::unknown), {.progress = progress(AgentProgressPhase::implementing)},
        {St::unknown, "Agent reported: implementing", agent, false, kReportAt});
  check(activity(A::unknown), process(S::alive), {.progress = progress(AgentProgressPhase::blocked)},
        {St::needsYou, "Agent reported: blocked", agent, false, kReportAt});
  check(activity(A::unknown), process(S::alive), {.progress = progress(AgentProgressPhase::readyForReview), .unread = true},
        {St::ready, "Agent reported: ready for review", agent, true, kReportAt});
  check(activity(A::unknown), process(S::alive), {.progress = progress(AgentProgressPhase::verifying)},
        {St::running, "Process running · Agent reported: verifying", agent, false, kReportAt});
  // Progress counts only while no activity is known, and never for a finished process.
  check(activity(A::working), process(S::alive), {.progress = progress(AgentProgressPhase::blocked)},
        {St::working, "Working", provider, false, kActivityAt});
  check(activity(A::unknown), process(S::exited, 0), {.progress = progress(AgentProgressPhase::blocked)},
        {St::ended, "Process finished", launcher, false, kProcessAt});
  EXPECT_EQ(AgentStatusView::notObserved(),
            (AgentStatusView{St::unknown, "Activity not observed", std::nullopt, false, std::nullopt}));
}

TEST(AgentStatusView, RanksAndGroups) {
  const AgentStatusView unreadReady{St::ready, "", std::nullopt, true};
  const AgentStatusView readReady{St::ready, ""};
  const AgentStatusView working{St::working, ""};
  EXPECT_LT(unreadReady.rank(), working.rank());
  EXPECT_GT(unreadReady.listRank(), working.listRank());
  EXPECT_EQ(readReady.rank(), 5);
  struct Case {
    St status;
    int rank, listRank;
    AgentStatusGroup group;
  } cases[] = {
      {St::needsYou, 0, 0, AgentStatusGroup::needsYou}, {St::failed, 1, 1, AgentStatusGroup::errors},
      {St::working, 3, 3, AgentStatusGroup::working},   {St::running, 4, 4, AgentStatusGroup::working},
      {St::idle, 6, 5, AgentStatusGroup::idle},         {St::ended, 7, 5, AgentStatusGroup::idle},
      {St::unknown, 8, 5, AgentStatusGroup::other},     {St::ready, 5, 5, AgentStatusGroup::ready},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
    const AgentStatusView view{c.status, ""};
    EXPECT_EQ(view.rank(), c.rank) << toStored(c.status).toStdString();
    EXPECT_EQ(view.listRank(), c.listRank) << toStored(c.status).toStdString();
    EXPECT_EQ(group(c.status), c.group);
  }
  EXPECT_EQ(label(St::unknown), "Not observed");
  EXPECT_EQ(label(St::running), "Process running");
  EXPECT_EQ(label(AgentStatusGroup::errors), "Errors");
  EXPECT_EQ(parseAgentStatusGroup(Json("errors")), AgentStatusGroup::errors);
  EXPECT_EQ(parseAgentStatusGroup(Json("failed")), std::nullopt);
  EXPECT_EQ(parseAgentStatusGroup(Json(1)), std::nullopt);
}

TEST(AgentStatusCounts, CountsPerGroupInOrderFirstMet) {
  auto views = [](std::initializer_list<St> statuses) {
    QList<AgentStatusView> list;
    for (St status : statuses) list.append(AgentStatusView{status, ""});
    return list;
  };
  const auto counts = AgentStatusCounts::of(views({St::needsYou, St::running, St::working, St::ended}));
  EXPECT_EQ(counts[AgentStatusGroup::needsYou], 1);
  EXPECT_EQ(counts[AgentStatusGroup::working], 2);
  EXPECT_EQ(counts[AgentStatusGroup::idle], 1);
  EXPECT_EQ(counts[AgentStatusGroup::ready], 0);
  const QList<std::pair<AgentStatusGroup, int>> order{
      {AgentStatusGroup::needsYou, 1}, {AgentStatusGroup::working, 2}, {AgentStatusGroup::idle, 1}};
  EXPECT_EQ(counts.entries(), order);

  const auto reordered = AgentStatusCounts::of(views({St::ended, St::working, St::needsYou, St::running}));
  EXPECT_EQ(reordered, counts);
  EXPECT_EQ(qHash(reordered), qHash(counts));
  EXPECT_NE(AgentStatusCounts::of(views({St::ended})), AgentStatusCounts::of(views({St::idle, St::idle})));
  EXPECT_EQ(AgentStatusCounts::of({}), AgentStatusCounts());
}

TEST(AgentLoginChoices, JsonEqualityAndText) {
  EXPECT_EQ(dumpJson(OwnLogin().toJson()), R"({"own":true})");
  EXPECT_EQ(OwnLogin().toString(), "own");
  EXPECT_EQ(OwnLogin(), OwnLogin());
  EXPECT_EQ(qHash(OwnLogin()), qHash(OwnLogin()));
  EXPECT_EQ(dumpJson(AgentAccountRef{"acct-1"}.toJson()), R"({"id":"acct-1"})");
  EXPECT_NE(AgentAccountRef{"a"}, AgentAccountRef{"b"});
  EXPECT_EQ(AgentAccountRef{"a"}, AgentAccountRef{"a"});
  const QSet<AgentAccountRef> refs{{"a"}, {"a"}, {"b"}};
  EXPECT_EQ(refs.size(), 2);
}
