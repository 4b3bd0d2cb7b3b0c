#include <optional>

#include "vexa_highlight/src/languages/scanners.h"

namespace vexa::highlight {

namespace {

bool tagStarter(int c) { return c > 127 || (c >= 0 && (kAsciiClass[c] & 1)); }
bool tagNameUnit(int c) { return isWordUnit(c) || c == '-' || c == ':' || c == '.'; }

std::optional<QString> styleLanguage(const QString& lang) {
  const QString l = lang.toLower();
  if (l.isEmpty() || l == QLatin1String("css") || l == QLatin1String("postcss")) return QStringLiteral("css");
  if (l == QLatin1String("scss") || l == QLatin1String("less")) return QStringLiteral("scss");
  return std::nullopt;
}

std::optional<QString> scriptLanguage(const QString& lang, const QString& type) {
  const QString l = lang.toLower();
  if (l == QLatin1String("ts") || l == QLatin1String("typescript")) return QStringLiteral("typescript");
  if (l == QLatin1String("tsx")) return QStringLiteral("tsx");
  if (!l.isEmpty() && l != QLatin1String("js") && l != QLatin1String("javascript") && l != QLatin1String("jsx"))
    return std::nullopt;
  const QString t = type.trimmed().toLower();
  auto has = [&](const char* word) { return t.contains(QLatin1String(word)); };
  if (t.isEmpty() || t == QLatin1String("module") || has("javascript") || has("ecmascript") || has("babel") ||
      has("jsx"))
    return QStringLiteral("javascript");
  if (has("typescript")) return QStringLiteral("typescript");
  if (t == QLatin1String("importmap") || t == QLatin1String("speculationrules") || t.endsWith(QLatin1String("json")))
    return QStringLiteral("json");
  if (has("template") || t == QLatin1String("text/html")) return QStringLiteral("html");
  return std::nullopt;
}

std::optional<QString> attributeLanguage(QStringView name) {
  if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) return QStringLiteral("css");
  if (name.size() > 2 && name.left(2).compare(QLatin1String("on"), Qt::CaseInsensitive) == 0) {
    bool letters = true;
    for (QChar c : name) letters = letters && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
    if (letters) return QStringLiteral("javascript");
  }
  for (const char* prefix : {":", "@", "#", "v-", "(", "[", "*"}) {
    if (name.startsWith(QLatin1String(prefix))) return QStringLiteral("javascript");
  }
  return std::nullopt;
}

class MarkupScanner : public Scanner {
 public:
  MarkupScanner(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool html)
      : Scanner(text, language, marks, start, end), html_(html) {}

  void scanAll() {
    while (pos < end) {
      const int c = s[pos];
      const int n = unit(pos + 1);
      if (c == '<') {
        if (at(u"<!--")) {
          until(u"-->", CodeToken::comment);
        } else if (at(u"<![CDATA[")) {
          until(u"]]>", CodeToken::string);
        } else if (n == '!' || n == '?') {
          until(u">", CodeToken::meta);
        } else if (tagStarter(n) || (n == '/' && tagStarter(unit(pos + 2)))) {
          tag();
        } else {
          ++pos;
        }
      } else if (c == '&' && entityEnd(pos) > 0) {
        const int e = entityEnd(pos);
        mark(pos, e, CodeToken::literal);
        pos = e;
      } else if (html_ && c == '{' && n == '{' && templateClose(pos + 2) >= 0) {
        const int close = templateClose(pos + 2);
        mark(pos, pos + 2, CodeToken::meta);
        sub(QStringLiteral("javascript"), pos + 2, close);
        mark(close, close + 2, CodeToken::meta);
        pos = close + 2;
      } else {
        ++pos;
      }
    }
  }

 private:
  int find(std::u16string_view needle, int from) const {
    if (from >= end) return -1;
    const size_t at = view(from, end).find(needle);
    return at == std::u16string_view::npos ? -1 : from + int(at);
  }

  // The next "}}" on the line, or -1; the answer is kept, so a line of many "{{" is read once.
  int templateClose(int p) {
    if (!(templateFrom_ >= 0 && p >= templateFrom_ && p <= templateAt_)) {
      int q = p;
      while (q < end && s[q] != '\n' && !(s[q] == '}' && unit(q + 1) == '}')) ++q;
      templateFrom_ = p;
      templateAt_ = q;
      templateHit_ = q < end && s[q] == '}';
    }
    return templateHit_ && templateAt_ >= p ? templateAt_ : -1;
  }

  void until(std::u16string_view closer, CodeToken kind) {
    const int found = find(closer, pos + 2);
    const int to = found < 0 ? end : found + int(closer.size());
    mark(pos, to, kind);
    pos = to;
  }

  void tag() {
    const bool endTag = s[pos + 1] == '/';
    const int nameStart = pos + (endTag ? 2 : 1);
    int q = nameStart;
    while (tagNameUnit(unit(q))) ++q;
    mark(nameStart, q, CodeToken::keyword);
    const QString name = text.mid(nameStart, q - nameStart).toLower();
    pos = q;
    QString lang, type;
    while (pos < end) {
      const int c = s[pos];
      if (c == '>') {
        ++pos;
        break;
      }
      if (c == '/' && unit(pos + 1) == '>') {
        pos += 2;
        return;
      }
      if (html_) {
        if (isSpace(c) || contains(u"\"'<=/", c)) {
          ++pos;
        } else if (c == '{') {
          braces();
        } else {
          attribute(lang, type);
        }
      } else if (c == '"' || c == '\'') {
        const int close = find(std::u16string_view(&s[pos], 1), pos + 1);
        const int to = close < 0 ? end : close + 1;
        mark(pos, to, CodeToken::string);
        pos = to;
      } else if (tagStarter(c) || contains(u"@:#", c)) {
        const int from = pos;
        while (tagNameUnit(unit(pos)) || contains(u"@#", unit(pos))) ++pos;
        mark(from, pos, CodeToken::property);
      } else {
        ++pos;
      }
    }
    if (!html_ || endTag || (name != QLatin1String("script") && name != QLatin1String("style"))) return;
    const int bodyEnd = endTagOf(name);
    const std::optional<QString> language =
        name == QLatin1String("script") ? scriptLanguage(lang, type) : styleLanguage(lang);
    if (language) sub(*language, pos, bodyEnd);
    pos = bodyEnd;
  }

  int endTagOf(const QString& name) const {
    for (int q = find(u"</", pos); q >= 0; q = find(u"</", q + 2)) {
      if (q + 2 + name.size() <= end && QStringView(text).mid(q + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0)
        return q;
    }
    return end;
  }

  void attribute(QString& lang, QString& type) {
    const int from = pos;
    while (pos < end && !isSpace(s[pos]) && !contains(u"\"'<>/=", s[pos])) ++pos;
    const QStringView name = QStringView(text).mid(from, pos - from);
    mark(from, pos, CodeToken::property);
    int q = pos;
    while (q < end && isSpace(s[q])) ++q;
    if (unit(q) != '=') return;
    ++q;
    while (q < end && isSpace(s[q])) ++q;
    pos = q;
    const int c = unit(q);
    QString valueText;
    if (c == '"' || c == '\'') {
      const int close = find(std::u16string_view(&s[q], 1), q + 1);
      const int inner = close < 0 ? end : close;
      value(name, q, inner, close >= 0);
      valueText = text.mid(q + 1, inner - q - 1);
      pos = close < 0 ? end : close + 1;
    } else if (c == '{') {
      braces();
      return;
    } else {
      while (pos < end && !isSpace(s[pos]) && !contains(u"\"'<>=`", s[pos])) ++pos;
      mark(q, pos, CodeToken::string);
      valueText = text.mid(q, pos - q);
    }
    if (name.compare(QLatin1String("lang"), Qt::CaseInsensitive) == 0) lang = valueText;
    if (name.compare(QLatin1String("type"), Qt::CaseInsensitive) == 0) type = valueText;
  }

  void value(QStringView name, int open, int close, bool closed) {
    const int after = closed ? close + 1 : close;
    const std::optional<QString> language = attributeLanguage(name);
    if (!language) {
      int part = open;
      for (int q = open + 1; q < close; ++q) {
        if (s[q] != '&') continue;
        const int e = entityEnd(q);
        if (e < 0 || e > close) continue;
        mark(part, q, CodeToken::string);
        mark(q, e, CodeToken::literal);
        part = e;
        q = e - 1;
      }
      mark(part, after, CodeToken::string);
      return;
    }
    mark(open, open + 1, CodeToken::string);
    if (*language == QLatin1String("css")) {
      scanInlineStyle(text, marks, open + 1, close);
    } else {
      sub(*language, open + 1, close);
    }
    if (closed) mark(close, after, CodeToken::string);
  }

  void braces() {
    const int after = balancedEnd(pos);
    const bool closed = after > pos + 1 && after <= end && s[after - 1] == '}';
    sub(QStringLiteral("javascript"), pos + 1, closed ? after - 1 : end);
    pos = closed ? after : end;
  }

  bool html_;
  int templateFrom_ = -1;
  int templateAt_ = -1;
  bool templateHit_ = false;
};

}  // namespace

void scanMarkup(const QString& text, const Language& language, CodeMarks& marks, int start, int end, bool html) {
  MarkupScanner(text, language, marks, start, end, html).scanAll();
}

}  // namespace vexa::highlight
