// Prints the time a Claude Code chat spends on the UI thread per change notice while an answer
// streams in at 20 partial messages a second into a 2,000-entry transcript (reading the line,
// folding it into the transcript, the coalesced notice and a view taking its snapshot), as a ratio
// to parsing the same lines alone with the JSON parser: "claude_stream: ratio R". Never fails.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa_chat/src/base/json.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace vexa;

constexpr int kMessages = 50;
constexpr int kDeltas = 40;  // per message: two seconds of streaming at 20 a second
constexpr int kRounds = 5;
const char* kSession = "0b6f0f1e-3c4d-4e5f-8a9b-0c1d2e3f4a5b";

QByteArray streamLine(const Json& event) {
  Json line = Json::object();
  line["type"] = "stream_event";
  line["event"] = event;
  line["session_id"] = kSession;
  line["parent_tool_use_id"] = nullptr;
  line["uuid"] = "5f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  return dumpJson(line) + '\n';
}

// The lines of one answer, as the program writes them.
QList<QByteArray> answerLines(int n) {
  const std::string id = "msg_" + std::to_string(n);
  QList<QByteArray> lines;
  lines.append(streamLine(Json{{"type", "message_start"}, {"message", Json{{"id", id}, {"role", "assistant"}}}}));
  lines.append(streamLine(Json{{"type", "content_block_start"}, {"index", 0},
                               {"content_block", Json{{"type", "text"}, {"text", ""}}}}));
  std::string whole;
  for (int d = 0; d < kDeltas; ++d) {
    const std::string piece = "streamed words of the answer, piece " + std::to_string(d) + ". ";
    whole += piece;
    lines.append(streamLine(Json{{"type", "content_block_delta"}, {"index", 0},
                                 {"delta", Json{{"type", "text_delta"}, {"text", piece}}}}));
  }
  lines.append(streamLine(Json{{"type", "content_block_stop"}, {"index", 0}}));
  Json done = Json::object();
  done["type"] = "assistant";
  done["message"] = Json{{"id", id}, {"role", "assistant"},
                         {"content", Json::array({Json{{"type", "text"}, {"text", whole}}})}};
  done["session_id"] = kSession;
  done["parent_tool_use_id"] = nullptr;
  done["uuid"] = "6f1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
  lines.append(dumpJson(done) + '\n');
  return lines;
}

QList<ChatEntry> history(int count) {
  QList<ChatEntry> entries;
  for (int i = 0; i < count; ++i) {
    if (i % 3 == 0) {
      entries.append(ChatTool{.id = QStringLiteral("tool%1").arg(i), .kind = ChatToolKind::command,
                              .title = QStringLiteral("ls -la"), .name = QStringLiteral("Bash"),
                              .output = QString(400, QLatin1Char('o')), .status = ChatToolStatus::completed});
    } else {
      entries.append(ChatText{.id = QStringLiteral("text%1").arg(i), .role = ChatRole::assistant,
                              .text = QString(600, QLatin1Char('t'))});
    }
  }
  return entries;
}

struct Run {
  double seconds = 0;
  long notices = 0;
};

Run chatRun(const QList<QList<QByteArray>>& answers, int entries) {
  FakeClock clock;
  ClaudeChat::StartOptions options;
  options.clock = &clock;
  options.history = history(entries);
  auto chat = ClaudeChat::over(QStringLiteral("/work"), QString::fromLatin1(kSession),
                               [](const QString&) { return true; }, options);
  Run run;
  qsizetype seen = 0;
  // What a view does on each notice: take the snapshot and read the entry that grew.
  QObject::connect(chat.get(), &AgentChat::changed, [&] {
    ++run.notices;
    const ChatEntryList entries = chat->entries();
    seen += entries.last().id().size() + entries.size();
  });
  const auto start = Steady::now();
  for (const QList<QByteArray>& lines : answers) {
    for (const QByteArray& line : lines) {
      chat->receiveOutput(line);
      // 20 partial messages a second: one every 50 ms, the coalescing period.
      clock.advance(Micros(50000));
    }
  }
  run.seconds = std::chrono::duration<double>(Steady::now() - start).count();
  if (seen == 0) std::printf("no notices\n");
  return run;
}

double parseRun(const QList<QList<QByteArray>>& answers) {
  long members = 0;
  const auto start = Steady::now();
  for (const QList<QByteArray>& lines : answers) {
    for (const QByteArray& line : lines) {
      const Json value = Json::parse(line.cbegin(), line.cend() - 1, nullptr, false);
      members += static_cast<long>(value.size());
    }
  }
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  if (members == 0) std::printf("nothing parsed\n");
  return seconds;
}

// Best of the rounds: time per notice of the chat, and of parsing alone.
std::pair<double, double> measure(const QList<QList<QByteArray>>& answers, int entries) {
  double chatBest = 1e9;
  double parseBest = 1e9;
  long notices = 1;
  for (int round = 0; round < kRounds; ++round) {
    const Run run = chatRun(answers, entries);
    chatBest = std::min(chatBest, run.seconds);
    notices = std::max(1L, run.notices);
    parseBest = std::min(parseBest, parseRun(answers));
  }
  return {chatBest / static_cast<double>(notices), parseBest / static_cast<double>(notices)};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<QList<QByteArray>> answers;
  long lines = 0;
  for (int n = 0; n < kMessages; ++n) {
    answers.append(answerLines(n));
    lines += answers.last().size();
  }
  // Below the 2,000-entry cap the stream only grows entries; at the cap every new entry also
  // drops the oldest.
  const auto [below, belowParse] = measure(answers, 1800);
  const auto [full, fullParse] = measure(answers, 2000);
  std::printf("claude_stream: %ld lines, one notice each; below the cap %.2f us per notice (ratio %.2f), "
              "parsing alone %.2f us\n", lines, below * 1e6, below / belowParse, belowParse * 1e6);
  std::printf("claude_stream: at the cap %.2f us per notice, parsing alone %.2f us\n", full * 1e6,
              fullParse * 1e6);
  std::printf("claude_stream: ratio %.2f\n", full / fullParse);
  return 0;
}
