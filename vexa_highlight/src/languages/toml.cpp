#include <QRegularExpression>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

struct TomlPatterns {
  QRegularExpression number{QStringLiteral(
      "^[-+]?(?:[0-9][0-9_]*(?:\\.[0-9_]+)?(?:[eE][-+]?[0-9_]+)?|0x[0-9a-fA-F_]+|0o[0-7_]+|0b[01_]+|inf|nan)$")};
  QRegularExpression date{QStringLiteral(
      "^(?:[0-9]{4}-[0-9]{2}-[0-9]{2}(?:[Tt ][0-9]{2}:[0-9]{2}(?::[0-9]{2}(?:\\.[0-9]+)?)?(?:[Zz]|[-+][0-9]{2}:[0-9]{2})?)?"
      "|[0-9]{2}:[0-9]{2}(?::[0-9]{2}(?:\\.[0-9]+)?)?)$")};
  QRegularExpression day{QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$")};
};

const TomlPatterns& tomlPatterns() {
  thread_local const TomlPatterns p;
  return p;
}

bool bareUnit(int c) { return isWordUnit(c) || c == '-'; }

class TomlScanner : public Scanner {
 public:
  using Scanner::Scanner;

  void scanAll() {
    std::vector<char16_t> stack;
    bool expectKey = true;
    while (pos < end) {
      const int c = s[pos];
      if (c == '\n') {
        if (stack.empty()) expectKey = true;
        ++pos;
      } else if (c == '\t' || c == '\r' || c == ' ') {
        ++pos;
      } else if (c == '#') {
        const int e = lineEnd(pos);
        mark(pos, e, CodeToken::comment);
        pos = e;
      } else if (stack.empty() && c == '[' && onlySpaceBefore(pos)) {
        table();
        expectKey = false;
      } else if (expectKey && key()) {
        expectKey = false;
      } else if (c == '"' || c == '\'') {
        tomlString();
        expectKey = false;
      } else if (c == ',') {
        expectKey = !stack.empty() && stack.back() == '{';
        ++pos;
      } else if (c == '[' || c == '{') {
        stack.push_back(char16_t(c));
        expectKey = c == '{';
        ++pos;
      } else if (c == ']' || c == '}') {
        if (!stack.empty()) stack.pop_back();
        expectKey = false;
        ++pos;
      } else if (isWordUnit(c) || c == '+' || c == '-') {
        scalar();
        expectKey = false;
      } else {
        expectKey = false;
        ++pos;
      }
    }
  }

 private:
  bool key() {
    const int from = pos;
    int p = pos;
    int last = p;
    while (true) {
      const int c = unit(p);
      if (c == '"' || c == '\'') {
        const int close = findOnLine(p + 1, c == '"' ? std::u16string_view(u"\"") : std::u16string_view(u"'"));
        if (close < 0) return false;
        p = close + 1;
      } else if (bareUnit(c)) {
        while (bareUnit(unit(p))) ++p;
      } else {
        return false;
      }
      last = p;
      while (isBlank(unit(p))) ++p;
      if (unit(p) != '.') break;
      ++p;
      while (isBlank(unit(p))) ++p;
    }
    if (unit(p) != '=') return false;
    mark(from, last, CodeToken::property);
    pos = last;
    return true;
  }

  void table() {
    const int from = pos;
    const bool twice = unit(pos + 1) == '[';
    int p = pos + (twice ? 2 : 1);
    const int le = lineEnd(pos);
    int stop = le;
    while (p < le) {
      const int c = s[p];
      if (c == '"' || c == '\'') {
        const int close = findOnLine(p + 1, c == '"' ? std::u16string_view(u"\"") : std::u16string_view(u"'"));
        if (close < 0) {
          stop = p;
          break;
        }
        p = close + 1;
      } else if (c == ']') {
        stop = twice && unit(p + 1) == ']' ? p + 2 : p + 1;
        break;
      } else {
        ++p;
      }
    }
    mark(from, stop, CodeToken::type);
    pos = stop;
  }

  void tomlString() {
    const int from = pos;
    const char16_t q = s[pos];
    const std::u16string triple(3, q);
    const bool multi = at(triple);
    int p = pos + (multi ? 3 : 1);
    while (p < end) {
      const int c = s[p];
      if (q == '"' && c == '\\') {
        p += 2;
      } else if (!multi && c == '\n') {
        break;
      } else if (multi ? at(triple, p) : c == q) {
        p += multi ? 3 : 1;
        for (int extra = 0; multi && extra < 2 && unit(p) == q; ++extra) ++p;
        break;
      } else {
        ++p;
      }
    }
    p = std::min(p, end);
    mark(from, p, CodeToken::string);
    pos = p;
  }

  void scalar() {
    const int from = pos;
    auto runOn = [&](int p) {
      while (isWordUnit(unit(p)) || contains(u"+-.:", unit(p))) ++p;
      return p;
    };
    int p = runOn(pos);
    const TomlPatterns& patterns = tomlPatterns();
    while (unit(p) == ' ' && isDigit(unit(p + 1)) && patterns.day.match(QStringView(text).mid(from, p - from)).hasMatch())
      p = runOn(p + 1);
    const QStringView word = QStringView(text).mid(from, p - from);
    if (word == QLatin1String("true") || word == QLatin1String("false")) {
      mark(from, p, CodeToken::literal);
    } else if (patterns.number.match(word).hasMatch() || patterns.date.match(word).hasMatch()) {
      mark(from, p, CodeToken::number);
    }
    pos = std::max(p, from + 1);
  }
};

}  // namespace

void scanToml(const QString& text, const Language& language, CodeMarks& marks, int start, int end) {
  TomlScanner(text, language, marks, start, end).scanAll();
}

}  // namespace vexa::highlight
