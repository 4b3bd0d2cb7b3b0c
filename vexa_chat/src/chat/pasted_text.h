#pragma once

#include <QString>

namespace vexa {

// Names, marks, headers, fences and previews of long text pasted into a chat composer.
class PastedText {
 public:
  // Line feeds after trailing white space is removed, plus one; an empty text has one line.
  static qsizetype lines(const QString& text);
  // Long enough that the composer makes it a paste attachment.
  static bool collapses(const QString& text);
  // "Pasted text #<number>".
  static QString name(qint64 number);
  // "[<name>]", as it stands in the typed text.
  static QString mark(const QString& name);
  // "[<name>] (<n> lines):".
  static QString header(const QString& name, const QString& text);
  // The text between fences of backticks one longer than the longest run inside, at least 3.
  static QString fenced(const QString& text, const QString& info = {});
  // The first non-blank line on one line, cut to the limit with "…"; "" when all are blank.
  static QString preview(const QString& text, qsizetype limit = 80);
};

}  // namespace vexa
