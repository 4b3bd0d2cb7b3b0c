#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "vexa_highlight/src/code_highlight.h"

namespace vexa {

struct StatusColors;
struct SyntaxColors;

// The marks of a diff text: syntax marks and changed-word ranges, one entry per line.
struct DiffMarks {
  TextMarks syntax;
  TextMarks words;
  bool operator==(const DiffMarks&) const = default;
};

// One styled piece of a diff line.
struct DiffRun {
  QString text;
  std::optional<QColor> color;
  std::optional<QColor> background;
  bool italic = false;
  bool operator==(const DiffRun&) const = default;
};

// How every diff view draws a unified diff: marks, styled line runs, tints and widths.
struct DiffCode {
  static constexpr int kMaxMarkedLength = 262'144;
  static constexpr int kWordBudget = 500'000;
  static constexpr int kCacheSize = 32;

  // The marks of a text (cached for the 32 most recently used texts).
  static DiffMarks of(const QString& text, const QString& path);
  // Whether the text looks like a diff.
  static bool looksLikeDiff(const QString& text);

  struct LineColors {
    std::optional<QColor> sign;
    std::optional<QColor> trailing;
    std::optional<QColor> word;
  };
  static std::vector<DiffRun> line(const QString& line, const LineMarks& marks, const SyntaxColors& syntax,
                                   const LineColors& colors = {}, int tabWidth = 4, const LineMarks& words = {});
  // The colours of a line by its kind: sign, changed words and trailing white space.
  static LineColors lineColors(const QString& line, const StatusColors& status);
  static std::optional<QColor> lineTint(const QString& line, const StatusColors& status, bool skipHeaders);
  static std::optional<QColor> colorOf(CodeToken kind, const SyntaxColors& syntax);
  static int columns(const QString& text, int tabWidth);

  static int cachedTexts();
};

}  // namespace vexa
