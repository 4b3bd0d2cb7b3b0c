// Background shells and subagents of a Claude Code chat: the tasks, their traces and outputs.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa_chat/src/transcripts/transcript_item.h"

namespace vexa {

namespace {

constexpr qsizetype kMaxFinished = 50;
constexpr qint64 kOutputTail = 262144;

const Json& at(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::optional<QString> textAt(const Json& object, const char* key) {
  const Json& value = at(object, key);
  if (!value.is_string()) return std::nullopt;
  return fromStd(value.get<std::string>());
}

QString textForm(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  return value.is_null() ? QString() : dumpJsonText(value);
}

template <typename List>
qsizetype indexOfKey(const List& list, const QString& key) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].first == key) return i;
  }
  return -1;
}

void recordUsage(TaskTrace& trace, const Json& usage) {
  if (at(usage, "total_tokens").is_number_integer()) trace.totalTokens = at(usage, "total_tokens").get<long long>();
  if (at(usage, "tool_uses").is_number_integer()) trace.toolUses = at(usage, "tool_uses").get<long long>();
}

}  // namespace

std::function<QStringList()> claudeTaskRoots = [] {
  QStringList roots{QDir::tempPath()};
  if (!roots.contains(QStringLiteral("/tmp"))) roots.append(QStringLiteral("/tmp"));
  return roots;
};

bool ClaudeChat::taskFrame(const Json& message) {
  const QString subtype = textAt(message, "subtype").value_or(QString());
  const auto taskId = textAt(message, "task_id");
  if (subtype == QLatin1String("background_tasks_changed")) {
    QSet<QString> still;
    if (const Json& tasks = at(message, "tasks"); tasks.is_array()) {
      for (const Json& task : tasks) {
        if (auto id = textAt(task, "task_id")) still.insert(*id);
      }
    }
    for (const auto& task : QList(runningTasks_)) {
      if (!still.contains(task.first)) taskEnded(task.first, ChatTaskEnd::unknown, std::nullopt);
    }
    return true;
  }
  if (!taskId) return false;
  if (subtype == QLatin1String("task_started")) {
    const bool agent = textAt(message, "task_type") == QLatin1String("local_agent");
    TaskTrace& trace = traces_.link(*taskId, textAt(message, "tool_use_id"));
    if (auto type = textAt(message, "subagent_type")) trace.subagentType = type;
    if (auto prompt = textAt(message, "prompt")) trace.prompt = TranscriptItem::cut(*prompt, 20000);
    if (!agent && !trace.command) trace.command = commandOf(trace.toolUseId);
    const Json& description = at(message, "description");
    ChatTask task{.id = *taskId,
                  .kind = agent ? ChatTaskKind::agent : ChatTaskKind::shell,
                  .description = description.is_null()
                                     ? (agent ? QStringLiteral("Subagent") : QStringLiteral("Shell"))
                                     : textForm(description),
                  .started = clock_.now(),
                  .detail = textAt(message, "subagent_type"),
                  .live = true};
    if (const qsizetype i = indexOfKey(runningTasks_, *taskId); i >= 0) {
      runningTasks_[i].second = task;
    } else {
      runningTasks_.append({*taskId, task});
    }
    return true;
  }
  if (subtype == QLatin1String("task_progress")) {
    const qsizetype i = indexOfKey(runningTasks_, *taskId);
    if (i < 0) return true;
    TaskTrace& trace = traces_.of(*taskId);
    const Json& usage = at(message, "usage");
    recordUsage(trace, usage);
    QStringList parts;
    if (auto last = textAt(message, "last_tool_name")) {
      trace.lastToolName = last;
      parts.append(*last);
    }
    if (at(usage, "tool_uses").is_number_integer()) {
      parts.append(QStringLiteral("%1 tools").arg(at(usage, "tool_uses").get<long long>()));
    }
    runningTasks_[i].second = runningTasks_[i].second.copy(parts.join(QStringLiteral(" · ")));
    return true;
  }
  if (subtype == QLatin1String("task_updated")) {
    const Json& patch = at(message, "patch");
    if (auto status = textAt(patch, "status"); status && *status != QLatin1String("running")) {
      taskEnded(*taskId, chatTaskEndOf(status), std::nullopt);
    }
    return true;
  }
  if (subtype == QLatin1String("task_notification")) {
    TaskTrace& trace = traces_.of(*taskId);
    recordUsage(trace, at(message, "usage"));
    if (auto file = textAt(message, "output_file"); file && !file->isEmpty() && !trace.outputFile) {
      trace.outputFile = file;
    }
    std::optional<QString> summary;
    if (auto text = textAt(message, "summary"); text && !text->trimmed().isEmpty()) {
      summary = TranscriptItem::cutLine(*text);
    }
    taskEnded(*taskId, chatTaskEndOf(textAt(message, "status")), summary);
    return true;
  }
  return false;
}

void ClaudeChat::taskEnded(const QString& taskId, ChatTaskEnd end, std::optional<QString> summary) {
  std::optional<ChatTask> task;
  if (const qsizetype i = indexOfKey(runningTasks_, taskId); i >= 0) {
    task = runningTasks_.takeAt(i).second;
  } else if (const qsizetype k = indexOfKey(finishedTasks_, taskId); k >= 0) {
    task = finishedTasks_.takeAt(k).second;
  }
  if (!task) return;
  finishedTasks_.append({taskId, task->finish(end, task->at, summary, clock_)});
  while (finishedTasks_.size() > kMaxFinished) traces_.drop(finishedTasks_.takeFirst().first);
}

bool ClaudeChat::subagent(const Json& message) {
  const auto parent = textAt(message, "parent_tool_use_id");
  const Json& inner = at(message, "message");
  const Json& content = at(inner, "content");
  if (!parent || !inner.is_object() || !content.is_array()) return false;
  TaskTrace& trace = traces_.forCall(*parent);
  const QString base = textAt(message, "uuid").value_or(local());
  const bool assistantLine = textAt(message, "type") == QLatin1String("assistant");
  qsizetype position = 0;
  for (const Json& element : content) {
    const qsizetype i = position++;
    if (!element.is_object()) continue;
    const QString type = textAt(element, "type").value_or(QString());
    const QString id = QStringLiteral("sub:%1:%2").arg(base).arg(i);
    if (assistantLine && type == QLatin1String("text")) {
      const QString text = textAt(element, "text").value_or(QString());
      if (text.trimmed().isEmpty()) continue;
      QString kept = text;
      while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
      if (kept.size() > 20000) kept = kept.left(20000) + QStringLiteral("\n… %1 more characters").arg(kept.size() - 20000);
      trace.put(ChatText{.id = id, .role = ChatRole::assistant, .text = kept, .time = clock_.now()});
    } else if (assistantLine && type == QLatin1String("thinking")) {
      trace.put(ChatReasoning{id, textAt(element, "thinking").value_or(QString())});
    } else if (assistantLine && type == QLatin1String("tool_use")) {
      const QString toolId = textForm(at(element, "id"));
      const QString name = textForm(at(element, "name"));
      if (name == QLatin1String("TodoWrite") || name == QLatin1String("mcp__ccd_turn__update_plan") ||
          name == QLatin1String("update_plan")) {
        trace.put(ChatPlan{.id = toolId, .steps = ChatPlan::stepsOf(at(element, "input"))});
      } else {
        trace.put(toolEntry(toolId, name, at(element, "input")));
      }
    } else if (!assistantLine && type == QLatin1String("tool_result")) {
      const QString toolId = textForm(at(element, "tool_use_id"));
      const ChatTool* step = nullptr;
      for (qsizetype k = trace.steps.size() - 1; k >= 0; --k) {
        if (trace.steps[k].id() == toolId) {
          step = trace.steps[k].as<ChatTool>();
          break;
        }
      }
      if (!step) continue;
      QString output = textOf(at(element, "content"));
      if (output.isEmpty() && !imagesOf(at(element, "content")).isEmpty()) {
        output = QStringLiteral("(image not held)");
      }
      const bool failed = at(element, "is_error").is_boolean() && at(element, "is_error").get<bool>();
      trace.put(step->copy(std::nullopt, cutOutput(output),
                           failed ? ChatToolStatus::failed : ChatToolStatus::completed));
    }
  }
  return true;
}

QList<ChatTask> ClaudeChat::tasks() const {
  QList<ChatTask> list;
  for (const auto& task : runningTasks_) list.append(task.second);
  return list;
}

QList<ChatTask> ClaudeChat::finishedTasks() const {
  QList<ChatTask> list;
  for (const auto& task : finishedTasks_) list.append(task.second);
  return list;
}

std::optional<ChatTaskDetail> ClaudeChat::taskDetail(const QString& taskId) const {
  std::optional<ChatTask> task;
  if (const qsizetype i = indexOfKey(runningTasks_, taskId); i >= 0) task = runningTasks_[i].second;
  if (const qsizetype k = indexOfKey(finishedTasks_, taskId); !task && k >= 0) task = finishedTasks_[k].second;
  if (!task) return std::nullopt;
  auto& traces = const_cast<TaskTraces&>(traces_);
  TaskTrace* trace = traces.find(taskId);
  if (!trace) return ChatTaskDetail{.task = *task};
  TaskTrace copy = *trace;
  if (!copy.command) copy.command = commandOf(copy.toolUseId);
  return copy.detail(*task);
}

QCoro::Task<ChatTaskOutput> ClaudeChat::taskOutput(QString id) {
  TaskTrace* trace = traces_.find(id);
  if (!trace || !trace->outputFile) {
    co_return ChatTaskOutput{.note = QStringLiteral("Claude Code has not said where this shell writes its output.")};
  }
  const QString file = *trace->outputFile;
  ChatTaskOutput output = co_await readClaudeTaskOutput(file, sessionId_, id);
  co_return output;
}

QCoro::Task<> ClaudeChat::stopTask(QString id) {
  if (indexOfKey(runningTasks_, id) < 0) co_return;
  Json body = Json::object();
  body["subtype"] = "stop_task";
  body["task_id"] = toStd(id);
  co_await request(std::move(body));
}

QCoro::Task<ChatTaskOutput> readClaudeTaskOutput(QString path, QString sessionId, QString taskId) {
  const ChatTaskOutput refusal{
      .note = QStringLiteral("vexa reads a shell’s output only from Claude Code’s own temporary folder, never through a link.")};
  static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\z"));
  static const QRegularExpression claudePattern(QStringLiteral("^claude-\\d+\\z"));
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  const QStringList segments = path.split(separators);
  const qsizetype n = segments.size();
  const bool layout =
      idPattern.match(taskId).hasMatch() && path.startsWith(QLatin1Char('/')) && n >= 6 &&
      !segments.contains(QStringLiteral(".")) && !segments.contains(QStringLiteral("..")) &&
      segments[n - 1] == taskId + QStringLiteral(".output") && segments[n - 2] == QLatin1String("tasks") &&
      segments[n - 3] == sessionId && claudePattern.match(segments[n - 5]).hasMatch() &&
      claudeTaskRoots().contains(segments.mid(0, n - 5).join(QLatin1Char('/')));
  if (!layout) co_return refusal;
  auto plainAndItself = [&path]() -> std::optional<bool> {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
      if (errno == ENOENT) return std::nullopt;
      return false;
    }
    return S_ISREG(info.st_mode) && QFileInfo(path).canonicalFilePath() == path;
  };
  const auto before = plainAndItself();
  if (!before) co_return ChatTaskOutput{.note = QStringLiteral("Its output file is gone.")};
  if (!*before) co_return refusal;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) co_return ChatTaskOutput{.note = QStringLiteral("vexa could not read its output.")};
  const qint64 length = file.size();
  const qint64 from = std::max<qint64>(0, length - kOutputTail);
  file.seek(from);
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  if (from > 0) {
    const qsizetype lineFeed = text.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0) text = text.mid(lineFeed + 1);
  }
  const auto after = plainAndItself();
  if (!after || !*after) co_return refusal;
  ChatTaskOutput output{.text = text, .cut = from > 0};
  if (length == 0) output.note = QStringLiteral("It has written nothing yet.");
  co_return output;
}

}  // namespace vexa
