// Prints "highlight_marks: ratio R": marking about 4 MiB of installed C headers and Python, with the
// limit set to each text's length, as a ratio to one pass over the same texts that classifies each
// code unit with a 128-entry table (the goal is at most 8). Then, for each hostile text,
// "highlight_linear <name>: ratio R", the time for 2n code units over the time for n (goal: at most
// 2.6, linear). Never fails.
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vexa_highlight/src/code_highlight.h"
#include "vexa_highlight/tests/hostile_texts.h"

namespace {

// Every result goes here, so no measured work can be left out by the optimiser.
volatile std::size_t sink = 0;

using Clock = std::chrono::steady_clock;

struct Text {
  QString text;
  QString language;
};

// Files of a tree in path order, every k-th one, until the bytes are reached.
void collect(const QString& root, const QString& suffix, const QString& language, qint64 bytes, std::vector<Text>& out) {
  QStringList paths;
  QDirIterator it(root, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith(suffix)) paths << path;
  }
  paths.sort();
  qint64 taken = 0;
  for (qsizetype i = 0; i < paths.size() && taken < bytes; i += 3) {
    QFile file(paths[i]);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    taken += text.size();
    out.push_back({text, language});
  }
}

template <typename F>
double best(int rounds, F&& work) {
  double seconds = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    work();
    seconds = std::min(seconds, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return seconds;
}

// The baseline: one pass that classifies every code unit by a table and counts runs of a class.
std::size_t classify(const QString& text) {
  static const std::array<unsigned char, 128> table = [] {
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') t[c] = 1;
      else if (c >= '0' && c <= '9') t[c] = 2;
      else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') t[c] = 3;
      else t[c] = 4;
    }
    return t;
  }();
  std::size_t runs = 0;
  unsigned char previous = 0;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    const unsigned char kind = c < 128 ? table[c] : 1;
    runs += kind != previous;
    previous = kind;
  }
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  // "marks" runs only the first figure (for profiling).
  const bool marksOnly = argc > 1 && QByteArray(argv[1]) == "marks";
  std::vector<Text> texts;
  collect(QStringLiteral("/usr/include"), QStringLiteral(".h"), QStringLiteral("cpp"), 2 << 20, texts);
  collect(QStringLiteral("/usr/lib/python3.11"), QStringLiteral(".py"), QStringLiteral("python"), 2 << 20, texts);
  qint64 units = 0;
  for (const Text& t : texts) units += t.text.size();
  // In turns, the best of several rounds each: a busy machine slows single runs.
  double table = 1e9;
  double marks = 1e9;
  for (int round = 0; round < 15; ++round) {
    table = std::min(table, best(1, [&] {
      for (const Text& t : texts) sink = sink + classify(t.text);
    }));
    marks = std::min(marks, best(1, [&] {
      for (const Text& t : texts) sink = sink + vexa::CodeHighlight::marks(t.text, t.language, int(t.text.size())).size();
    }));
  }
  std::printf("highlight_marks: ratio %.2f (%.1f Mi code units, %.0f M units/s)\n", table > 0 ? marks / table : 0.0,
              double(units) / (1 << 20), double(units) / marks / 1e6);

  if (marksOnly) return 0;
  for (const vexa::testing::HostileText& hostile : vexa::testing::hostileTexts()) {
    const QString language = QString::fromLatin1(hostile.language);
    // Both sizes in turns, the best of several rounds each: a busy machine slows single runs.
    const QString small = hostile.make(500'000);
    const QString large = hostile.make(1'000'000);
    double smallBest = 1e9;
    double largeBest = 1e9;
    for (int round = 0; round < 7; ++round) {
      smallBest = std::min(smallBest, best(1, [&] { sink = sink + vexa::CodeHighlight::marks(small, language, int(small.size())).size(); }));
      largeBest = std::min(largeBest, best(1, [&] { sink = sink + vexa::CodeHighlight::marks(large, language, int(large.size())).size(); }));
    }
    std::printf("highlight_linear %s: ratio %.2f\n", hostile.name, smallBest > 0 ? largeBest / smallBest : 0.0);
  }
  return 0;
}
