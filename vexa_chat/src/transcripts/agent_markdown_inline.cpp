// The inline reader: emphasis, code spans, links, web addresses and file paths. Every search that
// could rescan the text (code span closers, emphasis closers, matching brackets, the end of a bare
// address) answers from tables built once per text, so reading stays linear however the
// delimiters are arranged; nested emphasis and link labels stop at a depth limit.
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "vexa_chat/src/transcripts/agent_markdown.h"
#include "vexa_chat/src/transcripts/agent_markdown_text.h"

namespace vexa {

namespace {

// A runaway pattern gives up (no match) instead of stalling the reader.
#define VEXA_MD_LIMIT "(*LIMIT_MATCH=200000)"

const QRegularExpression& textPathPattern(PathRules rules) {
  static const QRegularExpression posix(QStringLiteral(
      VEXA_MD_LIMIT
      R"((?<![\w/.~-])((?:\.{1,2}/|/)?(?:[\w@.+-]+/)+[\w@+-][\w@.+-]*\.(?=[A-Za-z0-9]*[A-Za-z])[A-Za-z0-9]+)(?::(\d+))?(?::\d+)?(?![\w/]))"));
  static const QRegularExpression windows(QStringLiteral(
      VEXA_MD_LIMIT
      R"((?<![\w/\\.~-])((?:[A-Za-z]:[\\/]|\.{1,2}[\\/]|[\\/])?(?:[\w@.+-]+[\\/])+[\w@+-][\w@.+-]*\.(?=[A-Za-z0-9]*[A-Za-z])[A-Za-z0-9]+)(?::(\d+))?(?::\d+)?(?![\w/\\]))"));
  return rules == PathRules::windows ? windows : posix;
}

const QRegularExpression& codePathPattern(PathRules rules) {
  static const QRegularExpression posix(QStringLiteral(
      VEXA_MD_LIMIT
      R"(^((?:\.{1,2}/|/)?(?:[\w@.+-]+/)*[\w@+-][\w@.+-]*(?:\.(?=[A-Za-z0-9]*[A-Za-z])[A-Za-z0-9]+|/))(?::(\d+))?(?::\d+)?\z)"));
  static const QRegularExpression windows(QStringLiteral(
      VEXA_MD_LIMIT
      R"(^((?:[A-Za-z]:[\\/]|\.{1,2}[\\/]|[\\/])?(?:[\w@.+-]+[\\/])*[\w@+-][\w@.+-]*(?:\.(?=[A-Za-z0-9]*[A-Za-z])[A-Za-z0-9]+|[\\/]))(?::(\d+))?(?::\d+)?\z)"));
  return rules == PathRules::windows ? windows : posix;
}

const QRegularExpression& linkTargetPattern(PathRules rules) {
  static const QRegularExpression posix(
      QStringLiteral(VEXA_MD_LIMIT R"(^([^\s:#?]+?)(?::(\d+))?(?::\d+)?\z)"));
  static const QRegularExpression windows(
      QStringLiteral(VEXA_MD_LIMIT R"(^((?:[a-zA-Z]:[\\/])?[^\s:#?]+?)(?::(\d+))?(?::\d+)?\z)"));
  return rules == PathRules::windows ? windows : posix;
}

const QRegularExpression& lineAnchorPattern() {
  static const QRegularExpression pattern(QStringLiteral(R"(#L(\d+).*\z)"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}

const QSet<QString>& codeExtensions() {
  static const QSet<QString> extensions{
      "c",    "cc",   "cfg",  "cjs",  "conf",   "cpp",    "cs",  "css",   "csv",  "dart",  "env",
      "go",   "gradle", "h",  "hpp",  "html",   "ini",    "java", "js",   "json", "jsx",   "kt",
      "kts",  "lock", "log",  "m",    "md",     "mjs",    "mm",  "pdf",   "php",  "plist", "png",
      "py",   "rb",   "rs",   "scss", "sh",     "sql",    "svelte", "svg", "swift", "toml", "ts",
      "tsx",  "txt",  "vue",  "xml",  "yaml",   "yml",    "zsh", "jpg",   "jpeg", "gif",   "webp",
      "iss",  "ps1",  "bat",  "mdx",  "proto",  "graphql"};
  return extensions;
}

bool isAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) ||
         (u >= 123 && u <= 126);
}

bool isSeparator(QChar c, PathRules rules) {
  return c == u'/' || (rules == PathRules::windows && c == u'\\');
}

std::optional<int> lineNumber(const QString& digits) {
  if (digits.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = digits.toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

bool trailingTrimmed(QChar c) {
  switch (c.unicode()) {
    case u'.': case u',': case u';': case u':': case u'!': case u'?':
    case u'\'': case u'"': case u'*': case u'_':
      return true;
    default:
      return false;
  }
}

struct Style {
  bool bold = false;
  bool italic = false;
  bool strike = false;
  MdLinkPtr link{};
};

// The text and the lookup tables shared by every nested reading of it.
class InlineText {
 public:
  // Only the run table is built at once; the others are built when a construct first needs
  // them, so plain text pays for little more than one pass.
  InlineText(const QString& text, PathRules rules) : t(text), n(int(text.size())), rules(rules) {
    runEnd.assign(n + 1, n);
    for (int p = n - 1; p >= 0; --p) {
      runEnd[p] = (p + 1 < n && t[p + 1] == t[p]) ? runEnd[p + 1] : p + 1;
    }
    for (int p = 0; p < n; p = runEnd[p]) {
      if (t[p] == u'`') backtickRuns[runEnd[p] - p].push_back(p);
    }
  }

  // Tables for web addresses: ends of candidates, broken escapes, parentheses.
  void needAddresses() {
    if (!nextBreak.empty()) return;
    nextBreak.assign(n + 1, n);
    nextSpace.assign(n + 1, n);
    nextGt.assign(n + 1, n);
    nextBadPercent.assign(n + 1, n);
    for (int p = n - 1; p >= 0; --p) {
      const QChar c = t[p];
      const bool space = c.isSpace();
      nextSpace[p] = space ? p : nextSpace[p + 1];
      nextBreak[p] = (space || c == u'<') ? p : nextBreak[p + 1];
      nextGt[p] = c == u'>' ? p : nextGt[p + 1];
      nextBadPercent[p] = (c == u'%' && !(p + 2 < n && isHex(t[p + 1]) && isHex(t[p + 2])))
                              ? p : nextBadPercent[p + 1];
    }
    opens.assign(n + 1, 0);
    closes.assign(n + 1, 0);
    trimFrom.assign(n + 1, 0);
    for (int p = 0; p < n; ++p) {
      opens[p + 1] = opens[p] + (t[p] == u'(' ? 1 : 0);
      closes[p + 1] = closes[p] + (t[p] == u')' ? 1 : 0);
      trimFrom[p + 1] = trailingTrimmed(t[p]) ? trimFrom[p] : p + 1;
    }
  }

  int parenAt(int from) {
    if (nextParen.empty()) {
      nextParen.assign(n + 1, n);
      for (int p = n - 1; p >= 0; --p) nextParen[p] = t[p] == u')' ? p : nextParen[p + 1];
    }
    return nextParen[from];
  }

  bool allSpace(int from, int to) {
    if (spaces.empty()) {
      spaces.assign(n + 1, 0);
      for (int p = 0; p < n; ++p) spaces[p + 1] = spaces[p] + (t[p].isSpace() ? 1 : 0);
    }
    return spaces[to] - spaces[from] == to - from;
  }

  static bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  }

  int runLength(int p, int end) const { return std::min(runEnd[p], end) - p; }

  // The start of the first whole run of exactly `length` backticks at or after `from` that ends
  // by `end`, or -1.
  int codeClose(int from, int length, int end) const {
    const auto found = backtickRuns.find(length);
    if (found == backtickRuns.end()) return -1;
    const auto it = std::lower_bound(found->second.begin(), found->second.end(), from);
    if (it == found->second.end() || *it + length > end) return -1;
    return *it;
  }

  // One step of a closing search: escapes and code spans are passed whole.
  int step(int p, int end) const {
    if (t[p] == u'\\') return std::min(p + 2, end);
    if (t[p] == u'`') {
      const int length = runLength(p, end);
      const int close = codeClose(p + length, length, end);
      return close >= 0 ? close + length : p + length;
    }
    return p + 1;
  }

  bool wordBefore(int p) const { return markdown_text::isWordCharBefore(t, p); }
  bool wordAt(int p) const { return markdown_text::isWordCharAt(t, p); }

  const QString& t;
  const int n;
  const PathRules rules;
  std::vector<int> runEnd, nextBreak, nextSpace, nextGt, nextParen, nextBadPercent;
  std::vector<int> spaces, opens, closes, trimFrom;
  std::unordered_map<int, std::vector<int>> backtickRuns;
};

// The memo tables of one nested reading [a, b): closers depend on where the text ends.
struct Range {
  int a;
  int b;
  std::vector<int> bracketClose{};               // first unmatched "]" from a position
  std::array<std::vector<int>, 7> closers{};     // per emphasis character and length
};

int closerSlot(QChar c, int length) {
  if (c == u'~') return 6;
  return (c == u'*' ? 0 : 3) + length - 1;
}

class InlineReader {
 public:
  explicit InlineReader(InlineText& text) : x_(text) {}

  QList<MdSpan> read() {
    QList<MdSpan> spans;
    Range all{0, x_.n};
    read(all, Style{}, 0, spans);
    return spans;
  }

 private:
  void read(Range& r, const Style& style, int depth, QList<MdSpan>& out);
  void emitText(const QString& text, const Style& style, QList<MdSpan>& out) const;
  int findCloser(Range& r, QChar c, int length, int from);
  int matchBracket(Range& r, int open);
  bool webAddressAt(int from, int to);
  MdLinkPtr linkOf(const QString& target) const;

  InlineText& x_;
  std::vector<int> walked_{};  // reused by every closing search
};

int InlineReader::findCloser(Range& r, QChar c, int length, int from) {
  std::vector<int>& memo = r.closers[closerSlot(c, length)];
  if (memo.empty()) memo.assign(r.b - r.a, -2);
  const QString& t = x_.t;
  auto valid = [&](int p) {
    if (t[p] != c || x_.runLength(p, r.b) != length || t[p - 1].isSpace()) return false;
    return c != u'_' || p + length >= r.b || !x_.wordAt(p + length);
  };
  std::vector<int>& walked = walked_;
  walked.clear();
  int p = from;
  int found = -1;
  while (p < r.b) {
    const int known = memo[p - r.a];
    if (known != -2) {
      found = known;
      break;
    }
    if (valid(p)) {
      found = p;
      break;
    }
    walked.push_back(p);
    p = t[p] == c ? p + x_.runLength(p, r.b) : x_.step(p, r.b);
  }
  for (int q : walked) memo[q - r.a] = found;
  if (p < r.b) memo[p - r.a] = found;
  return found;
}

int InlineReader::matchBracket(Range& r, int open) {
  if (r.bracketClose.empty()) {
    // close[p]: the first "]" that ends a walk started at p with one bracket open.
    const QString& t = x_.t;
    std::vector<int>& close = r.bracketClose;
    close.assign(r.b - r.a + 1, -1);
    auto at = [&](int p) { return p >= r.b ? -1 : close[p - r.a]; };
    for (int p = r.b - 1; p >= r.a; --p) {
      if (t[p] == u']') {
        close[p - r.a] = p;
      } else if (t[p] == u'[') {
        const int inner = at(p + 1);
        close[p - r.a] = inner < 0 ? -1 : at(inner + 1);
      } else {
        close[p - r.a] = at(x_.step(p, r.b));
      }
    }
  }
  return open + 1 >= r.b ? -1 : r.bracketClose[open + 1 - r.a];
}

bool InlineReader::webAddressAt(int from, int to) {
  x_.needAddresses();
  if (x_.nextSpace[from] < to || x_.nextBadPercent[from] < to) return false;
  return markdown_text::webAddressShape(QStringView(x_.t).mid(from, to - from));
}

MdLinkPtr InlineReader::linkOf(const QString& target) const {
  using namespace markdown_text;
  if (AgentMarkdown::isWebAddress(target)) return std::make_shared<MdWebLink>(QUrl(target));
  if (target.startsWith(QStringLiteral("file://"))) {
    std::optional<QString> path = percentDecoded(target.mid(7));
    if (!path) return {};
    static const QRegularExpression drive(QStringLiteral("^/[a-zA-Z]:[\\\\/]"));
    if (x_.rules == PathRules::windows && drive.match(*path).hasMatch()) path->remove(0, 1);
    return std::make_shared<MdPathLink>(*path);
  }
  QString rest = target;
  const QRegularExpressionMatch lineAnchor = lineAnchorPattern().match(rest);
  if (lineAnchor.hasMatch()) {
    rest.replace(lineAnchor.capturedStart(), lineAnchor.capturedLength(),
                 QStringLiteral(":") + lineAnchor.captured(1));
  }
  const qsizetype hash = rest.indexOf(u'#');
  const QString filePart = hash < 0 ? rest : rest.left(hash);
  std::optional<QString> anchor;
  if (hash >= 0) {
    anchor = percentDecoded(rest.mid(hash + 1));
    if (anchor && (anchor->isEmpty() || hasControl(*anchor))) anchor.reset();
  }
  if (!filePart.isEmpty()) {
    std::shared_ptr<const MdPathLink> link = AgentMarkdown::pathIn(filePart, x_.rules);
    if (!link) {
      const QRegularExpressionMatch match = linkTargetPattern(x_.rules).match(filePart);
      if (match.hasMatch()) {
        const QString path = match.captured(1);
        bool named = path.contains(u'.');
        for (QChar c : path) named = named || isSeparator(c, x_.rules);
        if (named) link = std::make_shared<MdPathLink>(path, lineNumber(match.captured(2)));
      }
    }
    if (link && anchor) link = std::make_shared<MdPathLink>(link->path, link->line, anchor);
    return link;
  }
  if (anchor) return std::make_shared<MdPathLink>(QString(), std::nullopt, anchor);
  return {};
}

void InlineReader::emitText(const QString& text, const Style& style, QList<MdSpan>& out) const {
  if (text.isEmpty()) return;
  auto span = [&](const QString& piece, MdLinkPtr link) {
    out.append(MdSpan{piece, style.bold, style.italic, style.strike, false, std::move(link)});
  };
  if (style.link) {
    span(text, style.link);
    return;
  }
  // Paths hold no white space: each word is searched alone, which keeps a pathological word
  // from making the whole text slow.
  const QRegularExpression& pattern = textPathPattern(x_.rules);
  const qsizetype size = text.size();
  qsizetype plainFrom = 0;
  qsizetype p = 0;
  while (p < size) {
    while (p < size && text[p].isSpace()) ++p;
    qsizetype end = p;
    bool separator = false;
    bool dot = false;
    while (end < size && !text[end].isSpace()) {
      separator = separator || isSeparator(text[end], x_.rules);
      dot = dot || text[end] == u'.';
      ++end;
    }
    if (separator && dot) {
      const QStringView word = QStringView(text).mid(p, end - p);
      qsizetype offset = 0;
      while (offset < word.size()) {
        const QRegularExpressionMatch match = pattern.match(word, offset);
        if (!match.hasMatch()) break;
        const qsizetype start = p + match.capturedStart();
        if (start > plainFrom) span(text.mid(plainFrom, start - plainFrom), {});
        span(match.captured(0),
             std::make_shared<MdPathLink>(match.captured(1), lineNumber(match.captured(2))));
        plainFrom = p + match.capturedEnd();
        offset = std::max(match.capturedEnd(), offset + 1);
      }
    }
    p = end;
  }
  if (plainFrom < size) span(text.mid(plainFrom), {});
}

void InlineReader::read(Range& r, const Style& style, int depth, QList<MdSpan>& out) {
  const QString& t = x_.t;
  const bool nest = depth < AgentMarkdown::kMaxInlineDepth;
  QString pending;
  auto flush = [&] {
    emitText(pending, style, out);
    pending.clear();
  };
  auto nested = [&](int from, int to, const Style& inner) {
    flush();
    Range range{from, to};
    read(range, inner, depth + 1, out);
  };
  int p = r.a;
  while (p < r.b) {
    const QChar ch = t[p];
    // 1. Escapes.
    if (ch == u'\\' && p + 1 < r.b && isAsciiPunctuation(t[p + 1])) {
      pending += t[p + 1];
      p += 2;
      continue;
    }
    // 2. Code spans.
    if (ch == u'`') {
      const int length = x_.runLength(p, r.b);
      const int close = x_.codeClose(p + length, length, r.b);
      if (close < 0) {
        pending += QStringView(t).mid(p, length);
        p += length;
        continue;
      }
      QString content = t.mid(p + length, close - p - length);
      content.replace(u'\n', u' ');
      if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' &&
          !content.trimmed().isEmpty()) {
        content = content.mid(1, content.size() - 2);
      }
      flush();
      MdLinkPtr link = style.link ? style.link : AgentMarkdown::pathIn(content, x_.rules);
      out.append(MdSpan{content, style.bold, style.italic, style.strike, true, std::move(link)});
      p = close + length;
      continue;
    }
    // 3. Links.
    if (ch == u'[' && !style.link && nest) {
      const int close = matchBracket(r, p);
      if (close >= 0 && close + 1 < r.b && t[close + 1] == u'(') {
        const int paren = x_.parenAt(close + 2);
        if (paren < r.b) {
          QString target = t.mid(close + 2, paren - close - 2).trimmed();
          const qsizetype blank =
              std::find_if(target.begin(), target.end(), [](QChar c) { return c.isSpace(); }) -
              target.begin();
          target.truncate(blank);
          if (target.size() >= 2 && target.front() == u'<' && target.back() == u'>') {
            target = target.mid(1, target.size() - 2);
          }
          Style inner = style;
          inner.link = linkOf(target);
          if (close == p + 1) {
            flush();
            emitText(target, inner, out);
          } else {
            nested(p + 1, close, inner);
          }
          p = paren + 1;
          continue;
        }
      }
    }
    // 4. Autolinks.
    if (ch == u'<' && !style.link && p + 1 < r.b) {
      x_.needAddresses();
      const int close = x_.nextGt[p + 1];
      if (close < r.b && webAddressAt(p + 1, close)) {
        flush();
        const QString address = t.mid(p + 1, close - p - 1);
        out.append(MdSpan{markdown_text::normalizedWebAddress(address), style.bold, style.italic,
                          style.strike, false, std::make_shared<MdWebLink>(QUrl(address))});
        p = close + 1;
        continue;
      }
    }
    // 5. Bare web addresses.
    if (ch == u'h' && !style.link &&
        (QStringView(t).mid(p, std::min(8, r.b - p)).startsWith(u"https://") ||
         QStringView(t).mid(p, std::min(7, r.b - p)).startsWith(u"http://")) &&
        (p == r.a || !x_.wordBefore(p))) {
      x_.needAddresses();
      int end = std::min(x_.nextBreak[p], r.b);
      end = std::max(p, std::min(end, x_.trimFrom[end]));
      if (end > p && t[end - 1] == u')' &&
          x_.opens[end] - x_.opens[p] < x_.closes[end] - x_.closes[p]) {
        --end;
      }
      if (end > p && webAddressAt(p, end)) {
        flush();
        const QString address = t.mid(p, end - p);
        out.append(MdSpan{address, style.bold, style.italic, style.strike, false,
                          std::make_shared<MdWebLink>(QUrl(address))});
        p = end;
        continue;
      }
    }
    // 6. Emphasis.
    if ((ch == u'*' || ch == u'_' || ch == u'~') && nest) {
      const int run = x_.runLength(p, r.b);
      const int after = p + run;
      bool opens = after < r.b && !t[after].isSpace();
      if (opens && ch == u'~') {
        const int close = run == 2 ? findCloser(r, ch, 2, after) : -1;
        if (close >= 0) {
          Style inner = style;
          inner.strike = true;
          nested(after, close, inner);
          p = close + 2;
          continue;
        }
        opens = false;
      }
      if (opens && ch == u'_' && p > r.a && x_.wordBefore(p)) opens = false;
      if (opens) {
        const int k = std::min(run, 3);
        const int close = findCloser(r, ch, k, after);
        if (close >= 0 && !x_.allSpace(p + k, close)) {
          Style inner = style;
          inner.bold = inner.bold || k >= 2;
          inner.italic = inner.italic || k != 2;
          nested(p + k, close, inner);
          p = close + k;
          continue;
        }
        if (k == 3) {
          const int two = findCloser(r, ch, 2, after);
          if (two >= 0 && !x_.allSpace(p + 2, two)) {
            Style inner = style;
            inner.bold = true;
            nested(p + 2, two, inner);
            p = two + 2;
            continue;
          }
        }
      }
      pending += QStringView(t).mid(p, run);
      p = after;
      continue;
    }
    // 7. Anything else.
    pending += ch;
    ++p;
  }
  flush();
}

QList<MdSpan> merged(QList<MdSpan> spans) {
  QList<MdSpan> out;
  out.reserve(spans.size());
  for (MdSpan& span : spans) {
    if (span.text.isEmpty()) continue;
    if (!out.isEmpty()) {
      MdSpan& last = out.last();
      if (!last.code && !span.code && !last.link && !span.link && last.bold == span.bold &&
          last.italic == span.italic && last.strike == span.strike) {
        last.text += span.text;
        continue;
      }
    }
    out.append(std::move(span));
  }
  return out;
}

}  // namespace

PathRules AgentMarkdown::paths() { return PathRules::posix; }

PathRules AgentMarkdown::pathsOf(const QString& root) {
  static const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:[\\\\/]"));
  if (paths() == PathRules::windows || drive.match(root).hasMatch() ||
      root.startsWith(QStringLiteral("\\\\"))) {
    return PathRules::windows;
  }
  return paths();
}

QList<MdSpan> AgentMarkdown::inlineSpans(const QString& text) { return inlineSpans(text, paths()); }

QList<MdSpan> AgentMarkdown::inlineSpans(const QString& text, PathRules rules) {
  InlineText scanned(text, rules);
  return merged(InlineReader(scanned).read());
}

std::shared_ptr<const MdPathLink> AgentMarkdown::pathIn(const QString& text) {
  return pathIn(text, paths());
}

std::shared_ptr<const MdPathLink> AgentMarkdown::pathIn(const QString& text, PathRules rules) {
  const QRegularExpressionMatch match = codePathPattern(rules).match(text.trimmed());
  if (!match.hasMatch()) return {};
  const QString path = match.captured(1);
  bool separated = false;
  for (QChar c : path) separated = separated || isSeparator(c, rules);
  if (!separated) {
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot <= 0 || !codeExtensions().contains(path.mid(dot + 1))) return {};
  }
  return std::make_shared<MdPathLink>(path, lineNumber(match.captured(2)));
}

bool AgentMarkdown::isWebAddress(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i].isSpace()) return false;
    if (text[i] == u'%' && !(i + 2 < text.size() && InlineText::isHex(text[i + 1]) &&
                             InlineText::isHex(text[i + 2]))) {
      return false;
    }
  }
  return markdown_text::webAddressShape(text);
}

QList<MdSpan> MdNearFolders::inlineSpans(const QString& text) {
  QList<MdSpan> spans = AgentMarkdown::inlineSpans(text, rules_);
  const MdLink* lastSeen = nullptr;
  MdLinkPtr lastReplacement;
  for (MdSpan& span : spans) {
    const auto* path = dynamic_cast<const MdPathLink*>(span.link.get());
    if (!path || path->path.isEmpty()) continue;
    const MdLink* original = span.link.get();
    if (original == lastSeen) {
      span.link = lastReplacement;
      continue;
    }
    MdLinkPtr replacement = span.link;
    qsizetype last = -1;
    for (qsizetype i = 0; i < path->path.size(); ++i) {
      if (isSeparator(path->path[i], rules_)) last = i;
    }
    if (last >= 0) {
      folder_ = path->path.left(last + 1);
    } else if (folder_) {
      replacement = std::make_shared<MdPathLink>(path->path, path->line, path->anchor, folder_);
    }
    lastSeen = original;
    lastReplacement = replacement;
    span.link = replacement;
  }
  return spans;
}

}  // namespace vexa
