// Prints "changed_words: ratio R": `changedWords` over a generated diff of about 50 MB (hunks of
// removed and added lines that differ in a few words, as edits do) with its default budget, as a
// ratio to splitting the same diff into lines and classifying each by its first character, the
// least any consumer of a diff does (goal: at most 20). Never fails.
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "vexa_highlight/src/code_highlight.h"

namespace {

volatile std::size_t sink = 0;
using Clock = std::chrono::steady_clock;

template <typename F>
double best(int rounds, F&& work) {
  double seconds = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    work();
    seconds = std::min(seconds, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return seconds;
}

QString generatedDiff(qsizetype bytes) {
  QString diff;
  diff.reserve(bytes + 4096);
  quint32 seed = 7;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const QStringList words = QStringLiteral("int value count return if else for while name index result total "
                                           "buffer size offset length text line start end = + - ( ) { } ; ,")
                                .split(QLatin1Char(' '));
  auto line = [&](quint32 salt) {
    QString l = QStringLiteral("    ");
    for (int w = 0; w < 10; ++w) l += words[qsizetype((salt + quint32(w) * 2654435761u) % quint32(words.size()))] + u' ';
    return l;
  };
  for (int file = 0; diff.size() < bytes; ++file) {
    diff += QStringLiteral("diff --git a/f%1.c b/f%1.c\n--- a/f%1.c\n+++ b/f%1.c\n").arg(file);
    for (int hunk = 0; hunk < 20 && diff.size() < bytes; ++hunk) {
      diff += QStringLiteral("@@ -%1,12 +%1,12 @@\n").arg(hunk * 40 + 1);
      for (int i = 0; i < 3; ++i) diff += u' ' + line(next()) + u'\n';
      for (int i = 0; i < 6; ++i) {
        const quint32 base = next();
        const QString removed = line(base);
        QString added = removed;
        added.replace(qsizetype(4 + next() % 20), 3, words[qsizetype(next() % quint32(words.size()))]);
        diff += u'-' + removed + u'\n';
        diff += u'+' + added + u'\n';
      }
      for (int i = 0; i < 3; ++i) diff += u' ' + line(next()) + u'\n';
    }
  }
  return diff;
}

}  // namespace

int main() {
  const QString diff = generatedDiff(qsizetype(50) << 20);
  const double split = best(3, [&] {
    std::size_t kinds = 0;
    for (const QStringView line : QStringView(diff).split(u'\n')) kinds += line.isEmpty() ? 0 : line[0].unicode() & 3;
    sink = sink + kinds;
  });
  const double words = best(3, [&] { sink = sink + vexa::CodeHighlight::changedWords(diff).size(); });
  std::printf("changed_words: ratio %.2f (%.0f MB, %.2f s against %.3f s)\n", split > 0 ? words / split : 0.0,
              double(diff.size()) / (1 << 20), words, split);
  return 0;
}
