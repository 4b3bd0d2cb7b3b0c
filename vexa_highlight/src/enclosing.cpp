#include <QString>

#include "vexa_highlight/src/diff_lines.h"
#include "vexa_highlight/src/scanner.h"

namespace vexa::highlight {

namespace {

// Decimal digits at p (at least one); large numbers are capped rather than overflowing.
bool digits(QStringView line, qsizetype& p, int& value) {
  const qsizetype from = p;
  qint64 n = 0;
  while (p < line.size() && isDigit(line[p].unicode())) {
    n = std::min<qint64>(n * 10 + (line[p].unicode() - '0'), 1 << 30);
    ++p;
  }
  value = int(n);
  return p > from;
}

bool literal(QStringView line, qsizetype& p, QStringView text) {
  if (!line.mid(p).startsWith(text)) return false;
  p += text.size();
  return true;
}

}  // namespace

QStringView withoutReturn(QStringView text) {
  return text.endsWith(QLatin1Char('\r')) ? text.chopped(1) : text;
}

bool parseHunkHeader(QStringView line, bool exactlyTwo, int& oldStart, int& oldCount, int& newStart, int& newCount) {
  qsizetype p = 0;
  while (p < line.size() && line[p] == QLatin1Char('@')) ++p;
  if (p < 2 || (exactlyTwo && p != 2)) return false;
  oldCount = newCount = 1;
  if (!literal(line, p, u" -") || !digits(line, p, oldStart)) return false;
  if (literal(line, p, u",") && !digits(line, p, oldCount)) return false;
  if (!literal(line, p, u" +") || !digits(line, p, newStart)) return false;
  if (literal(line, p, u",") && !digits(line, p, newCount)) return false;
  return literal(line, p, u" @@");
}

DiffNumbers numbers(const QStringList& lines) {
  DiffNumbers result;
  result.newer.assign(size_t(lines.size()), std::nullopt);
  result.older.assign(size_t(lines.size()), std::nullopt);
  const bool hunks = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("@@")); });
  int nextOld = 0, oldLeft = 0, nextNew = 0, newLeft = 0;
  if (!hunks) nextOld = nextNew = 1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const QChar c = line.isEmpty() ? QChar() : line[0];
    if (!hunks) {
      if (c == QLatin1Char('-') || c == QLatin1Char(' ')) result.older[size_t(i)] = nextOld++;
      if (c == QLatin1Char('+') || c == QLatin1Char(' ')) result.newer[size_t(i)] = nextNew++;
      continue;
    }
    int a, b, d, e;
    if (parseHunkHeader(line, true, a, b, d, e)) {
      nextOld = a;
      oldLeft = b;
      nextNew = d;
      newLeft = e;
    } else if (c == QLatin1Char('-') && oldLeft > 0) {
      result.older[size_t(i)] = nextOld++;
      --oldLeft;
    } else if (c == QLatin1Char('+') && newLeft > 0) {
      result.newer[size_t(i)] = nextNew++;
      --newLeft;
    } else if (c == QLatin1Char(' ') && oldLeft > 0 && newLeft > 0) {
      result.older[size_t(i)] = nextOld++;
      result.newer[size_t(i)] = nextNew++;
      --oldLeft;
      --newLeft;
    } else if (line.startsWith(QStringLiteral("\\ No newline"))) {
    } else {
      oldLeft = newLeft = 0;
    }
  }
  return result;
}

}  // namespace vexa::highlight
