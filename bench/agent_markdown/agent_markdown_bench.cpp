// Prints, for each input that could make a Markdown reader slow (runs of one marker, openers
// without closers, nested quotes and lists, failing addresses, pathological paths), the time to
// read 200,000 characters as a ratio to the time for 100,000 measured in the same run:
// "agent_markdown <input>: ratio R". Linear reading gives about 2; the worst ratio comes last as
// "agent_markdown: ratio R". Never fails.
#include <QString>
#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "vexa_chat/src/transcripts/agent_markdown.h"

namespace {

// The reading thread's own processor time: a busy machine that takes the processor away from it
// does not count.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString filled(const QString& piece, int size) {
  QString text = piece.repeated(size / int(piece.size()) + 1);
  text.truncate(size);
  return text;
}

struct Input {
  const char* name;
  std::function<QString(int)> make;
};

// Seconds to read each text, the best of several rounds taken in turns, so that a busy machine
// slows both sizes alike.
std::pair<double, double> secondsFor(const QString& small, const QString& large) {
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < 9; ++round) {
    for (int which = 0; which < 2; ++which) {
      const QString& text = which == 0 ? small : large;
      const double start = threadSeconds();
      const auto blocks = vexa::AgentMarkdown::parse(text, round % 2 == 0);
      const double seconds = threadSeconds() - start;
      if (blocks.isEmpty()) return {0, 0};
      best[which] = std::min(best[which], seconds);
    }
  }
  return {best[0], best[1]};
}

}  // namespace

int main() {
  // A warm heap, as in a running application: freed blocks stay for the next reading instead of
  // going back to the system, so the figures measure reading rather than page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  const std::vector<Input> inputs = {
      {"quotes", [](int n) { return filled(">", n); }},
      {"stars", [](int n) { return filled("*", n); }},
      {"open-stars", [](int n) { return filled("*a ", n); }},
      {"open-underscores", [](int n) { return filled("_a ", n); }},
      {"nested-emphasis", [](int n) { return filled("**a _b ", n); }},
      {"tildes", [](int n) { return filled("~~a ", n); }},
      {"brackets", [](int n) { return filled("[", n); }},
      {"label-starts", [](int n) { return filled("[a](", n); }},
      {"backticks", [](int n) { return filled("`a``b```c", n); }},
      {"escapes", [](int n) { return filled("\\*a", n); }},
      {"lists", [](int n) { return filled("- ", n); }},
      {"list-lines", [](int n) { return filled("- a\n  ", n); }},
      {"quote-lines", [](int n) { return filled("> a\n", n); }},
      {"blank-lines", [](int n) { return "- a\n" + filled("\n", n - 6) + "b"; }},
      {"addresses", [](int n) { return filled("http://:", n); }},
      {"autolinks", [](int n) { return filled("<http://x%zz", n); }},
      {"path-word", [](int n) { return filled("@a.b", n - 6) + "/x.ts"; }},
      {"paths", [](int n) { return filled("see src/a.ts:1 ", n); }},
      {"tables", [](int n) { return "a|b\n-|-\n" + filled("1|2\n", n - 8); }},
      {"reply", [](int n) {
         return filled("## Step\n\nRead `src/app/main.ts:42` and **fix** [it](a/b.ts#L3).\n\n"
                       "- one *two* ~~three~~\n- https://example.com/x.\n\n> quoted\n\n"
                       "| a | b |\n|---|:-:|\n| 1 | 2 |\n\n```js\nlet x = 1;\n```\n",
                       n);
       }},
  };
  double worst = 0;
  for (const Input& input : inputs) {
    const auto [small, large] = secondsFor(input.make(100'000), input.make(200'000));
    const double ratio = small > 0 ? large / small : 0.0;
    worst = std::max(worst, ratio);
    std::printf("agent_markdown %s: ratio %.2f (%.1f ms at 200,000 characters)\n", input.name, ratio,
                large * 1000);
  }
  std::printf("agent_markdown: ratio %.2f\n", worst);
  return 0;
}
