// Claude Code's streamed and complete messages as transcript entries, its tool calls and their
// results, and the text helpers the chat shares.
#include <QRegularExpression>

#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa_chat/src/transcripts/transcript_item.h"

namespace vexa {

namespace {

constexpr qsizetype kMaxAssistantText = 20000;
constexpr qsizetype kMaxOutput = 65536;
constexpr qsizetype kKeptImageTools = 24;

QString textForm(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  if (value.is_null()) return QStringLiteral("null");
  return dumpJsonText(value);
}

QString textAtOr(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

const Json& at(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

bool isPlanTool(const QString& name) {
  return name == QLatin1String("TodoWrite") || name == QLatin1String("mcp__ccd_turn__update_plan") ||
         name == QLatin1String("update_plan");
}

bool isTaskListTool(const QString& name) {
  return name == QLatin1String("TaskCreate") || name == QLatin1String("TaskUpdate") ||
         name == QLatin1String("TaskList") || name == QLatin1String("TaskGet");
}

QString cutText(const QString& text) {
  QString kept = text;
  while (!kept.isEmpty() && kept.back().isSpace()) kept.chop(1);
  if (kept.size() <= kMaxAssistantText) return kept;
  return kept.left(kMaxAssistantText) +
         QStringLiteral("\n… %1 more characters").arg(kept.size() - kMaxAssistantText);
}

std::optional<QByteArray> imageOf(const Json& source) {
  constexpr qsizetype maxBytes = 5242880;
  QString data;
  if (source.is_object() && textAtOr(source, "type") == QLatin1String("base64")) {
    data = textAtOr(source, "data");
  } else if (source.is_string() && textForm(source).startsWith(QLatin1String("data:image/"))) {
    const QString uri = textForm(source);
    data = uri.mid(uri.indexOf(QLatin1Char(',')) + 1);
  } else {
    return std::nullopt;
  }
  if (data.size() / 4 * 3 > maxBytes) return std::nullopt;
  auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace

// ---- shared text helpers ----

QString ClaudeChat::textOf(const Json& content) {
  if (content.is_string()) return fromStd(content.get<std::string>());
  if (!content.is_array()) return {};
  QStringList lines;
  for (const Json& element : content) {
    if (!element.is_object()) continue;
    const QString type = textAtOr(element, "type");
    if (type == QLatin1String("text")) {
      const Json& text = at(element, "text");
      lines.append(text.is_null() ? QString() : textForm(text));
    } else if (type != QLatin1String("image")) {
      lines.append(QLatin1Char('[') + type + QLatin1Char(']'));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

QList<QByteArray> ClaudeChat::imagesOf(const Json& content) {
  QList<QByteArray> images;
  if (!content.is_array()) return images;
  for (const Json& element : content) {
    if (images.size() == 3) break;
    if (!element.is_object() || textAtOr(element, "type") != QLatin1String("image")) continue;
    if (auto image = imageOf(at(element, "source"))) images.append(*image);
  }
  return images;
}

QString ClaudeChat::cutOutput(const QString& text) {
  if (text.size() <= kMaxOutput) return text;
  return text.right(kMaxOutput) +
         QStringLiteral("\n… %1 earlier characters not shown").arg(text.size() - kMaxOutput);
}

std::optional<QString> ClaudeChat::clean(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  static const QRegularExpression sequences(QStringLiteral("\\x1B\\[[0-?]*[ -/]*[@-~]"));
  static const QRegularExpression commands(QStringLiteral("\\x1B\\][^\\x07\\x1B]*(\\x07|\\x1B\\\\)"));
  static const QRegularExpression controls(QStringLiteral("[\\x00-\\x08\\x0B-\\x1F\\x7F]"));
  QString text = fromStd(value.get<std::string>());
  text.remove(sequences);
  text.remove(commands);
  text.remove(controls);
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

QStringList ClaudeChat::linesOf(const QString& text) {
  if (text.isEmpty()) return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// ---- tool entries ----

ChatTool ClaudeChat::toolEntry(const QString& id, const QString& name, const Json& input,
                               const QString& output, ChatToolStatus status) {
  const Json map = input.is_object() ? input : Json::object();
  ChatTool tool{.id = id, .name = name, .output = output, .status = status};
  auto text = [&map](const char* key) { return textAtOr(map, key); };
  if (name == QLatin1String("Bash")) {
    tool.kind = ChatToolKind::command;
    tool.title = text("command");
    if (!text("description").isEmpty()) tool.description = text("description");
  } else if (name == QLatin1String("Edit") || name == QLatin1String("MultiEdit") ||
             name == QLatin1String("Write") || name == QLatin1String("NotebookEdit")) {
    tool.kind = ChatToolKind::fileChange;
    const QString path = !text("file_path").isEmpty() ? text("file_path") : text("notebook_path");
    tool.title = path;
    bool wellFormed = true;
    QStringList diff;
    auto minus = [&diff](const QString& t) { for (const QString& l : linesOf(t)) diff.append(QLatin1Char('-') + l); };
    auto plus = [&diff](const QString& t) { for (const QString& l : linesOf(t)) diff.append(QLatin1Char('+') + l); };
    if (name == QLatin1String("Edit")) {
      wellFormed = at(map, "old_string").is_string() && at(map, "new_string").is_string();
      minus(text("old_string"));
      plus(text("new_string"));
    } else if (name == QLatin1String("Write")) {
      wellFormed = at(map, "content").is_string();
      plus(text("content"));
    } else if (name == QLatin1String("MultiEdit")) {
      wellFormed = at(map, "edits").is_array();
      if (wellFormed) {
        for (const Json& edit : at(map, "edits")) {
          if (!edit.is_object()) continue;
          const Json& before = at(edit, "old_string");
          const Json& after = at(edit, "new_string");
          minus(before.is_null() ? QString() : textForm(before));
          plus(after.is_null() ? QString() : textForm(after));
        }
      }
    }
    if (!path.isEmpty() && wellFormed) {
      tool.files.append(ChatFileChange{path, name == QLatin1String("Write") ? QStringLiteral("add") : QStringLiteral("update"),
                                       cutOutput(diff.join(QLatin1Char('\n')))});
    }
  } else if (name == QLatin1String("Skill")) {
    tool.title = text("skill");
  } else if (name == QLatin1String("AskUserQuestion")) {
    QStringList questions;
    for (const ChatAsk& ask : ChatAsk::claude(map)) questions.append(ask.question);
    tool.title = questions.join(QStringLiteral(" · "));
  } else if (name == QLatin1String("ExitPlanMode")) {
    tool.title = QString();
  } else {
    QStringList parts;
    for (const char* key : {"file_path", "path", "pattern", "url", "query", "prompt"}) {
      if (!text(key).isEmpty()) parts.append(text(key));
    }
    tool.title = parts.isEmpty() ? TranscriptItem::cutLine(dumpJsonText(map), 200)
                                 : parts.join(QStringLiteral(" · "));
    if (name == QLatin1String("SendMessage") && !text("message").isEmpty()) {
      tool.message = TranscriptItem::cut(text("message"));
    }
  }
  return tool;
}

ChatEntry ClaudeChat::entryFor(const QString& id, const QString& name, const Json& input,
                               const QString& output, ChatToolStatus status) {
  if (isPlanTool(name)) return ChatPlan{.id = id, .steps = ChatPlan::stepsOf(input)};
  if (auto plan = ChatProposal::of(name, input)) {
    return ChatProposal{.id = id,
                        .text = TranscriptItem::cut(*plan, 64000),
                        .time = clock_.now(),
                        .file = ChatProposal::fileOf(name, input)};
  }
  return toolEntry(id, name, input, output, status);
}

// ---- complete and streamed messages ----

void ClaudeChat::assistant(const Json& message, const Json& uuid) {
  if (!message.is_object()) return;
  const Json& content = at(message, "content");
  if (!content.is_array()) return;
  const QString messageId = at(message, "id").is_string() ? textAtOr(message, "id") : local();
  const qsizetype count = static_cast<qsizetype>(content.size());
  qsizetype position = 0;
  for (const Json& block : content) {
    const qsizetype here = position++;
    if (!block.is_object()) continue;
    const QString type = textForm(at(block, "type"));
    const QString id = messageId + QLatin1Char(':') + QString::number(blockIndex(messageId, type, here, count));
    if (type == QLatin1String("text")) {
      if (uuid.is_string()) uuids_.insert(id, fromStd(uuid.get<std::string>()));
      const Json& value = at(block, "text");
      const QString text = cutText(value.is_null() ? QString() : textForm(value));
      const auto* live = transcript_.find<ChatText>(id);
      put(ChatText{.id = id, .role = ChatRole::assistant, .text = text,
                   .time = live ? live->time : clock_.now()});
    } else if (type == QLatin1String("thinking")) {
      const Json& value = at(block, "thinking");
      put(ChatReasoning{id, value.is_null() ? QString() : textForm(value)});
    } else if (type == QLatin1String("tool_use")) {
      const QString toolId = textForm(at(block, "id"));
      const QString name = textForm(at(block, "name"));
      if (isTaskListTool(name)) {
        taskCalls_.insert(toolId, {name, at(block, "input")});
        continue;
      }
      const auto* earlier = transcript_.find<ChatTool>(toolId);
      ChatEntry entry = entryFor(toolId, name, at(block, "input"), earlier ? earlier->output : QString(),
                                 earlier ? earlier->status : ChatToolStatus::running);
      if (const auto* proposal = entry.as<ChatProposal>()) {
        if (const auto* old = transcript_.find<ChatProposal>(toolId); old && old->outcome) {
          ChatProposal kept = *proposal;
          kept.outcome = old->outcome;
          entry = kept;
        }
      }
      put(std::move(entry));
    }
  }
}

qsizetype ClaudeChat::blockIndex(const QString& messageId, const QString& type, qsizetype position,
                                 qsizetype count) {
  QSet<qsizetype>& used = usedBlocks_[messageId];
  qsizetype index = position;
  if (count == 1) {
    std::optional<qsizetype> found;
    const auto types = blockTypes_.value(messageId);
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
      if (it.value() == type && !used.contains(it.key()) && (!found || it.key() < *found)) found = it.key();
    }
    if (found) {
      index = *found;
    } else if (used.isEmpty()) {
      index = 0;
    } else {
      index = *std::max_element(used.cbegin(), used.cend()) + 1;
    }
  }
  used.insert(index);
  return index;
}

bool ClaudeChat::streamed(const Json& event) {
  if (!event.is_object()) return false;
  const QString type = textAtOr(event, "type");
  if (type == QLatin1String("message_start")) {
    const Json& message = at(event, "message");
    if (at(message, "id").is_string()) streamId_ = textAtOr(message, "id");
    return false;
  }
  const Json& index = at(event, "index");
  if (!index.is_number_integer() || !streamId_) return false;
  const qsizetype position = index.get<qsizetype>();
  const QString key = *streamId_ + QLatin1Char(':') + QString::number(position);
  if (type == QLatin1String("content_block_start")) {
    const Json& block = at(event, "content_block");
    if (!block.is_object()) return false;
    const QString blockType = textForm(at(block, "type"));
    blockTypes_[*streamId_].insert(position, blockType);
    if (blockType == QLatin1String("text")) {
      put(ChatText{.id = key, .role = ChatRole::assistant, .time = clock_.now(), .streaming = true});
    } else if (blockType == QLatin1String("thinking")) {
      put(ChatReasoning{key, {}});
    } else if (blockType == QLatin1String("tool_use")) {
      const QString toolId = textForm(at(block, "id"));
      toolIds_.insert(key, toolId);
      toolInputs_.insert(key, QString());
      const QString name = textForm(at(block, "name"));
      if (!isTaskListTool(name)) put(entryFor(toolId, name, Json::object()));
    }
    return false;
  }
  if (type == QLatin1String("content_block_delta")) {
    const Json& delta = at(event, "delta");
    if (!delta.is_object()) return false;
    const QString deltaType = textAtOr(delta, "type");
    if (deltaType == QLatin1String("text_delta")) return append(key, textAtOr(delta, "text"));
    if (deltaType == QLatin1String("thinking_delta")) return append(key, textAtOr(delta, "thinking"));
    if (deltaType == QLatin1String("input_json_delta")) {
      auto it = toolInputs_.find(key);
      if (it == toolInputs_.end()) return true;
      it.value() += textAtOr(delta, "partial_json");
      return !named(key, it.value());
    }
    return false;
  }
  if (type == QLatin1String("content_block_stop")) {
    const auto input = toolInputs_.take(key);
    const auto toolId = toolIds_.take(key);
    if (toolId.isNull() || input.isNull()) return false;
    const QByteArray bytes = input.toUtf8();
    const Json parsed = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (parsed.is_discarded()) return false;
    if (transcript_.find<ChatPlan>(toolId)) {
      put(ChatPlan{.id = toolId, .steps = ChatPlan::stepsOf(parsed)});
    } else if (const auto* tool = transcript_.find<ChatTool>(toolId)) {
      put(entryFor(toolId, tool->name.value_or(QStringLiteral("Tool")), parsed, tool->output, tool->status));
    }
    return false;
  }
  return false;
}

bool ClaudeChat::append(const QString& id, const QString& piece) {
  const ChatEntry* entry = transcript_.find(id);
  if (!entry) return false;
  // Replaced by id: the transcript's update() re-indexes every entry once it moved the old value
  // out, which would cost a whole index build per streamed piece.
  if (const auto* text = entry->as<ChatText>()) {
    const bool wasStreaming = text->streaming;
    ChatText grown = *text;
    grown.text += piece;
    grown.streaming = true;
    transcript_.replace(std::move(grown));
    return wasStreaming;
  }
  if (const auto* reasoning = entry->as<ChatReasoning>()) {
    ChatReasoning grown = *reasoning;
    grown.text += piece;
    transcript_.replace(std::move(grown));
    return true;
  }
  return false;
}

bool ClaudeChat::named(const QString& key, const QString& input) {
  auto toolId = toolIds_.constFind(key);
  if (toolId == toolIds_.cend() || input.size() > 4096) return false;
  const auto* tool = transcript_.find<ChatTool>(*toolId);
  if (!tool || tool->kind != ChatToolKind::fileChange || !tool->title.isEmpty()) return false;
  static const QRegularExpression path(
      QStringLiteral(R"re("(?:file_path|notebook_path)"\s*:\s*("(?:[^"\\]|\\.)*"))re"));
  const auto match = path.match(input);
  if (!match.hasMatch()) return false;
  const QByteArray quoted = match.captured(1).toUtf8();
  const Json decoded = Json::parse(quoted.cbegin(), quoted.cend(), nullptr, false);
  if (!decoded.is_string() || decoded.get<std::string>().empty()) return false;
  Json partial = Json::object();
  partial["file_path"] = decoded;
  put(entryFor(*toolId, tool->name.value_or(QStringLiteral("Tool")), partial, tool->output, tool->status));
  return true;
}

void ClaudeChat::keepLatestImages() {
  int seen = 0;
  const ChatEntryList entries = transcript_.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    const auto* tool = entries[i].as<ChatTool>();
    if (!tool || tool->images.isEmpty()) continue;
    if (++seen <= kKeptImageTools) continue;
    ChatTool copy = tool->copy(QList<QByteArray>{}, std::nullopt, std::nullopt);
    if (copy.output.isEmpty()) copy.output = QStringLiteral("(image no longer held)");
    transcript_.replaceAt(i, copy);
  }
}

std::optional<QString> ClaudeChat::rowOf(const QString& id) const {
  if (auto it = uuids_.constFind(id); it != uuids_.cend()) return *it;
  if (id.startsWith(QLatin1String("history:"))) {
    const qsizetype row = id.indexOf(QLatin1String(":row:"), 1);
    if (row >= 0) return id.mid(row + 5);
  }
  return std::nullopt;
}

std::optional<QString> ClaudeChat::forkPointOf(const QString& id) const {
  if (!endsTurn(id)) return std::nullopt;
  return rowOf(id);
}

// ---- tool results ----

void ClaudeChat::toolResults(const Json& message, const Json& toolUseResult) {
  if (!message.is_object()) return;
  const Json& content = at(message, "content");
  if (!content.is_array()) return;
  QList<const Json*> results;
  for (const Json& block : content) {
    if (block.is_object() && textAtOr(block, "type") == QLatin1String("tool_result")) results.append(&block);
  }
  bool images = false;
  for (const Json* result : results) {
    const QString toolUseId = textForm(at(*result, "tool_use_id"));
    const bool failed = at(*result, "is_error").is_boolean() && at(*result, "is_error").get<bool>();
    const bool only = results.size() == 1;
    if (only && toolUseResult.is_object() && at(toolUseResult, "backgroundTaskId").is_string()) {
      static const QRegularExpression written(QStringLiteral(R"(Output is being written to: (\S+\.output))"));
      const auto match = written.match(textOf(at(*result, "content")));
      TaskTrace& trace = traces_.of(textAtOr(toolUseResult, "backgroundTaskId"));
      if (!trace.toolUseId) trace.toolUseId = toolUseId;
      if (match.hasMatch() && !trace.outputFile) trace.outputFile = match.captured(1);
    }
    if (auto it = planModes_.find(toolUseId); it != planModes_.end()) {
      const ChatPermissionMode mode = *it;
      planModes_.erase(it);
      if (!failed) [[maybe_unused]] auto switching = setPermissionMode(mode);
    }
    if (auto call = taskCalls_.take(toolUseId); !call.first.isNull()) {
      if (!failed) {
        task(call.first, call.second, only ? &toolUseResult : nullptr, textOf(at(*result, "content")));
      }
      continue;
    }
    if (const auto* proposal = transcript_.find<ChatProposal>(toolUseId)) {
      ChatProposal decided = *proposal;
      decided.outcome = failed ? ChatProposalOutcome::declined : ChatProposalOutcome::approved;
      put(decided);
      continue;
    }
    const auto* tool = transcript_.find<ChatTool>(toolUseId);
    if (!tool) continue;
    const auto* approval = transcript_.find<ChatApproval>(QStringLiteral("approval:") + toolUseId);
    const ChatToolStatus status = approval && approval->decision == ChatDecision::decline
                                      ? ChatToolStatus::declined
                                      : failed ? ChatToolStatus::failed : ChatToolStatus::completed;
    const QList<QByteArray> found = imagesOf(at(*result, "content"));
    put(tool->copy(found, cutOutput(textOf(at(*result, "content"))), status));
    images = images || !found.isEmpty();
  }
  if (images) keepLatestImages();
}

void ClaudeChat::task(const QString& name, const Json& input, const Json* structured, const QString& text) {
  const Json in = input.is_object() ? input : Json::object();
  const Json result = structured && structured->is_object() ? *structured : Json::object();
  auto stepStatus = [](const QString& status, ChatStepStatus otherwise) {
    if (status == QLatin1String("completed")) return ChatStepStatus::completed;
    if (status == QLatin1String("in_progress")) return ChatStepStatus::inProgress;
    if (status == QLatin1String("pending")) return ChatStepStatus::pending;
    return otherwise;
  };
  auto find = [this](const QString& id) -> qsizetype {
    for (qsizetype i = 0; i < taskSteps_.size(); ++i) {
      if (taskSteps_[i].first == id) return i;
    }
    return -1;
  };
  if (name == QLatin1String("TaskCreate")) {
    QString id;
    const Json& created = at(result, "task");
    if (created.is_object() && created.contains("id")) {
      id = textForm(at(created, "id"));
    } else {
      static const QRegularExpression pattern(QStringLiteral(R"(^Task #(\S+) created)"));
      const auto match = pattern.match(text);
      if (!match.hasMatch()) return;
      id = match.captured(1);
    }
    const Json& subject = at(in, "subject");
    const ChatPlanStep step{subject.is_null() ? QString() : textForm(subject), ChatStepStatus::pending};
    if (const qsizetype i = find(id); i >= 0) {
      taskSteps_[i].second = step;
    } else {
      taskSteps_.append({id, step});
    }
  } else if (name == QLatin1String("TaskUpdate")) {
    const Json& taskId = at(in, "taskId");
    const qsizetype i = find(taskId.is_null() ? QString() : textForm(taskId));
    if (i < 0) return;
    const QString status = textAtOr(in, "status");
    if (status == QLatin1String("deleted")) {
      taskSteps_.removeAt(i);
    } else {
      ChatPlanStep& step = taskSteps_[i].second;
      if (at(in, "subject").is_string()) step.text = textAtOr(in, "subject");
      step.status = stepStatus(status, step.status);
    }
  } else if (name == QLatin1String("TaskList")) {
    const Json& tasks = at(result, "tasks");
    if (!tasks.is_array()) return;
    taskSteps_.clear();
    for (const Json& item : tasks) {
      if (!item.is_object() || !item.contains("id")) continue;
      const Json& subject = at(item, "subject");
      const ChatPlanStep step{subject.is_null() ? QString() : textForm(subject),
                              stepStatus(textAtOr(item, "status"), ChatStepStatus::pending)};
      const QString id = textForm(at(item, "id"));
      if (const qsizetype k = find(id); k >= 0) {
        taskSteps_[k].second = step;
      } else {
        taskSteps_.append({id, step});
      }
    }
  } else {
    return;
  }
  if (!taskPlanId_) taskPlanId_ = QStringLiteral("tasks:") + local();
  QList<ChatPlanStep> steps;
  for (const auto& entry : taskSteps_) steps.append(entry.second);
  put(ChatPlan{.id = *taskPlanId_, .steps = steps});
}

}  // namespace vexa
