#include "vexa_chat/src/chat/terminal_output.h"

#include "vexa_chat/src/chat/invisible_text.h"
#include "vexa_chat/src/chat/pasted_text.h"

namespace vexa {

namespace {

constexpr char16_t esc = 0x1B;

QString clean(const QString& text) { return InvisibleText::strip(stripTerminalEscapes(text)).text; }

QString label(QString value) {
  return value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

bool isStringIntroducer(char16_t c) {
  return c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_';
}

bool isC1StringStart(char16_t c) {
  return c == 0x9D || c == 0x90 || c == 0x98 || c == 0x9E || c == 0x9F;
}

}  // namespace

TerminalOutput::TerminalOutput(const QString& folder, bool oldestCut, const QString& tab,
                               const QString& output)
    : tab_(clean(tab)), folder_(clean(folder)), output_(clean(output)), truncated_(oldestCut) {
  if (output_.size() > maxOutput) {
    qsizetype start = output_.size() - maxOutput;
    if (output_[start].isLowSurrogate()) ++start;  // never split a character
    output_ = output_.mid(start);
    truncated_ = true;
  }
}

qsizetype TerminalOutput::lines() const { return PastedText::lines(output_); }

QString TerminalOutput::title() const {
  const qsizetype count = lines();
  return QStringLiteral("Terminal · ") + tab_ + QStringLiteral(" · ") + QString::number(count) +
         (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines")) +
         (truncated_ ? QStringLiteral(" · oldest cut") : QString());
}

QString TerminalOutput::prompt() const {
  return QStringLiteral("Terminal output from folder ") + label(folder_) + QStringLiteral(", tab ") +
         label(tab_) + (truncated_ ? QStringLiteral(" (oldest output cut)") : QString()) +
         QStringLiteral(":\n") + PastedText::fenced(output_);
}

QString stripTerminalEscapes(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  const qsizetype size = text.size();
  qsizetype i = 0;
  while (i < size) {
    const char16_t c = text[i].unicode();
    if (c == esc && i + 1 == size) break;
    const char16_t next = c == esc ? text[i + 1].unicode() : 0;
    if ((c == esc && next == u'[') || c == 0x9B) {
      // Control sequence: up to and including the final byte.
      i += c == esc ? 2 : 1;
      while (i < size && !(text[i].unicode() >= 0x40 && text[i].unicode() <= 0x7E)) ++i;
      i = i < size ? i + 1 : size;
      continue;
    }
    if ((c == esc && isStringIntroducer(next)) || isC1StringStart(c)) {
      // String sequence: up to and including BEL, ST or ESC "\".
      i += c == esc ? 2 : 1;
      while (i < size) {
        const char16_t u = text[i].unicode();
        if (u == 0x07 || u == 0x9C) {
          ++i;
          break;
        }
        if (u == esc && i + 1 < size && text[i + 1] == u'\\') {
          i += 2;
          break;
        }
        ++i;
      }
      continue;
    }
    if (c == esc) {
      // Any other escape: intermediates, then one final code unit.
      ++i;
      while (i < size && text[i].unicode() >= 0x20 && text[i].unicode() <= 0x2F) ++i;
      if (i < size) ++i;
      continue;
    }
    const bool control = c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
    if (!control || c == u'\n' || c == u'\t') kept.append(QChar(c));
    ++i;
  }
  return kept;
}

}  // namespace vexa
