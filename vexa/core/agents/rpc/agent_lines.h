#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace vexa {

// Splits an agent's standard output into lines ending at "\n", "\r\n" or a lone "\r" and decodes
// each with replacement, so one malformed byte reads as U+FFFD and the conversation goes on. A
// line longer than the limit (in UTF-16 code units) is reported once instead of delivered, and is
// never held beyond four bytes a character.
class AgentLines {
 public:
  static constexpr qsizetype kMaxLine = 16777216;

  struct Handlers {
    std::function<void(const QString&)> line;
    std::function<void()> overlong;
  };

  explicit AgentLines(Handlers handlers, qsizetype maxLine = kMaxLine);

  // Handlers may end the reader's owner: feed stops when `alive` answers false.
  void feed(const QByteArray& chunk, const std::function<bool()>& alive = {});
  // Delivers a last line that lacked its end.
  void finish();

 private:
  void deliver(const QByteArray& bytes);

  Handlers handlers_;
  qsizetype maxLine_;
  QByteArray buffer_;
  bool overlong_ = false;
  bool skipLineFeed_ = false;
};

}  // namespace vexa
