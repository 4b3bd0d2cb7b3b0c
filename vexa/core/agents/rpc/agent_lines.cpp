#include "vexa/core/agents/rpc/agent_lines.h"

#include <utility>

namespace vexa {

AgentLines::AgentLines(Handlers handlers, qsizetype maxLine)
    : handlers_(std::move(handlers)), maxLine_(maxLine) {}

void AgentLines::feed(const QByteArray& chunk, const std::function<bool()>& alive) {
  qsizetype start = 0;
  for (qsizetype i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (c == '\n') {
        start = i + 1;
        continue;
      }
    }
    if (c != '\n' && c != '\r') continue;
    if (!overlong_) {
      buffer_.append(chunk.constData() + start, i - start);
      deliver(std::exchange(buffer_, {}));
      if (alive && !alive()) return;
    }
    overlong_ = false;
    buffer_.clear();
    skipLineFeed_ = c == '\r';
    start = i + 1;
  }
  if (!overlong_) buffer_.append(chunk.constData() + start, chunk.size() - start);
  // No UTF-8 form of a character takes more than four bytes: past that the line is over the limit
  // whatever it holds, so it is dropped as it comes.
  if (!overlong_ && buffer_.size() > 4 * maxLine_) {
    overlong_ = true;
    buffer_.clear();
    if (handlers_.overlong) handlers_.overlong();
  }
}

void AgentLines::finish() {
  if (!buffer_.isEmpty() && !overlong_) deliver(std::exchange(buffer_, {}));
  buffer_.clear();
  overlong_ = false;
}

void AgentLines::deliver(const QByteArray& bytes) {
  // A line of at most maxLine_ bytes cannot hold more characters; only longer ones are counted.
  QString line = QString::fromUtf8(bytes);
  if (line.size() > maxLine_) {
    if (handlers_.overlong) handlers_.overlong();
    return;
  }
  if (handlers_.line) handlers_.line(line);
}

}  // namespace vexa
