#include "vexa_chat/src/chat/chat_relay.h"

#include <QRegularExpression>

namespace vexa {

namespace {

const QString kOpen = QStringLiteral("\u201C");
const QString kClose = QStringLiteral("\u201D");

QString header(const QString& words) { return QStringLiteral("[vexa \u00B7 ") + words + QLatin1Char(']'); }

QString quoted(const QString& name) { return kOpen + ChatRelay::cleanName(name) + kClose; }

QString firstLine(const QString& text) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  return end < 0 ? text : text.left(end);
}

}  // namespace

QString ChatRelay::cleanName(const QString& name) {
  QString cleaned = firstLine(name);
  cleaned.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(kOpen).remove(kClose);
  cleaned = cleaned.trimmed();
  if (cleaned.size() > 80) {
    // Never end on half of a surrogate pair.
    qsizetype keep = 79;
    if (cleaned.at(keep - 1).isHighSurrogate()) --keep;
    cleaned = cleaned.left(keep) + QStringLiteral("\u2026");
  }
  return cleaned.isEmpty() ? QStringLiteral("chat") : cleaned;
}

QString ChatRelay::compose(const QString& headerLine, const QString& body) {
  return headerLine + QLatin1Char('\n') + body;
}

QString ChatRelay::orchestrator(const QString& name) {
  return header(QStringLiteral("from orchestrator chat ") + quoted(name));
}

QString ChatRelay::chat(const QString& name) { return header(QStringLiteral("from chat ") + quoted(name)); }

QString ChatRelay::outside(const QString& name) {
  return header(QStringLiteral("from outside agent ") + quoted(name));
}

QString ChatRelay::guest(const QString& name) { return header(QStringLiteral("from guest ") + quoted(name)); }

QString ChatRelay::loop(const QString& name, long long round) {
  return header(QStringLiteral("loop ") + quoted(name) + QStringLiteral(", round ") + QString::number(round));
}

QString ChatRelay::watch(const QString& name) {
  return header(QStringLiteral("Watch and wake on ") + cleanName(name));
}

QString ChatRelay::flow(const QString& name, const QString& step, long long round) {
  const QString plain = cleanName(name).remove(QLatin1Char('"'));
  return header(QStringLiteral("flow \"") + plain + QStringLiteral("\", step ") + step + QStringLiteral(", round ") +
                QString::number(round));
}

std::optional<QString> ChatRelay::senderOf(const QString& message) {
  static const QRegularExpression pattern(QStringLiteral("\\A\\[vexa \u00B7 ([^\\]\\n]+)\\]\\z"));
  const auto match = pattern.match(firstLine(message).trimmed());
  // At most 200 UTF-16 code units; the pattern itself would count code points.
  if (!match.hasMatch() || match.capturedLength(1) > 200) return std::nullopt;
  return match.captured(1);
}

QString ChatRelay::bodyOf(const QString& message) {
  if (!senderOf(message)) return message;
  const qsizetype end = message.indexOf(QLatin1Char('\n'));
  return end < 0 ? QString() : message.mid(end + 1);
}

}  // namespace vexa
