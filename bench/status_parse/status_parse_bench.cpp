// Prints the per-entry cost of parsing a status of 200,000 paths as a ratio to one of 20,000
// measured in the same run: "status_parse: ratio R" (near 1 while parsing stays linear). Never fails.
#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "vexa/core/git/git_parsers.h"

namespace {

using Clock = std::chrono::steady_clock;

QByteArray statusOf(int entries) {
  QByteArray output("# branch.oid 0123456789abcdef0123456789abcdef01234567", 54);
  output += '\0';
  output += "# branch.head main";
  output += '\0';
  for (int i = 0; i < entries; ++i) {
    const QByteArray path = "src/module-" + QByteArray::number(i % 97) + "/file-" + QByteArray::number(i) + ".txt";
    switch (i % 3) {
      case 0:
        output += "? " + path;
        break;
      case 1:
        output += "1 .M N... 100644 100644 100644 0123456789abcdef0123456789abcdef01234567 "
                  "0123456789abcdef0123456789abcdef01234567 " + path;
        break;
      default:
        output += "2 R. N... 100644 100644 100644 0123456789abcdef0123456789abcdef01234567 "
                  "0123456789abcdef0123456789abcdef01234567 R100 " + path;
        output += '\0';
        output += "old/" + path;
        break;
    }
    output += '\0';
  }
  return output;
}

// Seconds per entry, the best of a few rounds.
double perEntry(int entries) {
  const QByteArray output = statusOf(entries);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = Clock::now();
    const vexa::GitStatus status = vexa::parseStatus(output);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status.changes.isEmpty()) return 0;
    best = std::min(best, seconds / entries);
  }
  return best;
}

}  // namespace

int main() {
  const double small = perEntry(20'000);
  const double large = perEntry(200'000);
  std::printf("status_parse: ratio %.2f\n", small > 0 ? large / small : 0.0);
  return 0;
}
