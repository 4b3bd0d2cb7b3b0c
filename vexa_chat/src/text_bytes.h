#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vexa {

enum class TextEncoding { utf8, utf16le, utf16be };

// Whether a file's bytes are text, in which encoding, and their text. Bytes that are not text
// answer absent, never a failure.
class TextBytes {
 public:
  static std::optional<TextEncoding> sniff(const QByteArray& bytes);
  static std::optional<QString> decode(const QByteArray& bytes, TextEncoding encoding);
  static std::optional<QString> text(const QByteArray& bytes);
};

}  // namespace vexa
