// The block reader, the spans' text form and the path operations of links. The line patterns are
// matched by hand: each is a simple prefix test, and hand matching keeps a line of 200,000
// markers from exhausting a regular-expression engine's stack.
#include "vexa_chat/src/transcripts/agent_markdown.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace vexa {

namespace {

bool isBlankChar(QChar c) { return c == u' ' || c == u'\t'; }

bool isBlank(const QString& line) {
  return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}

int indentWidth(QStringView line) {
  int width = 0;
  for (QChar c : line) {
    if (c == u' ') {
      ++width;
    } else if (c == u'\t') {
      width = (width / 4 + 1) * 4;
    } else {
      break;
    }
  }
  return width;
}

QString dedented(const QString& line, int columns) {
  int removed = 0;
  qsizetype i = 0;
  while (i < line.size() && removed < columns) {
    if (line[i] == u' ') {
      ++removed;
    } else if (line[i] == u'\t') {
      removed = (removed / 4 + 1) * 4;
    } else {
      break;
    }
    ++i;
  }
  return line.mid(i);
}

qsizetype upToThreeSpaces(QStringView line) {
  qsizetype i = 0;
  while (i < 3 && i < line.size() && line[i] == u' ') ++i;
  return i;
}

struct Heading {
  int level;
  QString text;
};

std::optional<Heading> headingOf(const QString& line) {
  qsizetype i = upToThreeSpaces(line);
  qsizetype hashes = 0;
  while (i + hashes < line.size() && line[i + hashes] == u'#') ++hashes;
  if (hashes < 1 || hashes > 6) return std::nullopt;
  QStringView rest = QStringView(line).mid(i + hashes);
  if (!rest.isEmpty() && !isBlankChar(rest.front())) return std::nullopt;
  while (!rest.isEmpty() && isBlankChar(rest.front())) rest = rest.mid(1);
  while (!rest.isEmpty() && isBlankChar(rest.back())) rest.chop(1);
  qsizetype closing = rest.size();
  while (closing > 0 && rest[closing - 1] == u'#') --closing;
  if (closing < rest.size() && closing > 0 && isBlankChar(rest[closing - 1])) {
    rest = rest.left(closing);
  }
  return Heading{int(hashes), rest.toString().trimmed()};
}

bool isRule(QStringView line) {
  const qsizetype i = upToThreeSpaces(line);
  if (i >= line.size()) return false;
  const QChar marker = line[i];
  if (marker != u'*' && marker != u'-' && marker != u'_') return false;
  int count = 0;
  for (QChar c : line.mid(i)) {
    if (c == marker) {
      ++count;
    } else if (!isBlankChar(c)) {
      return false;
    }
  }
  return count >= 3;
}

// The quoted text of a quote line.
std::optional<QString> quoteOf(const QString& line) {
  const qsizetype i = upToThreeSpaces(line);
  if (i >= line.size() || line[i] != u'>') return std::nullopt;
  const qsizetype from = (i + 1 < line.size() && line[i + 1] == u' ') ? i + 2 : i + 1;
  return line.mid(from);
}

struct Fence {
  int indent;
  QString marker;
  std::optional<QString> language;
};

std::optional<Fence> fenceOf(const QString& line) {
  const qsizetype i = upToThreeSpaces(line);
  if (i >= line.size() || (line[i] != u'`' && line[i] != u'~')) return std::nullopt;
  const QChar c = line[i];
  qsizetype end = i;
  while (end < line.size() && line[end] == c) ++end;
  if (end - i < 3) return std::nullopt;
  const QString info = line.mid(end).trimmed();
  if (c == u'`' && info.contains(u'`')) return std::nullopt;
  std::optional<QString> language;
  if (!info.isEmpty()) {
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    language = info.section(blanks, 0, 0);
  }
  return Fence{int(i), line.mid(i, end - i), language};
}

struct Marker {
  int indent = 0;
  QString marker;
  long long number = 1;
  bool ordered = false;
  QString content;
  int contentIndent = 0;
};

std::optional<Marker> markerOf(const QString& line) {
  if (isRule(line)) return std::nullopt;
  qsizetype i = 0;
  while (i < line.size() && line[i] == u' ') ++i;
  if (i >= line.size()) return std::nullopt;
  Marker m;
  m.indent = int(i);
  qsizetype after = 0;
  if (line[i] == u'-' || line[i] == u'+' || line[i] == u'*') {
    m.marker = line[i];
    after = i + 1;
  } else {
    qsizetype digits = 0;
    while (i + digits < line.size() && line[i + digits] >= u'0' && line[i + digits] <= u'9') {
      ++digits;
    }
    if (digits < 1 || digits > 9 || i + digits >= line.size()) return std::nullopt;
    const QChar delimiter = line[i + digits];
    if (delimiter != u'.' && delimiter != u')') return std::nullopt;
    m.ordered = true;
    m.marker = delimiter;
    m.number = line.mid(i, digits).toLongLong();
    after = i + digits + 1;
  }
  qsizetype blanks = 0;
  while (after + blanks < line.size() && isBlankChar(line[after + blanks])) ++blanks;
  if (blanks == 0 && after < line.size()) return std::nullopt;
  m.content = line.mid(after + blanks);
  const int spacing = m.content.isEmpty() ? 1 : int(blanks);
  m.contentIndent = int(after) + spacing;
  return m;
}

bool isDelimiterRow(QStringView line) {
  qsizetype i = upToThreeSpaces(line);
  const qsizetype n = line.size();
  auto skipBlanks = [&] {
    while (i < n && isBlankChar(line[i])) ++i;
  };
  auto cell = [&] {
    skipBlanks();
    if (i < n && line[i] == u':') ++i;
    const qsizetype dashes = i;
    while (i < n && line[i] == u'-') ++i;
    if (i == dashes) return false;
    if (i < n && line[i] == u':') ++i;
    skipBlanks();
    return true;
  };
  if (i < n && line[i] == u'|') ++i;
  if (!cell()) return false;
  while (i < n && line[i] == u'|') {
    ++i;
    const qsizetype save = i;
    skipBlanks();
    if (i == n) return true;
    i = save;
    if (!cell()) return false;
  }
  return i == n;
}

QStringList cellsOf(const QString& row) {
  QString line = row.trimmed();
  if (line.startsWith(u'|')) line.remove(0, 1);
  if (line.endsWith(u'|') && !line.endsWith(QStringLiteral("\\|"))) line.chop(1);
  QStringList cells;
  QString cell;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'|') {
      cell += u'|';
      ++i;
    } else if (line[i] == u'|') {
      cells << cell.trimmed();
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  cells << cell.trimmed();
  return cells;
}

class BlockReader {
 public:
  BlockReader(bool document, PathRules rules) : document_(document), near_(rules) {}

  QList<MdBlockPtr> read(const QStringList& lines, int depth);

 private:
  bool tableStarts(const QStringList& lines, qsizetype i) const {
    return i + 1 < lines.size() && lines[i].contains(u'|') && isDelimiterRow(lines[i + 1]) &&
           cellsOf(lines[i]).size() == cellsOf(lines[i + 1]).size();
  }

  MdBlockPtr code(const QStringList& lines, qsizetype& i, const Fence& fence);
  MdBlockPtr quote(const QStringList& lines, qsizetype& i, int depth);
  MdBlockPtr list(const QStringList& lines, const std::vector<qsizetype>& nextFilled,
                  qsizetype& i, int depth);
  MdBlockPtr table(const QStringList& lines, qsizetype& i);
  MdBlockPtr paragraph(const QStringList& lines, qsizetype& i, bool nest);

  bool document_;
  MdNearFolders near_;
};

QList<MdBlockPtr> BlockReader::read(const QStringList& lines, int depth) {
  // Quotes and lists deeper than the limit read as paragraphs.
  const bool nest = depth < AgentMarkdown::kMaxBlockDepth;
  std::vector<qsizetype> nextFilled(lines.size() + 1, lines.size());
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    nextFilled[i] = isBlank(lines[i]) ? nextFilled[i + 1] : i;
  }
  QList<MdBlockPtr> blocks;
  qsizetype i = 0;
  while (i < lines.size()) {
    const QString& line = lines[i];
    if (isBlank(line)) {
      ++i;
      continue;
    }
    if (const std::optional<Fence> fence = fenceOf(line)) {
      blocks << code(lines, i, *fence);
    } else if (const std::optional<Heading> heading = headingOf(line)) {
      blocks << std::make_shared<MdHeading>(heading->level, near_.inlineSpans(heading->text));
      ++i;
    } else if (isRule(line)) {
      blocks << MdRule::shared();
      ++i;
    } else if (nest && quoteOf(line)) {
      blocks << quote(lines, i, depth);
    } else if (nest && markerOf(line)) {
      blocks << list(lines, nextFilled, i, depth);
    } else if (tableStarts(lines, i)) {
      blocks << table(lines, i);
    } else {
      blocks << paragraph(lines, i, nest);
    }
  }
  return blocks;
}

MdBlockPtr BlockReader::code(const QStringList& lines, qsizetype& i, const Fence& fence) {
  const QChar c = fence.marker.front();
  QStringList body;
  ++i;
  while (i < lines.size()) {
    const QString& line = lines[i];
    if (indentWidth(line) < 4) {
      const QString trimmed = line.trimmed();
      if (trimmed.size() >= fence.marker.size() &&
          std::all_of(trimmed.begin(), trimmed.end(), [c](QChar x) { return x == c; })) {
        ++i;
        break;
      }
    }
    body << dedented(line, fence.indent);
    ++i;
  }
  return std::make_shared<MdCode>(body.join(u'\n'), fence.language);
}

MdBlockPtr BlockReader::quote(const QStringList& lines, qsizetype& i, int depth) {
  QStringList collected;
  while (i < lines.size()) {
    const QString& line = lines[i];
    if (const std::optional<QString> quoted = quoteOf(line)) {
      collected << *quoted;
    } else if (!isBlank(line) && !collected.isEmpty() && !isBlank(collected.last()) &&
               !fenceOf(line) && !headingOf(line) && !isRule(line)) {
      collected << line;
    } else {
      break;
    }
    ++i;
  }
  return std::make_shared<MdQuote>(read(collected, depth + 1));
}

MdBlockPtr BlockReader::list(const QStringList& lines, const std::vector<qsizetype>& nextFilled,
                             qsizetype& i, int depth) {
  const Marker first = *markerOf(lines[i]);
  auto sibling = [&](qsizetype at) {
    if (at >= lines.size()) return std::optional<Marker>();
    std::optional<Marker> m = markerOf(lines[at]);
    if (!m || m->marker != first.marker || m->indent > first.indent + 3) return std::optional<Marker>();
    return m;
  };
  QList<MdListItem> items;
  while (const std::optional<Marker> m = sibling(i)) {
    QStringList collected{m->content};
    ++i;
    while (i < lines.size()) {
      const QString& line = lines[i];
      if (!isBlank(line)) {
        const int w = indentWidth(line);
        const bool nestedMarker = w > m->indent && markerOf(line);
        if (w >= m->contentIndent || nestedMarker) {
          collected << dedented(line, nestedMarker ? w : m->contentIndent);
          ++i;
          continue;
        }
        if (markerOf(line) || fenceOf(line) || headingOf(line) || isRule(line) || quoteOf(line) ||
            isBlank(collected.last())) {
          break;
        }
        collected << line.trimmed();
        ++i;
        continue;
      }
      const qsizetype next = nextFilled[i];
      if (next >= lines.size() || indentWidth(lines[next]) < m->contentIndent) break;
      collected << QString();
      ++i;
    }
    MdListItem item;
    static const QRegularExpression task(QStringLiteral("^\\[([ xX])\\](?:[ \\t]+|\\z)"));
    const QRegularExpressionMatch mark = task.match(collected.first());
    if (mark.hasMatch()) {
      item.checked = mark.captured(1) != QStringLiteral(" ");
      collected.first().remove(0, mark.capturedLength());
    }
    item.blocks = read(collected, depth + 1);
    items.append(std::move(item));
    if (i < lines.size() && isBlank(lines[i])) {
      const qsizetype next = nextFilled[i];
      if (!sibling(next)) break;
      i = next;
    }
  }
  return std::make_shared<MdList>(items, first.ordered, first.ordered ? first.number : 1);
}

MdBlockPtr BlockReader::table(const QStringList& lines, qsizetype& i) {
  QList<QList<MdSpan>> header;
  for (const QString& cell : cellsOf(lines[i])) header << near_.inlineSpans(cell);
  QList<MdAlign> aligns;
  for (const QString& cell : cellsOf(lines[i + 1])) {
    if (cell.size() >= 2 && cell.startsWith(u':') && cell.endsWith(u':')) {
      aligns << MdAlign::center;
    } else if (cell.endsWith(u':')) {
      aligns << MdAlign::end;
    } else {
      aligns << MdAlign::start;
    }
  }
  i += 2;
  QList<QList<QList<MdSpan>>> rows;
  while (i < lines.size()) {
    const QString& line = lines[i];
    if (isBlank(line) || !line.contains(u'|') || fenceOf(line) || headingOf(line) ||
        isRule(line) || quoteOf(line)) {
      break;
    }
    QStringList cells = cellsOf(line);
    while (cells.size() < header.size()) cells << QString();
    cells.resize(header.size());
    QList<QList<MdSpan>> row;
    for (const QString& cell : cells) row << near_.inlineSpans(cell);
    rows << row;
    ++i;
  }
  return std::make_shared<MdTable>(header, rows, aligns);
}

MdBlockPtr BlockReader::paragraph(const QStringList& lines, qsizetype& i, bool nest) {
  QStringList raw{lines[i]};
  ++i;
  while (i < lines.size()) {
    const QString& line = lines[i];
    if (isBlank(line) || fenceOf(line) || headingOf(line) || isRule(line) ||
        (nest && (quoteOf(line) || markerOf(line))) || tableStarts(lines, i)) {
      break;
    }
    raw << line;
    ++i;
  }
  QString text;
  for (qsizetype k = 0; k < raw.size(); ++k) {
    QString trimmed = raw[k].trimmed();
    if (!document_ || k + 1 == raw.size()) {
      text += trimmed;
      if (k + 1 < raw.size()) text += u'\n';
      continue;
    }
    if (trimmed.endsWith(u'\\') && !trimmed.endsWith(QStringLiteral("\\\\"))) {
      trimmed.chop(1);
      text += trimmed + u'\n';
    } else if (raw[k].endsWith(QStringLiteral("  "))) {
      text += trimmed + u'\n';
    } else {
      text += trimmed + u' ';
    }
  }
  return std::make_shared<MdParagraph>(near_.inlineSpans(text));
}

// Path rules of links.
const QRegularExpression& windowsDrive() {
  static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z]:[\\\\/]"));
  return pattern;
}

bool separates(QChar c, PathRules rules) {
  return c == u'/' || (rules == PathRules::windows && c == u'\\');
}

// A path split into its root ("/", "C:\", "\\server\share\") and its segments.
struct SplitPath {
  QString root;
  QStringList segments;
  bool valid = true;
};

SplitPath split(const QString& path, PathRules rules) {
  SplitPath out;
  QString rest = path;
  if (rules == PathRules::windows) {
    if (windowsDrive().match(rest).hasMatch()) {
      out.root = rest.left(2) + u'\\';
      rest = rest.mid(3);
    } else if (rest.startsWith(QStringLiteral("\\\\")) || rest.startsWith(QStringLiteral("//"))) {
      const QStringList parts = rest.mid(2).split(QRegularExpression(QStringLiteral("[\\\\/]")));
      if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty()) out.valid = false;
      out.root = QStringLiteral("\\\\") + parts.value(0) + u'\\' + parts.value(1) + u'\\';
      rest = parts.mid(2).join(u'\\');
    } else if (rest.size() >= 2 && rest[1] == u':') {
      out.valid = false;  // a drive without a separator
    } else if (!rest.isEmpty() && separates(rest[0], rules)) {
      out.root = QStringLiteral("\\");
      rest = rest.mid(1);
    }
  } else if (rest.startsWith(u'/')) {
    out.root = QStringLiteral("/");
    rest = rest.mid(1);
  }
  QString segment;
  auto finish = [&] {
    if (rules == PathRules::windows) {
      for (QChar c : segment) {
        if (QStringView(u"<>:\"|?*").contains(c)) out.valid = false;
      }
    }
    out.segments << segment;
    segment.clear();
  };
  for (QChar c : rest) {
    if (separates(c, rules)) {
      finish();
    } else {
      segment += c;
    }
  }
  finish();
  return out;
}

// "." and ".." resolved; ".." never climbs above the root.
QString joined(const SplitPath& path, PathRules rules) {
  QStringList kept;
  for (const QString& segment : path.segments) {
    if (segment.isEmpty() || segment == u'.') continue;
    if (segment == QStringLiteral("..")) {
      if (!kept.isEmpty() && kept.last() != QStringLiteral("..")) {
        kept.removeLast();
      } else if (path.root.isEmpty()) {
        kept << segment;
      }
      continue;
    }
    kept << segment;
  }
  const QChar separator = rules == PathRules::windows ? u'\\' : u'/';
  return path.root + kept.join(separator);
}

std::optional<QString> normalizedAgainst(const QString& path, const std::optional<QString>& root,
                                          PathRules rules) {
  SplitPath own = split(path, rules);
  if (!own.valid) return std::nullopt;
  if (!own.root.isEmpty() && own.root != QStringLiteral("\\")) return joined(own, rules);
  if (!root || root->isEmpty()) return std::nullopt;
  SplitPath base = split(*root, rules);
  if (!base.valid || base.root.isEmpty()) return std::nullopt;
  if (own.root == QStringLiteral("\\")) {
    if (base.root.size() < 3) return std::nullopt;
    own.root = base.root;
    return joined(own, rules);
  }
  base.segments << own.segments;
  return joined(base, rules);
}

bool hasControlChar(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

}  // namespace

const MdBlockPtr& MdRule::shared() {
  static const MdBlockPtr rule = std::make_shared<MdRule>();
  return rule;
}

QList<MdBlockPtr> AgentMarkdown::parse(const QString& text, bool document) {
  return parse(text, document, paths());
}

QList<MdBlockPtr> AgentMarkdown::parse(const QString& text, bool document, PathRules rules) {
  if (text.size() > kMaxText) {
    return {std::make_shared<MdParagraph>(QList<MdSpan>{MdSpan{text}})};
  }
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  BlockReader reader(document, rules);
  return reader.read(unified.split(u'\n'), 0);
}

QString MdSpan::toString() const {
  QStringList words{text};
  if (bold) words << QStringLiteral("bold");
  if (italic) words << QStringLiteral("italic");
  if (strike) words << QStringLiteral("strike");
  if (code) words << QStringLiteral("code");
  if (const auto* web = dynamic_cast<const MdWebLink*>(link.get())) {
    words << QStringLiteral("link ") + web->url.toString();
  } else if (const auto* path = dynamic_cast<const MdPathLink*>(link.get())) {
    QString word = QStringLiteral("path ") + path->path;
    if (path->line) word += u':' + QString::number(*path->line);
    if (path->anchor) word += u'#' + *path->anchor;
    words << word;
    if (path->near) words << QStringLiteral("near ") + *path->near;
  }
  return words.join(QStringLiteral(" · "));
}

std::optional<QString> MdPathLink::localPath(const std::optional<QString>& root) const {
  if (path.isEmpty() || path.startsWith(u'~') || hasControlChar(path)) return std::nullopt;
  const bool windowsPath =
      windowsDrive().match(path).hasMatch() || path.startsWith(QStringLiteral("\\\\"));
  const bool windowsRoot = root && (windowsDrive().match(*root).hasMatch() ||
                                    root->startsWith(QStringLiteral("\\\\")));
  const PathRules rules = (windowsPath || windowsRoot) ? PathRules::windows : PathRules::posix;
  if (path.contains(u':') && !windowsDrive().match(path).hasMatch()) return std::nullopt;
  return normalizedAgainst(path, root, rules);
}

std::optional<QString> MdPathLink::inside(const QString& root) const {
  if (path.startsWith(u'~') || root.isEmpty()) return std::nullopt;
  const PathRules rules = AgentMarkdown::pathsOf(root);
  if (rules == PathRules::windows) {
    const QString rest = windowsDrive().match(path).hasMatch() ? path.mid(2) : path;
    if (rest.contains(u':')) return std::nullopt;
  }
  const std::optional<QString> resolved = normalizedAgainst(path, root, rules);
  const std::optional<QString> base = normalizedAgainst(root, root, rules);
  if (!resolved || !base) return std::nullopt;
  const Qt::CaseSensitivity cs = rules == PathRules::windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (resolved->compare(*base, cs) == 0) return resolved;
  QString prefix = *base;
  const QChar separator = rules == PathRules::windows ? u'\\' : u'/';
  if (!prefix.endsWith(separator)) prefix += separator;
  if (resolved->startsWith(prefix, cs)) return resolved;
  return std::nullopt;
}

std::shared_ptr<const MdPathLink> MdPathLink::inNear() const {
  if (!near) return {};
  return std::make_shared<MdPathLink>(*near + path, line, anchor);
}

}  // namespace vexa
