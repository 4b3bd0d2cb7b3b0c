// Prints the cost of streaming deltas into a long chat transcript, with a view taking a snapshot
// after every delta, as a ratio to the same work on a plain implicitly shared QList of entries
// measured in the same run: "transcript: ratio R". Then the same deltas into a chat nobody views,
// against plain texts updated in place through a hash of ids: "transcript unviewed: ratio R". And
// the memory a realistic 2,000-entry transcript takes, as a ratio to the UTF-16 size of its texts:
// "transcript memory: ratio R". Never fails.
#include <malloc.h>

#include <QHash>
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

// The same deltas with no snapshot taken: the plain means keep the texts in a list and find the
// streamed one through a hash, appending in place.
double plainUnviewed() {
  QList<ChatText> list;
  QHash<QString, qsizetype> ids;
  for (int i = 0; i < kEntries; ++i) {
    list.append(ChatText{.id = QString::number(i), .text = QStringLiteral("thought")});
    ids.insert(list.last().id, i);
  }
  list.append(ChatText{.id = QStringLiteral("s"), .streaming = true});
  ids.insert(QStringLiteral("s"), list.size() - 1);
  const auto start = Clock::now();
  for (int d = 0; d < kDeltas; ++d) list[ids.value(QStringLiteral("s"))].text += QStringLiteral("delta ");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double transcriptUnviewed() {
  vexa::ChatTranscript transcript;
  for (int i = 0; i < kEntries; ++i) transcript.append(filler(i));
  transcript.append(ChatText{.id = QStringLiteral("s"), .streaming = true});
  const auto start = Clock::now();
  for (int d = 0; d < kDeltas; ++d) {
    transcript.update<ChatText>(QStringLiteral("s"), [](ChatText t) {
      t.text += QStringLiteral("delta ");
      return t;
    });
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Text of a given length that is not one repeated character.
QString prose(int length, int seed) {
  static const QString words = QStringLiteral(
      "the build reads every file once and the tests run against real git in a temporary folder ");
  QString text;
  text.reserve(length);
  for (int i = 0; text.size() < length; ++i) text += words.at((i * 7 + seed) % words.size());
  return text;
}

// A chat of 2,000 entries as agents write them: each turn a question, reasoning, three tool calls
// with their output, and an answer. Answers the bytes the heap grew by and the UTF-16 bytes of the
// entries' texts.
std::pair<double, double> realisticMemory() {
  constexpr int kTranscriptEntries = 2000;
  const size_t before = mallinfo2().uordblks;
  double textBytes = 0;
  auto counted = [&](QString text) {
    textBytes += double(text.size()) * 2;
    return text;
  };
  auto transcript = std::make_unique<vexa::ChatTranscript>();
  for (int i = 0; transcript->size() < kTranscriptEntries; ++i) {
    const QString turn = QString::number(i);
    transcript->append(ChatText{.id = counted(turn + QStringLiteral("-q")), .role = vexa::ChatRole::user,
                                .text = counted(prose(240, i))});
    transcript->append(vexa::ChatReasoning{counted(turn + QStringLiteral("-r")), counted(prose(600, i + 1))});
    for (int t = 0; t < 3 && transcript->size() < kTranscriptEntries - 1; ++t) {
      vexa::ChatTool tool;
      tool.id = counted(turn + QStringLiteral("-t") + QString::number(t));
      tool.title = counted(prose(70, i + t));
      tool.output = counted(prose(1800, i + t + 2));
      tool.status = vexa::ChatToolStatus::completed;
      transcript->append(std::move(tool));
    }
    transcript->append(ChatText{.id = counted(turn + QStringLiteral("-a")), .text = counted(prose(900, i + 3))});
  }
  const size_t after = mallinfo2().uordblks;
  return {double(after - before), textBytes};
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

  std::vector<double> plain, unviewed;
  for (int round = 0; round < kRounds; ++round) {
    plain.push_back(plainUnviewed());
    unviewed.push_back(transcriptUnviewed());
  }
  const double plainBase = median(plain);
  std::printf("transcript unviewed: ratio %.3f\n", plainBase > 0 ? median(unviewed) / plainBase : 0.0);

  const auto [heap, texts] = realisticMemory();
  std::printf("transcript memory: ratio %.3f\n", texts > 0 ? heap / texts : 0.0);
  return 0;
}
