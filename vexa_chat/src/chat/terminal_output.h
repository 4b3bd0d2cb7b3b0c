#pragma once

#include <QString>

namespace vexa {

// A terminal's text as a user attaches it to a chat message: cleaned of control sequences and
// invisible characters, bounded to its latest part. Never stored.
class TerminalOutput {
 public:
  static constexpr qsizetype maxOutput = 16000;

  // oldestCut: the terminal had already dropped the oldest part of the output.
  TerminalOutput(const QString& folder, bool oldestCut, const QString& tab, const QString& output);

  const QString& tab() const { return tab_; }
  const QString& folder() const { return folder_; }
  const QString& output() const { return output_; }
  // The oldest part of the output is missing.
  bool truncated() const { return truncated_; }

  qsizetype lines() const;
  // The chip's caption: "Terminal · <tab> · <n> lines".
  QString title() const;
  // The text the agent receives.
  QString prompt() const;

  bool operator==(const TerminalOutput&) const = default;

 private:
  QString tab_;
  QString folder_;
  QString output_;
  bool truncated_ = false;
};

// Removes terminal control sequences (colours, cursor moves, titles, hyperlinks, shell marks) and
// control characters other than line feed and tab.
QString stripTerminalEscapes(const QString& text);

}  // namespace vexa
