#include "vexa_chat/src/chat/chat_page.h"

#include <QRegularExpression>
#include <vector>

#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

constexpr qsizetype kTitleLimit = 120;

QString lastSegment(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

struct CodeSpan {
  qsizetype start;
  qsizetype end;
};

// Inline code spans of the whole reply: a backtick run not touching other backticks, up to the
// same run again, also across lines.
std::vector<CodeSpan> codeSpans(const QString& text) {
  std::vector<CodeSpan> spans;
  const qsizetype n = text.size();
  // The longest run from each position on: an opener with no run as long after it fails at
  // once, so every scan below ends at a closer and no stretch is scanned twice.
  std::vector<qsizetype> runFrom(n + 1, 0);
  std::vector<qsizetype> longestAfter(n + 1, 0);
  for (qsizetype q = n - 1; q >= 0; --q) {
    runFrom[q] = text[q] == u'`' ? runFrom[q + 1] + 1 : 0;
    longestAfter[q] = std::max(runFrom[q], longestAfter[q + 1]);
  }
  qsizetype p = 0;
  while (p < n) {
    if (text[p] != u'`') {
      ++p;
      continue;
    }
    const qsizetype length = runFrom.at(p);
    if (longestAfter[p + length] < length) {
      p += length;
      continue;
    }
    // The shortest stretch up to the same run not followed by a backtick: the last `length`
    // backticks of the first run at least as long.
    qsizetype q = p + length;
    while (q < n) {
      if (text[q] != u'`') {
        ++q;
        continue;
      }
      const qsizetype run = runFrom.at(q);
      if (run >= length) {
        spans.push_back({p, q + run});
        break;
      }
      q += run;
    }
    p = q + runFrom.at(q);
  }
  return spans;
}

bool insideCodeSpan(const std::vector<CodeSpan>& spans, qsizetype start, qsizetype end) {
  auto it = std::upper_bound(spans.begin(), spans.end(), start,
                             [](qsizetype value, const CodeSpan& span) { return value < span.start; });
  if (it == spans.begin()) return false;
  --it;
  return it->start <= start && it->end >= end;
}

bool isBlankOrTab(QChar c) { return c == u' ' || c == u'\t'; }

struct FenceOpen {
  QChar marker;
  qsizetype length;
  bool html;
};

std::optional<FenceOpen> fenceOpen(QStringView line) {
  qsizetype i = 0;
  while (i < 3 && i < line.size() && line[i] == u' ') ++i;
  if (i >= line.size() || (line[i] != u'`' && line[i] != u'~')) return std::nullopt;
  const QChar marker = line[i];
  qsizetype end = i;
  while (end < line.size() && line[end] == marker) ++end;
  if (end - i < 3) return std::nullopt;
  QStringView rest = line.mid(end);
  while (!rest.isEmpty() && isBlankOrTab(rest.front())) rest = rest.mid(1);
  const bool html = rest.startsWith(u"html", Qt::CaseInsensitive) &&
                    (rest.size() == 4 || isBlankOrTab(rest[4]));
  return FenceOpen{marker, end - i, html};
}

bool closesFence(QStringView line, const FenceOpen& fence) {
  qsizetype i = 0;
  while (i < 3 && i < line.size() && line[i] == u' ') ++i;
  qsizetype end = i;
  while (end < line.size() && line[end] == fence.marker) ++end;
  if (end - i < fence.length) return false;
  for (QChar c : line.mid(end)) {
    if (!isBlankOrTab(c)) return false;
  }
  return true;
}

void addMarkers(const QString& text, qsizetype from, qsizetype to,
                const std::vector<CodeSpan>& spans, QList<ChatPage>& pages) {
  static const QString open = QString(QChar(0xE200)) + QStringLiteral("visualize") + QChar(0xE202);
  const QChar close(0xE201);
  const QStringView line = QStringView(text).mid(from, to - from);
  auto find = [&](QStringView what, qsizetype at) {
    const qsizetype found = line.indexOf(what, at - from);
    return found < 0 ? qsizetype(-1) : found + from;
  };
  qsizetype at = find(open, from);
  while (at >= 0) {
    const qsizetype jsonStart = at + open.size();
    const qsizetype closeAt = find(QStringView(&close, 1), jsonStart);
    if (closeAt < 0) break;
    const qsizetype end = closeAt + 1;
    const QString json = text.mid(jsonStart, closeAt - jsonStart);
    if (!insideCodeSpan(spans, at, end)) {
      try {
        const Json value = parseJson(json);
        const std::optional<QString> path = value.is_object() ? jsonString(value, "path") : std::nullopt;
        if (path && ChatPage::isHtmlPath(*path) && !path->contains(QChar(0))) {
          ChatPage page;
          page.path = *path;
          page.title = jsonString(value, "title").value_or(lastSegment(*path)).left(kTitleLimit);
          page.start = at;
          page.end = end;
          pages << page;
        }
      } catch (const std::exception&) {
        // Broken JSON offers no page.
      }
    }
    at = find(open, end);
  }
}

}  // namespace

qsizetype ChatPage::bytes() const { return html.toUtf8().size(); }

bool ChatPage::isHtmlPath(const QString& path) {
  return path.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive) ||
         path.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive);
}

ChatPage ChatPage::file(const QString& path) {
  ChatPage page;
  page.path = path;
  page.title = lastSegment(path);
  return page;
}

QString ChatPage::titleOf(const QString& html) {
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const char* tag : {"title", "h1"}) {
    const QRegularExpression element(
        QStringLiteral("<%1(?:\\s[^>]*)?>(.*?)</%1\\s*>").arg(QLatin1String(tag)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = element.match(html);
    if (!match.hasMatch()) continue;
    QString title = match.captured(1);
    title.remove(tags);
    title.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    title = title.replace(blanks, QStringLiteral(" ")).trimmed();
    if (title.isEmpty()) continue;
    if (title.size() > kTitleLimit) return title.left(kTitleLimit - 1) + QStringLiteral("…");
    return title;
  }
  return QStringLiteral("Page");
}

QList<ChatPage> ChatPage::all(const QString& reply) {
  const std::vector<CodeSpan> spans = codeSpans(reply);
  QList<ChatPage> pages;
  std::optional<FenceOpen> fence;
  qsizetype pageStart = 0;
  qsizetype bodyStart = 0;
  qsizetype offset = 0;
  while (offset <= reply.size()) {
    qsizetype lineEnd = reply.indexOf(u'\n', offset);
    if (lineEnd < 0) lineEnd = reply.size();
    QStringView line = QStringView(reply).mid(offset, lineEnd - offset);
    if (line.endsWith(u'\r')) line.chop(1);
    if (!fence) {
      if ((fence = fenceOpen(line))) {
        pageStart = offset;
        bodyStart = lineEnd + 1;
      } else {
        addMarkers(reply, offset, offset + line.size(), spans, pages);
      }
    } else if (closesFence(line, *fence)) {
      if (fence->html) {
        const QString body = reply.mid(bodyStart, std::max<qsizetype>(0, offset - bodyStart));
        const QString head = body.trimmed().left(14).toLower();
        if (head.startsWith(QStringLiteral("<!doctype html")) || head.startsWith(QStringLiteral("<html"))) {
          ChatPage page;
          page.html = body;
          page.title = titleOf(body);
          page.start = pageStart;
          page.end = offset + line.size();
          pages << page;
        }
      }
      fence.reset();
    }
    offset = lineEnd + 1;
  }
  return pages;
}

QString ChatPage::without(const QString& reply, const QList<ChatPage>& pages) {
  if (pages.isEmpty()) return reply;
  QString out;
  qsizetype from = 0;
  for (const ChatPage& page : pages) {
    out += reply.mid(from, page.start - from);
    from = page.end;
  }
  out += reply.mid(from);
  static const QRegularExpression breaks(QStringLiteral("\n{3,}"));
  out.replace(breaks, QStringLiteral("\n\n"));
  return out.trimmed();
}

}  // namespace vexa
