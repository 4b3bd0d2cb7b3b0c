#include "vexa_chat/src/chat/pasted_text.h"

#include <QStringList>
#include <algorithm>

namespace vexa {

namespace {

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

}  // namespace

qsizetype PastedText::lines(const QString& text) {
  return trimmedEnd(text).count(QLatin1Char('\n')) + 1;
}

bool PastedText::collapses(const QString& text) { return text.size() >= 1000 || lines(text) >= 20; }

QString PastedText::name(qint64 number) {
  return QStringLiteral("Pasted text #") + QString::number(number);
}

QString PastedText::mark(const QString& name) {
  return QLatin1Char('[') + name + QLatin1Char(']');
}

QString PastedText::header(const QString& name, const QString& text) {
  const qsizetype count = lines(text);
  return mark(name) + QStringLiteral(" (") + QString::number(count) +
         (count == 1 ? QStringLiteral(" line):") : QStringLiteral(" lines):"));
}

QString PastedText::fenced(const QString& text, const QString& info) {
  qsizetype longest = 0;
  qsizetype run = 0;
  for (QChar c : text) {
    run = c == QLatin1Char('`') ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const QString fence(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
  return fence + info + QLatin1Char('\n') + text + QLatin1Char('\n') + fence;
}

QString PastedText::preview(const QString& text, qsizetype limit) {
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString simple = line.simplified();
    if (simple.isEmpty()) continue;
    return simple.size() > limit ? simple.left(limit) + QStringLiteral("…") : simple;
  }
  return {};
}

}  // namespace vexa
