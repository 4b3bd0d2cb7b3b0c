#include <gtest/gtest.h>

#include "vexa_chat/src/activity/agent_progress.h"
#include "vexa_chat/src/activity/iso_time.h"
#include "vexa_chat/src/base/json.h"

#include <QDateTime>

using namespace vexa;
using namespace std::chrono;

namespace {

Json report(Json changes = Json::object()) {
  Json json = {{"eventId", "ev-1"}, {"sequence", 3}, {"phase", "implementing"}, {"summary", "Wiring the parser"}};
  for (auto& [key, value] : changes.items()) json[key] = value;
  return json;
}

// The refusal's sentence, or "" when the report is accepted.
QString refusal(const Json& json) {
  try {
    AgentProgressReport::validate(json);
    return {};
  } catch (const AgentProgressError& error) {
    EXPECT_EQ(error.code(), "invalid_report");
    EXPECT_EQ(error.toString(), "invalid_report: " + error.message());
    return error.message();
  }
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

TEST(IsoTime, WritesMillisecondsAndMicrosecondsWhenSet) {
  const WallTime base = sys_days(year{2024} / 5 / 1) + hours(9) + minutes(30);
  EXPECT_EQ(formatIsoTime(base), "2024-05-01T09:30:00.000Z");
  EXPECT_EQ(formatIsoTime(base + milliseconds(250)), "2024-05-01T09:30:00.250Z");
  EXPECT_EQ(formatIsoTime(base + microseconds(250125)), "2024-05-01T09:30:00.250125Z");
  EXPECT_EQ(formatIsoTime(base + microseconds(7)), "2024-05-01T09:30:00.000007Z");
  EXPECT_EQ(formatIsoTime(WallTime(sys_days(year{1969} / 12 / 31)) + seconds(1)), "1969-12-31T00:00:01.000Z");
}

TEST(IsoTime, ReadsIsoForms) {
  const WallTime base = sys_days(year{2024} / 5 / 1) + hours(9) + minutes(30);
  struct Case {
    const char* text;
    std::optional<WallTime> time;
  } cases[] = {
      {"2024-05-01T09:30:00.250125Z", base + microseconds(250125)},
      {"2024-05-01T09:30:00Z", base},
      {"2024-05-01T09:30Z", base},
      {"20240501T093000Z", base},
      {"2024-05-01 11:30:00+02:00", base},
      {"2024-05-01T08:00:00-0130", base},
      {"2024-05-01T09:30:00.1234567z", base + microseconds(123456)},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"2024-13-01T00:00:00Z", std::nullopt},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-05-01T25:00:00Z", std::nullopt},
      {"2024-05-01T09:30:00Z\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIsoTime(c.text), c.time) << c.text;
  // Without a zone the time is local; it reads back as what the local clock shows.
  const auto local = parseIsoTime("2024-05-01");
  ASSERT_TRUE(local);
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(local->time_since_epoch()).count())
                .toString(Qt::ISODate),
            "2024-05-01T00:00:00");
}

TEST(AgentProgressReport, ValidatesInOrderWithExactSentences) {
  const std::string twentyLongPaths = [] {
    Json paths = Json::array();
    for (int i = 0; i < 20; ++i) paths.push_back(std::string(1024, 'p'));
    return paths.dump();
  }();
  Json oversized = report({{"relatedPaths", parseJson(QByteArray::fromStdString(twentyLongPaths))}});
  oversized["eventId"] = 5;  // size is checked before anything else
  Json twentyOne = Json::array();
  for (int i = 0; i < 21; ++i) twentyOne.push_back("ok");

  struct Case {
    Json json;
    QString refusal;
  } cases[] = {
      {report(), ""},
      {oversized, "The report is larger than 8 KiB."},
      {report({{"eventId", ".x"}}), "eventId must be 1–128 letters, digits, dots, colons, dashes or underscores."},
      {Json::array(), "eventId must be 1–128 letters, digits, dots, colons, dashes or underscores."},
      {report({{"sequence", 0}}), ""},
      {report({{"sequence", 9007199254740991LL}}), ""},
      {report({{"sequence", -1}}), "sequence must be a non-negative integer."},
      {report({{"sequence", 9007199254740992LL}}), "sequence must be a non-negative integer."},
      {report({{"sequence", 1.5}}), "sequence must be a non-negative integer."},
      {report({{"sequence", "3"}}), "sequence must be a non-negative integer."},
      {report({{"phase", "done"}}),
       "phase must be one of investigating, implementing, verifying, blocked, readyForReview."},
      {report({{"summary", "   "}}), "summary is required."},
      {report({{"summary", nullptr}}), "summary is required."},
      {report({{"summary", 4}}), "summary must be text."},
      {report({{"summary", repeated("😀", 500)}}), ""},
      {report({{"summary", repeated("😀", 501)}}), "summary is longer than 500 characters."},
      {report({{"summary", std::string("a\0b", 3)}}), "summary contains NUL."},
      {report({{"nextStep", "  "}}), ""},
      {report({{"nextStep", std::string(1001, 'n')}}), "nextStep is longer than 1000 characters."},
      {report({{"nextStep", false}}), "nextStep must be text."},
      {report({{"relatedPaths", {"docs/a.md", "./b"}}}), ""},
      {report({{"relatedPaths", nullptr}}), ""},
      {report({{"relatedPaths", twentyOne}}), "relatedPaths must be a list of at most 20 paths."},
      {report({{"relatedPaths", "docs/a.md"}}), "relatedPaths must be a list of at most 20 paths."},
      {report({{"relatedPaths", {"ok", "../x"}}}), "relatedPaths must be relative paths inside the worktree: ../x"},
      {report({{"relatedPaths", {"/etc"}}}), "relatedPaths must be relative paths inside the worktree: /etc"},
      {report({{"relatedPaths", {"C:x"}}}), "relatedPaths must be relative paths inside the worktree: C:x"},
      {report({{"relatedPaths", {"a\\..\\b"}}}), "relatedPaths must be relative paths inside the worktree: a\\..\\b"},
      {report({{"relatedPaths", {""}}}), "relatedPaths must be relative paths inside the worktree: "},
      {report({{"relatedPaths", {5}}}), "relatedPaths must be relative paths inside the worktree: 5"},
      {report({{"relatedPaths", {nullptr}}}), "relatedPaths must be relative paths inside the worktree: null"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.json), c.refusal) << c.json.dump().substr(0, 200);
}

TEST(AgentProgressReport, RelativePathRule) {
  struct Case {
    QString path;
    bool valid;
  } cases[] = {
      {QString(1024, 'a'), true}, {QString(1025, 'a'), false}, {"a//./b", true},  {"a..b/..c", true},
      {"\\x", false},             {"z:", false},               {"1:x", true},     {"a/..", false},
      {"a\tb", false},            {QString("a") + QChar(0x7F), false},            {"é/ü", true},
  };
  for (const auto& c : cases) EXPECT_EQ(AgentProgressReport::relativePath(c.path), c.valid) << c.path.toStdString();
}

TEST(AgentProgressReport, TrimsAndWritesPayloadAndJson) {
  const auto accepted = AgentProgressReport::validate(
      report({{"summary", "  Tests pass \n"}, {"nextStep", " Open a PR "}, {"relatedPaths", {"a", "b"}}, {"extra", 1}}));
  EXPECT_EQ(accepted.summary, "Tests pass");
  EXPECT_EQ(accepted.nextStep, "Open a PR");
  EXPECT_EQ(dumpJson(accepted.toPayload()),
            R"({"phase":"implementing","summary":"Tests pass","nextStep":"Open a PR","relatedPaths":"a\nb"})");
  EXPECT_EQ(dumpJson(accepted.toJson()),
            R"({"eventId":"ev-1","sequence":3,"phase":"implementing","summary":"Tests pass","nextStep":"Open a PR","relatedPaths":["a","b"]})");

  const WallTime at = sys_days(year{2025} / 1 / 2) + microseconds(5);
  const auto progress = AgentProgress::fromPayload(accepted.toPayload(), at, 42);
  EXPECT_EQ(progress.relatedPaths, QStringList({"a", "b"}));
  EXPECT_EQ(progress.nextStep, "Open a PR");
  EXPECT_EQ(progress.reportedAt, at);
  EXPECT_EQ(progress.revision, 42);

  const auto bare = AgentProgressReport::validate(report());
  EXPECT_EQ(dumpJson(bare.toPayload()), R"({"phase":"implementing","summary":"Wiring the parser"})");
  EXPECT_TRUE(AgentProgress::fromPayload(bare.toPayload(), at, 1).relatedPaths.isEmpty());
}

TEST(AgentProgress, RoundTripsAndRefusesBadStoredValues) {
  AgentProgress progress{AgentProgressPhase::readyForReview, "Done", QString("Review"), {"x/y"},
                         sys_days(year{2025} / 3 / 4) + microseconds(1500), 9};
  EXPECT_EQ(dumpJson(progress.toJson()),
            R"({"phase":"readyForReview","summary":"Done","nextStep":"Review","relatedPaths":["x/y"],"reportedAt":"2025-03-04T00:00:00.001500Z","revision":9})");
  EXPECT_EQ(AgentProgress::parse(progress.toJson()), progress);
  AgentProgress bare{AgentProgressPhase::blocked, "", std::nullopt, {}, sys_days(year{2025} / 3 / 4), 0};
  EXPECT_EQ(AgentProgress::parse(bare.toJson()), bare);  // a stored summary may be empty
  EXPECT_EQ(AgentProgress::parse(parseJson(QByteArray(
                R"({"phase":"blocked","summary":"s","nextStep":7,"reportedAt":"2025-03-04T00:00:00Z","revision":1})")))
                .nextStep,
            std::nullopt);

  const char* invalid[] = {
      R"([])",
      R"({"phase":"done","summary":"s","reportedAt":"2025-03-04T00:00:00Z","revision":1})",
      R"({"phase":"blocked","summary":"s","revision":1})",
      R"({"phase":"blocked","summary":"s","reportedAt":"soon","revision":1})",
      R"({"phase":"blocked","summary":null,"reportedAt":"2025-03-04T00:00:00Z","revision":1})",
      R"({"phase":"blocked","summary":"s","reportedAt":"2025-03-04T00:00:00Z","revision":1.0})",
      R"({"phase":"blocked","summary":"s","reportedAt":"2025-03-04T00:00:00Z","revision":1,"relatedPaths":"a"})",
      R"({"phase":"blocked","summary":"s","reportedAt":"2025-03-04T00:00:00Z","revision":1,"relatedPaths":["a",2]})",
  };
  for (const char* text : invalid) {
    try {
      AgentProgress::parse(parseJson(QByteArray(text)));
      ADD_FAILURE() << "parsed " << text;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), "Invalid progress");
    }
  }
}
