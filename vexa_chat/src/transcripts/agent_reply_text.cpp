#include "vexa_chat/src/transcripts/agent_reply_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace vexa {

namespace {

const QString kOpenTag = QStringLiteral("<oai-mem-citation>");
const QString kCloseTag = QStringLiteral("</oai-mem-citation>");

// The rest of a fence line may not hold a carriage return or a Unicode line separator, as in
// the pattern language the replies' rules come from.
const QRegularExpression& fencePattern() {
  static const QRegularExpression pattern(
      QStringLiteral("\\A {0,3}(`{3,}|~{3,})([^\\n\\r\\x{2028}\\x{2029}]*)\\z"));
  return pattern;
}

const QRegularExpression& citationPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\A {0,3}<oai-mem-citation>"));
  return pattern;
}

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && (text.at(end - 1).isSpace() || text.at(end - 1) == QChar(0xFEFF))) --end;
  return text.left(end);
}

}  // namespace

QString AgentReplyText::visible(const QString& text) {
  if (!text.contains(kOpenTag)) return text;
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList output;
  bool inCitation = false;
  bool removed = false;
  QChar fenceChar;
  qsizetype fenceLength = 0;  // 0: no open fence

  for (const QString& line : lines) {
    if (fenceLength > 0 && !inCitation) {
      output << line;
      const auto fence = fencePattern().match(line);
      if (fence.hasMatch() && fence.captured(1).at(0) == fenceChar && fence.capturedLength(1) >= fenceLength &&
          isBlank(fence.captured(2))) {
        fenceLength = 0;
      }
      continue;
    }
    if (!inCitation) {
      const auto fence = fencePattern().match(line);
      if (fence.hasMatch()) {
        const QString marker = fence.captured(1);
        if (!(marker.at(0) == u'`' && fence.captured(2).contains(QLatin1Char('`')))) {
          fenceChar = marker.at(0);
          fenceLength = marker.size();
        }
      }
      if (!citationPattern().match(line).hasMatch()) {
        output << line;
        continue;
      }
      removed = true;
      inCitation = true;
    }
    const qsizetype close = line.indexOf(kCloseTag);
    if (close < 0) continue;  // the whole line belongs to the citation
    inCitation = false;
    const QString after = line.mid(close + kCloseTag.size());
    if (!isBlank(after)) output << after;
  }
  if (!removed) return text;
  return trimmedEnd(output.join(QLatin1Char('\n')));
}

}  // namespace vexa
