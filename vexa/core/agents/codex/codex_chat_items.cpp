// A Codex chat's items: each item Codex reports, and the history of a resumed thread, become
// chat entries; streamed deltas extend them in place.
#include "vexa/core/agents/codex/codex_chat.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/transcripts/transcript_item.h"

namespace vexa {

namespace {

constexpr qsizetype kMessageCut = 20000;
constexpr int kMaxImages = 8;
constexpr qsizetype kMaxImageBytes = 3932160;

// Any JSON value as readable text: a string as it stands, null as empty, anything else as JSON.
QString textIn(const Json& value) {
  if (value.is_string()) return fromStd(value.get<std::string>());
  if (value.is_null()) return QString();
  return dumpJsonText(value);
}

ChatToolStatus toolStatusOf(const QString& status) {
  if (status == QLatin1String("completed")) return ChatToolStatus::completed;
  if (status == QLatin1String("declined")) return ChatToolStatus::declined;
  if (status == QLatin1String("failed")) return ChatToolStatus::failed;
  return ChatToolStatus::running;
}

const ChatEntry* firstWithId(const ChatEntryList& within, const QString& id) {
  for (const ChatEntry& entry : within) {
    if (entry.id() == id) return &entry;
  }
  return nullptr;
}

template <typename T>
const T* earlier(const ChatEntryList& within, const QString& id) {
  const ChatEntry* entry = firstWithId(within, id);
  return entry ? entry->as<T>() : nullptr;
}

QList<ChatFileChange> fileChangesOf(const Json& changes) {
  QList<ChatFileChange> files;
  if (!changes.is_array()) return files;
  for (const Json& change : changes) {
    if (!change.is_object()) continue;
    ChatFileChange file;
    file.path = textIn(jsonAt(change, "path"));
    const Json& kind = jsonAt(change, "kind");
    if (auto type = jsonText(jsonAt(kind, "type"))) {
      file.kind = *type;
    } else {
      file.kind = jsonText(kind).value_or(QStringLiteral("update"));
    }
    file.diff = CodexChat::cutOutput(textIn(jsonAt(change, "diff")));
    files.append(file);
  }
  return files;
}

}  // namespace

QString CodexChat::cutOutput(const QString& text) {
  if (text.size() <= kMaxOutput) return text;
  return text.right(kMaxOutput) + QStringLiteral("\n… %1 earlier characters not shown").arg(text.size() - kMaxOutput);
}

std::optional<ChatEntry> CodexChat::entryOf(const Json& item, bool completed,
                                            const std::optional<ChatEntryList>& within) const {
  const auto id = jsonText(jsonAt(item, "id"));
  if (!id) return std::nullopt;
  const ChatEntryList entries = within ? *within : transcript_.entries();
  const QString type = jsonText(jsonAt(item, "type")).value_or(QString());
  if (type == QLatin1String("userMessage")) {
    auto message = threadMessage(item, *id);
    if (!message) return std::nullopt;
    return ChatEntry(*message);
  }
  if (type == QLatin1String("agentMessage")) {
    const ChatText* before = earlier<ChatText>(entries, *id);
    QString text = jsonText(jsonAt(item, "text")).value_or(before ? before->text : QString());
    ChatText entry{*id, ChatDelivery::sent, std::nullopt, false, ChatRole::assistant,
                   TranscriptItem::cut(text, kMessageCut), before ? before->time : clock_.now(), !completed};
    return ChatEntry(entry);
  }
  if (type == QLatin1String("plan")) {
    const ChatProposal* before = earlier<ChatProposal>(entries, *id);
    QString text = jsonText(jsonAt(item, "text")).value_or(before ? before->text : QString());
    ChatProposal proposal;
    proposal.id = *id;
    proposal.text = TranscriptItem::cut(text, kMessageCut);
    proposal.time = before ? before->time : clock_.now();
    proposal.streaming = !completed;
    return ChatEntry(proposal);
  }
  if (type == QLatin1String("reasoning")) {
    QStringList parts;
    const Json& summary = jsonAt(item, "summary");
    if (summary.is_array()) {
      for (const Json& part : summary) {
        if (auto text = jsonText(part)) parts.append(*text);
      }
    }
    QString text = parts.join(QLatin1Char('\n'));
    if (text.isEmpty()) {
      if (const ChatReasoning* before = earlier<ChatReasoning>(entries, *id)) text = before->text;
    }
    return ChatEntry(ChatReasoning{*id, text});
  }
  const ChatTool* before = earlier<ChatTool>(entries, *id);
  ChatTool tool;
  tool.id = *id;
  tool.status = toolStatusOf(jsonText(jsonAt(item, "status")).value_or(QString()));
  if (type == QLatin1String("commandExecution")) {
    tool.kind = ChatToolKind::command;
    tool.title = textIn(jsonAt(item, "command"));
    tool.output = cutOutput(jsonText(jsonAt(item, "aggregatedOutput")).value_or(before ? before->output : QString()));
    if (jsonAt(item, "exitCode").is_number_integer()) tool.exitCode = jsonAt(item, "exitCode").get<long long>();
    if (jsonAt(item, "durationMs").is_number_integer()) {
      tool.duration = Micros(jsonAt(item, "durationMs").get<long long>() * 1000);
    }
    return ChatEntry(tool);
  }
  if (type == QLatin1String("fileChange")) {
    tool.kind = ChatToolKind::fileChange;
    tool.files = fileChangesOf(jsonAt(item, "changes"));
    QStringList names;
    for (const ChatFileChange& file : tool.files) names.append(LocalPaths::name(file.path));
    tool.title = names.join(QStringLiteral(", "));
    return ChatEntry(tool);
  }
  if (type == QLatin1String("mcpToolCall")) {
    tool.kind = ChatToolKind::tool;
    if (tool.status == ChatToolStatus::declined) tool.status = ChatToolStatus::running;
    tool.title = textIn(jsonAt(item, "server")) + QLatin1Char('.') + textIn(jsonAt(item, "tool"));
    const Json& error = jsonAt(item, "error");
    tool.output = cutOutput(error.is_null() ? textIn(jsonAt(item, "result")) : textIn(error));
    return ChatEntry(tool);
  }
  return std::nullopt;
}

std::optional<ChatText> CodexChat::threadMessage(const Json& item, const QString& id) const {
  QStringList texts;
  const Json& content = jsonAt(item, "content");
  QList<ChatAttachment> attachments;
  int unavailable = 0;
  if (content.is_array()) {
    for (const Json& part : content) {
      const QString type = jsonText(jsonAt(part, "type")).value_or(QString());
      if (type == QLatin1String("text")) {
        if (auto text = jsonText(jsonAt(part, "text"))) texts.append(*text);
      } else if (type == QLatin1String("image") || type == QLatin1String("localImage")) {
        std::optional<QByteArray> bytes;
        if (type == QLatin1String("image") && attachments.size() < kMaxImages) {
          bytes = TranscriptItem::imageOf(jsonAt(part, "url"), kMaxImageBytes);
        }
        if (bytes && !bytes->isEmpty()) {
          const QString title = QStringLiteral("Image %1").arg(attachments.size() + 1);
          QList<ChatImage> images{ChatImage{title, *bytes}};
          attachments.append(ChatAttachment(ChatAttachmentKind::region, title, title, QString(), images));
        } else {
          ++unavailable;
        }
      }
    }
  }
  const QString raw = texts.join(QLatin1Char('\n'));
  const QString visible = raw;
  for (const ChatEntry& entry : transcript_.entries()) {
    const ChatText* text = entry.as<ChatText>();
    if (!text || text->role != ChatRole::user || !text->id.startsWith(QLatin1String("local:"))) continue;
    const QString message = ChatAttachment::message(text->text, text->attachments);
    for (const QString& candidate : {raw.trimmed(), visible.trimmed()}) {
      if (text->text == candidate || message == candidate) return std::nullopt;
    }
  }
  if (visible.isEmpty() && attachments.isEmpty() && unavailable == 0) return std::nullopt;
  QStringList parts;
  if (!visible.isEmpty()) parts.append(visible);
  if (unavailable > 0) {
    parts.append(unavailable == 1
                     ? QStringLiteral("(1 image unavailable in history or over the preview limits)")
                     : QStringLiteral("(%1 images unavailable in history or over the preview limits)").arg(unavailable));
  }
  ChatText entry{id, ChatDelivery::sent, std::nullopt, false, ChatRole::user, parts.join(QStringLiteral("\n\n")),
                 clock_.now()};
  entry.attachments = attachments;
  return entry;
}

bool CodexChat::append(const Json& itemId, const Json& delta, const std::function<ChatEntry()>& make) {
  const auto id = jsonText(itemId);
  const auto more = jsonText(delta);
  if (!id || !more) return false;
  const ChatEntry* found = transcript_.find(*id);
  bool made = false;
  if (!found) {
    if (!make) return false;
    add(make());
    found = transcript_.find(*id);
    made = true;
    if (!found) return false;
  }
  const ChatEntry entry = *found;
  bool wasStreaming = false;
  bool coalesce = false;
  if (const auto* text = entry.as<ChatText>()) {
    wasStreaming = text->streaming;
    coalesce = wasStreaming;
    ChatText next = *text;
    next.text += *more;
    next.streaming = true;
    put(next);
  } else if (const auto* reasoning = entry.as<ChatReasoning>()) {
    coalesce = true;
    put(ChatReasoning{reasoning->id, reasoning->text + *more});
  } else if (const auto* proposal = entry.as<ChatProposal>()) {
    coalesce = proposal->streaming;
    ChatProposal next = *proposal;
    next.text += *more;
    next.streaming = true;
    put(next);
  } else if (const auto* tool = entry.as<ChatTool>()) {
    coalesce = true;
    ChatTool next = *tool;
    next.output = cutOutput(next.output + *more);
    put(next);
  }
  return !made && coalesce;
}

}  // namespace vexa
