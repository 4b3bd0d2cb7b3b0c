#include "vexa_chat/src/chat/pasted_text.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace vexa {

namespace {

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

bool hasNonSpace(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); });
}

// A decimal number, or absent when it is not one or too large to count past.
std::optional<qint64> numberOf(const QString& digits) {
  bool ok = false;
  const qint64 number = digits.toLongLong(&ok);
  if (!ok || number == std::numeric_limits<qint64>::max()) return std::nullopt;
  return number;
}

// The block under a header match, when the rest of the text is exactly that block fenced.
std::optional<QString> blockAfter(const QString& text, const QRegularExpressionMatch& header) {
  const qsizetype start = header.capturedStart(0);
  if (start != 0 && !text.left(start).endsWith(QStringLiteral("\n\n"))) return std::nullopt;
  const QString rest = text.mid(header.capturedEnd(0));
  qsizetype fenceSize = 0;
  while (fenceSize < rest.size() && rest[fenceSize] == QLatin1Char('`')) ++fenceSize;
  if (fenceSize < 3 || rest.size() < 2 * fenceSize + 2) return std::nullopt;
  const QString fence(fenceSize, QLatin1Char('`'));
  if (!rest.endsWith(QLatin1Char('\n') + fence)) return std::nullopt;
  const QString block = rest.mid(fenceSize + 1, rest.size() - 2 * fenceSize - 2);
  if (PastedText::fenced(block) != rest) return std::nullopt;
  const auto count = numberOf(header.captured(2));
  if (!count || PastedText::lines(block) != *count) return std::nullopt;
  if (trimmedEnd(block) != block) return std::nullopt;
  return block;
}

// The field's own replacement of a range: offsets before the range stay, offsets at or after
// its end move with the text, and a caret at an empty range ends up after the inserted text.
TextFieldValue replaced(const TextFieldValue& value, qsizetype start, qsizetype end,
                        const QString& insert) {
  auto adjust = [&](qsizetype offset) {
    const qsizetype inserted = offset <= start && offset < end ? 0 : insert.size();
    const qsizetype removed = std::clamp(offset, start, end) - start;
    return offset + inserted - removed;
  };
  TextFieldValue result = value;
  result.text = value.text.left(start) + insert + value.text.mid(end);
  result.selectionBase = adjust(value.selectionBase);
  result.selectionExtent = adjust(value.selectionExtent);
  result.composingStart = adjust(value.composingStart);
  result.composingEnd = adjust(value.composingEnd);
  return result;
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

qint64 PastedText::next(const QString& typed, const QList<ChatAttachment>& attachments) {
  static const QRegularExpression markPattern(QStringLiteral("\\[Pasted text #(\\d+)\\]"));
  std::optional<qint64> largest;
  auto consider = [&](std::optional<qint64> number) {
    if (number && (!largest || *number > *largest)) largest = number;
  };
  for (auto it = markPattern.globalMatch(typed); it.hasNext();) consider(numberOf(it.next().captured(1)));
  for (const ChatAttachment& attachment : attachments) {
    if (attachment.kind() != ChatAttachmentKind::paste) continue;
    const QString& path = attachment.path();
    consider(numberOf(path.mid(path.lastIndexOf(QLatin1Char('#')) + 1)));
  }
  // Paste names are positive.
  return largest ? std::max<qint64>(*largest + 1, 1) : 1;
}

PastedText::Split PastedText::split(const QString& message) {
  static const QRegularExpression headerPattern(
      QStringLiteral("\\[(Pasted text #\\d+)\\] \\((\\d+) lines?\\):\n"));
  Split result;
  QString text = message;
  while (true) {
    QList<QRegularExpressionMatch> headers;
    for (auto it = headerPattern.globalMatch(text); it.hasNext();) headers << it.next();
    std::optional<QString> block;
    qsizetype at = -1;
    for (auto it = headers.crbegin(); it != headers.crend() && !block; ++it) {
      block = blockAfter(text, *it);
      if (block) {
        at = it->capturedStart(0);
        result.pastes.prepend(ChatAttachment::paste(it->captured(1), *block));
      }
    }
    if (!block) break;
    text = trimmedEnd(text.left(at));
  }
  result.text = text;
  return result;
}

TextFieldValue TextFieldValue::caret(QString text, qsizetype offset) {
  return {std::move(text), offset, offset, -1, -1};
}

TextFieldValue PastedTextEdits::place(const TextFieldValue& value, const QString& mark) {
  const qsizetype size = value.text.size();
  qsizetype start = value.selectionStart();
  qsizetype end = value.selectionEnd();
  if (start < 0 || end < 0) start = end = size;
  start = std::min(start, size);
  end = std::min(end, size);
  const QString before = value.text.left(start);
  const QString after = value.text.mid(end);
  QString insert;
  if (hasNonSpace(before) && hasNonSpace(after)) {
    if (!before.back().isSpace()) insert += QLatin1Char(' ');
    insert += mark;
    if (!after.front().isSpace()) insert += QLatin1Char(' ');
  }
  return TextFieldValue::caret(before + insert + after, start + insert.size());
}

TextFieldValue PastedTextEdits::expand(const TextFieldValue& value, const ChatAttachment& paste) {
  const QString mark = PastedText::mark(paste.path());
  const qsizetype at = value.text.indexOf(mark);
  if (at >= 0) {
    QString text = value.text;
    text.replace(at, mark.size(), paste.text());
    return TextFieldValue::caret(std::move(text), at + paste.text().size());
  }
  const qsizetype size = value.text.size();
  if (!value.hasSelection()) return replaced(value, size, size, paste.text());
  return replaced(value, std::min(value.selectionStart(), size), std::min(value.selectionEnd(), size),
                  paste.text());
}

TextFieldValue PastedTextEdits::remove(const TextFieldValue& value, const ChatAttachment& paste) {
  const QRegularExpression pattern(QStringLiteral("( ?)") +
                                   QRegularExpression::escape(PastedText::mark(paste.path())) +
                                   QStringLiteral("( ?)"));
  QString text;
  qsizetype copied = 0;
  for (auto it = pattern.globalMatch(value.text); it.hasNext();) {
    const auto match = it.next();
    text += QStringView(value.text).mid(copied, match.capturedStart(0) - copied);
    if (!match.captured(1).isEmpty() && !match.captured(2).isEmpty()) text += QLatin1Char(' ');
    copied = match.capturedEnd(0);
  }
  text += QStringView(value.text).mid(copied);
  if (text == value.text) return value;
  const qsizetype caret = value.hasSelection() ? std::clamp<qsizetype>(value.selectionBase, 0, text.size())
                                               : text.size();
  return TextFieldValue::caret(std::move(text), caret);
}

}  // namespace vexa
