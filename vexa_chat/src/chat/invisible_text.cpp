#include "vexa_chat/src/chat/invisible_text.h"

#include <QList>

namespace vexa {

namespace {

bool isTag(char32_t c) { return c >= 0xE0000 && c <= 0xE007F; }

bool isEmojiLike(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F;
}

bool isInvisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || isTag(c);
}

}  // namespace

InvisibleText::Stripped InvisibleText::strip(const QString& text) {
  // Code points with the offset and length of each, so kept ones are copied as they stand
  // (an unpaired surrogate stays one code unit).
  struct Point {
    char32_t code;
    qsizetype at;
    qsizetype size;
  };
  QList<Point> points;
  points.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      points.append({QChar::surrogateToUcs4(c, text[i + 1]), i, 2});
      i += 2;
    } else {
      points.append({c.unicode(), i, 1});
      ++i;
    }
  }

  Stripped result;
  QString kept;
  bool inTag = false;
  for (qsizetype i = 0; i < points.size(); ++i) {
    const char32_t c = points[i].code;
    bool keep = true;
    if (c == 0x1F3F4) {
      inTag = true;
    } else if (isTag(c) && inTag) {
      if (c == 0xE007F) inTag = false;
    } else {
      if (!isTag(c)) inTag = false;
      if (c == 0x200D && i > 0 && i + 1 < points.size() && isEmojiLike(points[i - 1].code) &&
          isEmojiLike(points[i + 1].code)) {
        keep = true;
      } else if (isInvisible(c)) {
        keep = false;
      }
    }
    if (keep) kept.append(text.constData() + points[i].at, points[i].size);
    else ++result.removed;
  }
  result.text = result.removed == 0 ? text : kept;
  return result;
}

}  // namespace vexa
