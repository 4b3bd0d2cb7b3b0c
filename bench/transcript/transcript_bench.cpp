// Prints the cost of streaming deltas into a long chat transcript, with a view taking a snapshot
// after every delta, as a ratio to the same work on a plain implicitly shared QList of entries
// measured in the same run: "transcript: ratio R". Never fails.
#include <QList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vexa_chat/src/chat/chat_entry.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexa::ChatEntry;
using vexa::ChatText;

constexpr int kEntries = 20000;
constexpr int kDeltas = 2000;
constexpr int kRounds = 5;

ChatEntry filler(int i) { return vexa::ChatReasoning{QString::number(i), QStringLiteral("thought")}; }

double sharedList() {
  QList<ChatEntry> list;
  for (int i = 0; i < kEntries; ++i) list.append(filler(i));
  list.append(ChatText{.id = QStringLiteral("s"), .streaming = true});
  const auto start = Clock::now();
  QList<ChatEntry> view;
  for (int d = 0; d < kDeltas; ++d) {
    const qsizetype index = list.size() - 1;
    ChatText next = *list.at(index).as<ChatText>();
    next.text += QStringLiteral("delta ");
    list[index] = ChatEntry(std::move(next));
    view = list;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double transcript() {
  vexa::ChatTranscript transcript;
  for (int i = 0; i < kEntries; ++i) transcript.append(filler(i));
  transcript.append(ChatText{.id = QStringLiteral("s"), .streaming = true});
  const auto start = Clock::now();
  vexa::ChatEntryList view;
  for (int d = 0; d < kDeltas; ++d) {
    transcript.update<ChatText>(QStringLiteral("s"), [](ChatText t) {
      t.text += QStringLiteral("delta ");
      return t;
    });
    view = transcript.entries();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> baseline, ours;
  for (int round = 0; round < kRounds; ++round) {
    baseline.push_back(sharedList());
    ours.push_back(transcript());
  }
  const double base = median(baseline);
  std::printf("transcript: ratio %.3f\n", base > 0 ? median(ours) / base : 0.0);
  return 0;
}
