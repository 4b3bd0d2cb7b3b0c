#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "vexa_chat/src/chat/agent_chat.h"
#include "vexa_chat/src/chat/chat_entry.h"

namespace vexa {

// The trace of one background task or subagent: its own steps and what is known about it.
struct TaskTrace {
  static constexpr qsizetype kMaxSteps = 200;

  std::optional<QString> toolUseId{};
  std::optional<QString> subagentType{};
  std::optional<QString> prompt{};
  std::optional<QString> command{};
  std::optional<QString> outputFile{};
  std::optional<QString> lastToolName{};
  std::optional<long long> totalTokens{};
  std::optional<long long> toolUses{};
  std::optional<ChatSpend> spend{};
  int earlier = 0;
  QList<ChatEntry> steps{};

  // Replaces the last step with the entry's id, else appends; beyond 200 the oldest go.
  void put(const ChatEntry& entry);
  ChatTaskDetail detail(const ChatTask& task) const;
};

// The traces of a chat's tasks, least recently used first, with the calls that launched them.
class TaskTraces {
 public:
  static constexpr qsizetype kMaxTraces = 120;
  static constexpr qsizetype kMaxUnlinked = 16;

  // The trace or null; the order is not touched.
  TaskTrace* find(const QString& taskId);
  // Made empty on first use; now the most recently used.
  TaskTrace& of(const QString& taskId);
  // The trace that collects the subagent output of a call.
  TaskTrace& forCall(const QString& toolUseId);
  // Binds the call to the task; output that waited for the task moves into its trace.
  TaskTrace& link(const QString& taskId, const std::optional<QString>& toolUseId);
  void drop(const QString& taskId);

 private:
  QList<std::pair<QString, TaskTrace>> traces_{};
  QList<std::pair<QString, QString>> links_{};  // tool-use id -> task id
  QList<std::pair<QString, TaskTrace>> unlinked_{};
};

}  // namespace vexa
