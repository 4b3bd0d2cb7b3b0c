#include "vexa_chat/src/transcripts/transcript_item.h"

namespace vexa {

namespace {

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return end == text.size() ? text : text.left(end);
}

}  // namespace

QString TranscriptItem::cut(const QString& text, qsizetype limit) {
  const QString trimmed = trimmedEnd(text);
  if (trimmed.size() <= limit) return trimmed;
  return trimmed.left(limit) + QStringLiteral("\n… ") + QString::number(trimmed.size() - limit) +
         QStringLiteral(" more characters");
}

QString TranscriptItem::cutLine(const QString& text, qsizetype limit) {
  const QString line = text.simplified();
  if (line.size() <= limit) return line;
  return line.left(limit) + QStringLiteral("…");
}

}  // namespace vexa
