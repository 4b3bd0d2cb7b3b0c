#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "vexa_highlight/src/code_highlight.h"

namespace vexa::testing {

// The marks of a text as "token text" words, e.g. "keyword if", so a table row reads like the code.
inline std::vector<std::string> spans(const QString& text, const QString& language) {
  std::vector<std::string> out;
  for (const CodeMark& m : CodeHighlight::marks(text, language)) {
    const QString name = toString(m.token).mid(10);
    out.push_back((name + QLatin1Char(' ') + text.mid(m.start, m.end - m.start)).toStdString());
  }
  return out;
}

// One row of a scanner's table: the language, the text and every mark it must give, in order.
struct SpanCase {
  const char* language;
  const char* text;
  std::vector<std::string> expected;
};

inline void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.language << ": " << c.text; }

inline void expectSpans(const std::vector<SpanCase>& cases) {
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.text);
    EXPECT_EQ(spans(QString::fromUtf8(c.text), QString::fromLatin1(c.language)), c.expected);
  }
}

}  // namespace vexa::testing
