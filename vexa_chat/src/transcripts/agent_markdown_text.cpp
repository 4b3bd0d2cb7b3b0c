#include "vexa_chat/src/transcripts/agent_markdown_text.h"

#include <QByteArray>
#include <QStringDecoder>

namespace vexa::markdown_text {

namespace {

bool isWordCode(char32_t code) { return code == U'_' || QChar::isLetterOrNumber(code); }

int hexValue(QChar c) {
  if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
  if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
  return -1;
}

// Where the authority of an http(s) address starts, or -1.
qsizetype authorityStart(QStringView text) {
  for (QStringView scheme : {QStringView(u"https://"), QStringView(u"http://")}) {
    if (text.startsWith(scheme, Qt::CaseInsensitive)) return scheme.size();
  }
  return -1;
}

}  // namespace

bool isWordCharBefore(const QString& text, qsizetype p) {
  if (p <= 0) return false;
  const QChar c = text[p - 1];
  if (c.isLowSurrogate() && p >= 2 && text[p - 2].isHighSurrogate()) {
    return isWordCode(QChar::surrogateToUcs4(text[p - 2], c));
  }
  return isWordCode(c.unicode());
}

bool isWordCharAt(const QString& text, qsizetype p) {
  if (p >= text.size()) return false;
  const QChar c = text[p];
  if (c.isHighSurrogate() && p + 1 < text.size() && text[p + 1].isLowSurrogate()) {
    return isWordCode(QChar::surrogateToUcs4(c, text[p + 1]));
  }
  return isWordCode(c.unicode());
}

std::optional<QString> percentDecoded(const QString& text) {
  if (!text.contains(u'%')) return text;
  QByteArray bytes;
  const QByteArray utf8 = text.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '%') {
      bytes += utf8[i];
      continue;
    }
    if (i + 2 >= utf8.size()) return std::nullopt;
    const int high = hexValue(QChar(utf8[i + 1]));
    const int low = hexValue(QChar(utf8[i + 2]));
    if (high < 0 || low < 0) return std::nullopt;
    bytes += char(high * 16 + low);
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString decoded = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return decoded;
}

bool hasControl(const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20) return true;
  }
  return false;
}

bool webAddressShape(QStringView text) {
  const qsizetype start = authorityStart(text);
  if (start < 0) return false;
  qsizetype end = start;
  while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') ++end;
  QStringView authority = text.mid(start, end - start);
  const qsizetype at = authority.lastIndexOf(u'@');
  if (at >= 0) authority = authority.mid(at + 1);
  QStringView host = authority;
  QStringView port;
  if (authority.startsWith(u'[')) {
    const qsizetype close = authority.indexOf(u']');
    if (close < 0) return false;
    host = authority.left(close + 1);
    const QStringView rest = authority.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(u':')) return false;
      port = rest.mid(1);
    }
    if (host.size() <= 2) return false;
  } else {
    const qsizetype colon = authority.indexOf(u':');
    if (colon >= 0) {
      host = authority.left(colon);
      port = authority.mid(colon + 1);
    }
    for (QChar c : host) {
      if (QStringView(u"<>\"{}|\\^`[]").contains(c)) return false;
    }
  }
  for (QChar c : port) {
    if (c < u'0' || c > u'9') return false;
  }
  return !host.isEmpty();
}

QString normalizedWebAddress(const QString& address) {
  const qsizetype start = authorityStart(address);
  if (start < 0) return address;
  qsizetype end = start;
  while (end < address.size() && address[end] != u'/' && address[end] != u'?' &&
         address[end] != u'#') {
    ++end;
  }
  const qsizetype at = address.mid(start, end - start).lastIndexOf(u'@');
  const qsizetype hostStart = at >= 0 ? start + at + 1 : start;
  return address.left(start).toLower() + address.mid(start, hostStart - start) +
         address.mid(hostStart, end - hostStart).toLower() + address.mid(end);
}

}  // namespace vexa::markdown_text
