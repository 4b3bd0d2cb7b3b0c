#include "vexa/core/agents/chat/task_traces.h"

namespace vexa {

namespace {

template <typename List>
qsizetype indexOfKey(const List& list, const QString& key) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].first == key) return i;
  }
  return -1;
}

}  // namespace

void TaskTrace::put(const ChatEntry& entry) {
  for (qsizetype i = steps.size() - 1; i >= 0; --i) {
    if (steps[i].id() == entry.id()) {
      steps[i] = entry;
      return;
    }
  }
  steps.append(entry);
  while (steps.size() > kMaxSteps) {
    steps.removeFirst();
    ++earlier;
  }
}

ChatTaskDetail TaskTrace::detail(const ChatTask& task) const {
  return ChatTaskDetail{.task = task,
                        .agentType = subagentType,
                        .prompt = prompt,
                        .command = command,
                        .steps = steps,
                        .earlier = earlier,
                        .tokens = totalTokens,
                        .toolUses = toolUses,
                        .lastTool = lastToolName,
                        .spend = spend};
}

TaskTrace* TaskTraces::find(const QString& taskId) {
  const qsizetype index = indexOfKey(traces_, taskId);
  return index < 0 ? nullptr : &traces_[index].second;
}

TaskTrace& TaskTraces::of(const QString& taskId) {
  const qsizetype index = indexOfKey(traces_, taskId);
  TaskTrace trace;
  if (index >= 0) trace = traces_.takeAt(index).second;
  traces_.append({taskId, std::move(trace)});
  while (traces_.size() > kMaxTraces) {
    const QString gone = traces_.takeFirst().first;
    links_.removeIf([&gone](const auto& link) { return link.second == gone; });
  }
  return traces_.last().second;
}

TaskTrace& TaskTraces::forCall(const QString& toolUseId) {
  const qsizetype linked = indexOfKey(links_, toolUseId);
  if (linked >= 0) return of(links_[linked].second);
  const qsizetype index = indexOfKey(unlinked_, toolUseId);
  TaskTrace trace;
  if (index >= 0) trace = unlinked_.takeAt(index).second;
  unlinked_.append({toolUseId, std::move(trace)});
  if (unlinked_.size() > kMaxUnlinked) unlinked_.removeFirst();
  return unlinked_.last().second;
}

TaskTrace& TaskTraces::link(const QString& taskId, const std::optional<QString>& toolUseId) {
  TaskTrace& trace = of(taskId);
  if (!toolUseId) return trace;
  trace.toolUseId = toolUseId;
  links_.removeIf([&toolUseId](const auto& link) { return link.first == *toolUseId; });
  links_.append({*toolUseId, taskId});
  const qsizetype waiting = indexOfKey(unlinked_, *toolUseId);
  if (waiting >= 0) {
    const TaskTrace early = unlinked_.takeAt(waiting).second;
    for (const ChatEntry& step : early.steps) trace.put(step);
  }
  return trace;
}

void TaskTraces::drop(const QString& taskId) {
  const qsizetype index = indexOfKey(traces_, taskId);
  if (index >= 0) traces_.removeAt(index);
  links_.removeIf([&taskId](const auto& link) { return link.second == taskId; });
}

}  // namespace vexa
