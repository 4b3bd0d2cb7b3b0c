#pragma once

#include <QString>

#include "vexa_chat/src/base/json.h"

namespace vexa {

// What ties the helper program to one agent run: the run, its attempt and folder, the progress
// channel, and the secret the helper shows with every message. Written once, 0600 in a 0700 folder.
struct AgentRunBinding {
  QString runId;
  QString attemptId;
  QString worktree;
  QString token;
  QString channel;

  bool operator==(const AgentRunBinding&) const = default;

  // A new binding with a fresh token.
  static AgentRunBinding create(QString attemptId, QString channel, QString runId, QString worktree);
  Json toJson() const;
  // Atomically; raises FileSystemError.
  void write(const QString& file) const;
  // Raises FileSystemError, or FormatError for text that is no binding.
  static AgentRunBinding read(const QString& file);
  // Raises FormatError "Invalid run binding".
  static AgentRunBinding parse(const Json& value);
  // The token check, in constant time; false for anything but text.
  bool matches(const Json& value) const;
};

}  // namespace vexa
