#include "vexa_chat/src/text_bytes.h"

#include <QStringDecoder>
#include <algorithm>
#include <initializer_list>

namespace vexa {

namespace {

bool beginsWith(const QByteArray& bytes, std::initializer_list<unsigned char> signature) {
  if (bytes.size() < qsizetype(signature.size())) return false;
  qsizetype i = 0;
  for (unsigned char b : signature)
    if (static_cast<unsigned char>(bytes[i++]) != b) return false;
  return true;
}

}  // namespace

std::optional<TextEncoding> TextBytes::sniff(const QByteArray& bytes) {
  if (beginsWith(bytes, {239, 187, 191})) return TextEncoding::utf8;
  if (beginsWith(bytes, {255, 254, 0, 0})) return std::nullopt;
  if (beginsWith(bytes, {255, 254})) return TextEncoding::utf16le;
  if (beginsWith(bytes, {254, 255})) return TextEncoding::utf16be;
  if (beginsWith(bytes, {37, 80, 68, 70, 45}) || beginsWith(bytes, {80, 75, 3, 4}) ||
      beginsWith(bytes, {31, 139}) || beginsWith(bytes, {82, 97, 114, 33}) ||
      beginsWith(bytes, {55, 122, 188, 175, 39, 28}))
    return std::nullopt;

  const qsizetype length = std::min<qsizetype>(bytes.size(), 8192);
  qsizetype zeros = 0;
  qsizetype controls = 0;
  for (qsizetype i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) ++zeros;
    else if (b < 32 && !(b >= 9 && b <= 13) && b != 27) ++controls;
  }
  if (zeros > 0) {
    const qsizetype pairs = length / 2;
    if (pairs < 2) return std::nullopt;
    qsizetype odd = 0;
    qsizetype even = 0;
    for (qsizetype i = 0; i < pairs * 2; ++i) {
      if (bytes[i] != 0) continue;
      if (i % 2) ++odd;
      else ++even;
    }
    if (odd * 10 >= pairs * 3 && even * 50 <= pairs) return TextEncoding::utf16le;
    if (even * 10 >= pairs * 3 && odd * 50 <= pairs) return TextEncoding::utf16be;
    return std::nullopt;
  }
  if (controls * 50 <= length) return TextEncoding::utf8;
  return std::nullopt;
}

std::optional<QString> TextBytes::decode(const QByteArray& bytes, TextEncoding encoding) {
  if (encoding == TextEncoding::utf8) {
    if (bytes.contains('\0')) return std::nullopt;
    const qsizetype skip = beginsWith(bytes, {239, 187, 191}) ? 3 : 0;
    // Malformed sequences become U+FFFD rather than failing; a second mark is text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder.decode(QByteArrayView(bytes).sliced(skip)));
  }
  const bool little = encoding == TextEncoding::utf16le;
  const bool marked = little ? beginsWith(bytes, {255, 254}) : beginsWith(bytes, {254, 255});
  const qsizetype start = marked ? 2 : 0;
  const qsizetype units = (bytes.size() - start) / 2;
  QString text(units, Qt::Uninitialized);
  for (qsizetype i = 0; i < units; ++i) {
    const auto first = static_cast<unsigned char>(bytes[start + 2 * i]);
    const auto second = static_cast<unsigned char>(bytes[start + 2 * i + 1]);
    const char16_t unit = little ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    if (unit == 0) return std::nullopt;
    text[i] = QChar(unit);
  }
  return text;
}

std::optional<QString> TextBytes::text(const QByteArray& bytes) {
  const auto encoding = sniff(bytes);
  if (!encoding) return std::nullopt;
  return decode(bytes, *encoding);
}

}  // namespace vexa
