#pragma once

#include <QString>

namespace vexa {

// Removes invisible and direction-control characters from text before it is attached or sent,
// keeping the joiners and tag characters that emoji sequences are built from.
class InvisibleText {
 public:
  struct Stripped {
    int removed = 0;  // characters (code points) removed
    QString text;
    bool operator==(const Stripped&) const = default;
  };
  // When nothing is removed the text comes back unchanged.
  static Stripped strip(const QString& text);
};

}  // namespace vexa
