#include "vexa_highlight/src/markdown_document.h"

#include <QSet>
#include <algorithm>
#include <QRegularExpression>

namespace vexa {

namespace {

struct DocumentPatterns {
  QRegularExpression heading{QStringLiteral("^ {0,3}#{1,6}[ \\t]+(.*)$")};
  QRegularExpression fenceOpen{QStringLiteral("^ {0,3}(`{3,}|~{3,})")};
  QRegularExpression anchorLine{QStringLiteral("<a\\s+(?:id|name)\\s*=\\s*[\"']([^\"']+)[\"']\\s*>\\s*</a>")};
  QRegularExpression closingHashes{QStringLiteral("\\s+#+\\s*$")};
  QRegularExpression link{QStringLiteral("!?\\[([^\\]]*)\\]\\([^)]*\\)")};
  QRegularExpression unwanted{QStringLiteral("[^\\p{L}\\p{N}\\p{M} _-]"),
                              QRegularExpression::UseUnicodePropertiesOption};
};

const DocumentPatterns& patterns() {
  thread_local const DocumentPatterns p;
  return p;
}

bool blank(QStringView line) {
  for (QChar c : line) {
    if (!c.isSpace()) return false;
  }
  return true;
}

QString withoutMark(const QString& text) { return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text; }

QStringList linesOf(const QString& text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return unified.split(QLatin1Char('\n'));
}

QString trimmedEnd(const QString& line) {
  qsizetype e = line.size();
  while (e > 0 && line[e - 1].isSpace()) --e;
  return line.left(e);
}

// A fence closes on a run of its character at least as long, with nothing after it.
bool closes(const QString& line, const QString& run) {
  qsizetype i = 0;
  while (i < line.size() && line[i].isSpace()) ++i;
  if (i >= 4) return false;
  qsizetype count = 0;
  while (i + count < line.size() && line[i + count] == run[0]) ++count;
  return count >= run.size() && blank(QStringView(line).mid(i + count));
}

class Builder {
 public:
  void add(const QString& line) {
    current_ << line;
    size_ += line.size() + 1;
    if (!blank(line)) content_ = true;
  }

  void flush() {
    while (!current_.isEmpty() && blank(current_.last())) current_.removeLast();
    if (content_ && !current_.isEmpty()) chunks << current_.join(QLatin1Char('\n'));
    current_.clear();
    size_ = 0;
    content_ = false;
  }

  bool has(const QString& name) const { return names_.contains(name); }
  void anchor(const QString& name, int index) {
    if (has(name)) return;
    names_.insert(name);
    anchors << std::pair{name, index};
  }

  bool content() const { return content_; }
  qsizetype size() const { return size_; }

  QStringList chunks;
  QList<std::pair<QString, int>> anchors;

 private:
  QStringList current_;
  qsizetype size_ = 0;
  bool content_ = false;
  QSet<QString> names_;
};

}  // namespace

MarkdownDocument MarkdownDocument::plain(const QString& text) {
  MarkdownDocument d;
  d.text_ = withoutMark(text);
  d.lines_ = linesOf(d.text_);
  return d;
}

MarkdownDocument MarkdownDocument::of(const QString& text) {
  MarkdownDocument d = plain(text);
  const DocumentPatterns& p = patterns();
  const QStringList& lines = d.lines_;
  Builder b;
  qsizetype i = 0;
  if (!lines.isEmpty() && trimmedEnd(lines[0]) == QLatin1String("---")) {
    for (qsizetype j = 1; j < std::min<qsizetype>(lines.size(), 200); ++j) {
      const QString t = trimmedEnd(lines[j]);
      if (t != QLatin1String("---") && t != QLatin1String("...")) continue;
      b.add(QStringLiteral("```yaml"));
      for (qsizetype k = 1; k < j; ++k) b.add(lines[k]);
      b.add(QStringLiteral("```"));
      i = j + 1;
      break;
    }
  }
  QString fence;
  bool previousBlank = false;
  for (; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (!fence.isEmpty()) {
      b.add(line);
      if (closes(line, fence)) fence.clear();
      continue;
    }
    if (line.contains(QLatin1String("<a"))) {
      QStringList names;
      QString rest = line;
      auto it = p.anchorLine.globalMatch(line);
      while (it.hasNext()) names << it.next().captured(1);
      rest.remove(p.anchorLine);
      if (!names.isEmpty() && blank(rest)) {
        const int index = int(b.chunks.size()) + (b.content() ? 1 : 0);
        for (const QString& name : names) b.anchor(name, index);
        b.flush();
        continue;
      }
    }
    const QRegularExpressionMatch heading = p.heading.match(line);
    const bool lineBlank = blank(line);
    if (b.content() &&
        (heading.hasMatch() || (b.size() > 6000 && previousBlank && !lineBlank && !line.startsWith(QLatin1Char(' ')) &&
                                !line.startsWith(QLatin1Char('\t')))))
      b.flush();
    if (heading.hasMatch()) {
      const QString slug = headingSlug(heading.captured(1));
      QString name = slug;
      for (int n = 1; b.has(name); ++n) name = slug + QStringLiteral("-%1").arg(n);
      b.anchor(name, int(b.chunks.size()));
    }
    b.add(line);
    if (const QRegularExpressionMatch open = p.fenceOpen.match(line); open.hasMatch()) fence = open.captured(1);
    previousBlank = lineBlank;
  }
  b.flush();
  const int last = std::max(0, int(b.chunks.size()) - 1);
  for (auto& [name, index] : b.anchors) index = std::min(index, last);
  d.chunks_ = b.chunks;
  d.anchors_ = b.anchors;
  return d;
}

QString MarkdownDocument::headingSlug(const QString& heading) {
  const DocumentPatterns& p = patterns();
  QString s = heading.trimmed();
  s.remove(p.closingHashes);
  s.replace(p.link, QStringLiteral("\\1"));
  s = s.toLower();
  s.remove(p.unwanted);
  s.replace(QLatin1Char(' '), QLatin1Char('-'));
  return s;
}

std::optional<int> MarkdownDocument::chunkOf(const QString& name) const {
  for (const QString& n : {name, name.toLower()}) {
    for (const auto& [anchor, index] : anchors_) {
      if (anchor == n) return index;
    }
  }
  return std::nullopt;
}

}  // namespace vexa
