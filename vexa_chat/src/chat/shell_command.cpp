#include "vexa_chat/src/chat/shell_command.h"

#include <QRegularExpression>

namespace vexa {

namespace {

const QStringList kShells{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("dash"),
                          QStringLiteral("ksh")};
const QStringList kScriptFlags{QStringLiteral("-c"), QStringLiteral("-lc"), QStringLiteral("-cl")};
const QString kOperators = QStringLiteral(";&|<>()$`*?[]#~{}!");

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// The shell's name when the word names one of the known shells ("/bin/bash" names "bash").
std::optional<QString> shellName(const QString& word) {
  const QString name = word.section(QLatin1Char('/'), -1);
  if (kShells.contains(name)) return name;
  return std::nullopt;
}

// The first `count` UTF-16 code units, one fewer where the cut would split a surrogate pair.
QString leftWhole(const QString& text, qsizetype count) {
  if (text.size() <= count) return text;
  if (count > 0 && text.at(count - 1).isHighSurrogate() && text.at(count).isLowSurrogate()) --count;
  return text.left(count);
}

// White space as agents' texts use it, Unicode spaces and the byte-order mark included.
const QString kSpaceClass = QStringLiteral(
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

}  // namespace

std::optional<QStringList> ShellCommand::split(const QString& command) {
  QStringList words;
  QString word;
  bool started = false;
  const qsizetype size = command.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = command.at(i);
    if (c == u'\n') {
      // An unquoted line break ends the command, and whatever follows it is another command:
      // reading both as one word list would let the first one's prefix vouch for the second.
      qsizetype rest = i + 1;
      while (rest < size && isBlank(command.at(rest))) ++rest;
      if (rest < size && (started || !words.isEmpty())) return std::nullopt;
    }
    if (isBlank(c)) {
      if (started) {
        words << word;
        word.clear();
        started = false;
      }
      continue;
    }
    if (c == u'\'') {
      const qsizetype close = command.indexOf(QLatin1Char('\''), i + 1);
      if (close < 0) return std::nullopt;
      word += command.mid(i + 1, close - i - 1);
      i = close;
      started = true;
      continue;
    }
    if (c == u'"') {
      bool closed = false;
      for (++i; i < size; ++i) {
        const QChar d = command.at(i);
        if (d == u'"') {
          closed = true;
          break;
        }
        if (d == u'\\' && i + 1 < size) {
          const QChar next = command.at(i + 1);
          if (next == u'\n') {
            ++i;
            continue;
          }
          if (next == u'\\' || next == u'"' || next == u'$' || next == u'`') {
            word += next;
            ++i;
            continue;
          }
          word += d;
          continue;
        }
        if (d == u'$' || d == u'`') return std::nullopt;  // no expansion is attempted
        word += d;
      }
      if (!closed) return std::nullopt;
      started = true;
      continue;
    }
    if (c == u'\\') {
      if (i + 1 >= size) return std::nullopt;
      const QChar next = command.at(++i);
      if (next == u'\n') continue;  // a line continuation joins, as the shell does
      word += next;
      started = true;
      continue;
    }
    if (kOperators.contains(c)) return std::nullopt;
    word += c;
    started = true;
  }
  if (started) words << word;
  return words;
}

std::optional<ShellScript> ShellCommand::unwrap(const QString& command) {
  const auto words = split(command);
  if (!words || words->size() != 3) return std::nullopt;
  const auto shell = shellName(words->at(0));
  if (!shell || !kScriptFlags.contains(words->at(1))) return std::nullopt;
  return ShellScript{words->at(2), *shell + QLatin1Char(' ') + words->at(1)};
}

QString ShellCommand::readable(const QString& command) {
  if (const auto script = unwrap(command)) return script->script;
  return command;
}

QString ShellCommand::headline(const QString& command) {
  static const QRegularExpression leading(QStringLiteral("\\A") + kSpaceClass + QLatin1Char('+'));
  static const QRegularExpression runs(kSpaceClass + QLatin1Char('+'));
  static const QRegularExpression trailing(kSpaceClass + QStringLiteral("+\\z"));
  QString text = readable(command).remove(leading);
  const bool cut = text.size() > 400;
  if (cut) text = leftWhole(text, 400);
  text.replace(runs, QStringLiteral(" "));
  text.remove(trailing);
  if (!cut && text.size() <= 200) return text;
  return leftWhole(text, 200) + QStringLiteral("\u2026");
}

bool ShellCommand::runsScript(const QStringList& arguments) {
  return arguments.size() >= 3 && shellName(arguments.at(0)) && kScriptFlags.contains(arguments.at(1));
}

}  // namespace vexa
