// How a Claude Code chat takes the user's messages: written at once when idle, queued while a
// turn runs, and followed through Claude Code's lifecycle reports.
#include "vexa/core/agents/chat/chat_queue.h"
#include "vexa/core/agents/chat/claude_chat.h"

namespace vexa {

ChatText ClaudeChat::userMessage(const QString& text, const QList<ChatAttachment>& attachments,
                                 bool queued) {
  return ChatText{.id = local(),
                  .role = ChatRole::user,
                  .text = text,
                  .time = clock_.now(),
                  .queued = queued,
                  .attachments = attachments};
}

QCoro::Task<> ClaudeChat::send(QString text, QList<ChatAttachment> attachments) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() && attachments.isEmpty()) co_return;
  if (!alive_) co_return;
  if (!running_ && compactFirst() && staleContext() && !trimmed.startsWith(QLatin1Char('/'))) {
    const ChatText compact = userMessage(QStringLiteral("/compact"), {}, false);
    add(compact);
    sendUser(compact.id);
  }
  const ChatText message = userMessage(trimmed, attachments, running_);
  add(message);
  if (running_) {
    queue_.append(message.id);
    changed();
  } else {
    sendUser(message.id);
  }
}

void ClaudeChat::sendUser(const QString& id) {
  signInFailed_ = false;
  errorResult_.reset();
  running_ = true;
  stopping_ = false;
  runningSeen_ = false;
  emitUser(id, false);
}

void ClaudeChat::emitUser(const QString& id, bool steered) {
  expireReopened();
  const auto* text = transcript_.find<ChatText>(id);
  if (!text) return;
  const ChatText message = *text;
  const QString uuid = uuid4();
  sending_.insert(uuid, id);
  if (steered) steered_.insert(uuid);
  uuids_.insert(id, uuid);
  deliver(id, ChatDelivery::sending, std::nullopt);

  const QString prompt = ChatAttachment::message(message.text, message.attachments);
  const QList<ChatImage> images = ChatAttachment::imagesOf(message.attachments);
  Json content;
  if (images.isEmpty()) {
    content = toStd(prompt);
  } else {
    content = Json::array();
    content.push_back(Json{{"type", "text"}, {"text", toStd(prompt)}});
    for (const ChatImage& image : images) {
      Json source = Json::object();
      source["type"] = "base64";
      source["media_type"] = "image/png";
      source["data"] = image.png.toBase64().toStdString();
      content.push_back(Json{{"type", "image"}, {"source", std::move(source)}});
    }
  }
  Json line = Json::object();
  line["type"] = "user";
  line["uuid"] = toStd(uuid);
  Json inner = Json::object();
  inner["role"] = "user";
  inner["content"] = std::move(content);
  line["message"] = std::move(inner);
  emitLine(line);
  changed();
}

QCoro::Task<> ClaudeChat::steer(QString text, QList<ChatAttachment> attachments) {
  if (!running_) {
    co_await send(std::move(text), std::move(attachments));
    co_return;
  }
  const QString trimmed = text.trimmed();
  if ((trimmed.isEmpty() && attachments.isEmpty()) || !alive_) co_return;
  const ChatText message = userMessage(trimmed, attachments, false);
  add(message);
  emitUser(message.id, true);
}

QCoro::Task<> ClaudeChat::sendNow(QString id) {
  if (!running_ || !alive_) co_return;
  queue_.removeAll(id);
  const auto* text = transcript_.find<ChatText>(id);
  if (!text) co_return;
  const ChatText moved = text->copy({.queued = false});
  transcript_.remove(id);
  add(moved);
  emitUser(id, true);
}

QCoro::Task<> ClaudeChat::sendHeld(QString id) {
  if (!alive_ || !queue_.contains(id)) co_return;
  const auto* text = transcript_.find<ChatText>(id);
  if (!text || !text->held) co_return;
  put(text->copy({.held = false}));
  changed();
  next();
}

void ClaudeChat::unqueue(const QString& id) {
  if (unqueueEntry(transcript_, queue_, id)) changed();
}

void ClaudeChat::editQueued(const QString& id, const QString& text) {
  if (editQueuedEntry(transcript_, queue_, id, text)) changed();
}

void ClaudeChat::moveQueued(const QString& id, int by) {
  if (moveQueuedEntry(transcript_, queue_, id, by)) changed();
}

void ClaudeChat::restoreQueued(const QList<ChatDraft>& messages) {
  if (messages.isEmpty() || !alive_) return;
  restoreHeld(messages, clock_.now(), [this] { return local(); }, [this](const ChatText& copy) { add(copy); }, queue_);
  changed();
}

QCoro::Task<> ClaudeChat::retry(QString id) {
  const auto* text = transcript_.find<ChatText>(id);
  if (!text || !alive_ || running_ || text->delivery != ChatDelivery::failed) co_return;
  const ChatText again = text->copy({.delivery = ChatDelivery::sending});
  transcript_.remove(id);
  add(again);
  sendUser(id);
}

void ClaudeChat::next() {
  if (running_ || !alive_) return;
  const std::optional<QString> id = nextQueued(transcript_.entries(), queue_);
  if (!id) return;
  queue_.removeAll(*id);
  const auto* text = transcript_.find<ChatText>(*id);
  if (!text) return;
  const ChatText moved = text->copy({.queued = false});
  transcript_.remove(*id);
  add(moved);
  sendUser(*id);
  changed();
}

void ClaudeChat::deliver(const QString& id, ChatDelivery delivery, std::optional<QString> failure) {
  const auto* text = transcript_.find<ChatText>(id);
  if (!text) return;
  ChatTextChange change{.delivery = delivery};
  if (failure) change.failure = failure;
  put(text->copy(change));
}

void ClaudeChat::lifecycle(const Json& message) {
  const QString uuid = jsonString(message, "command_uuid").value_or(QString());
  auto it = sending_.constFind(uuid);
  if (it == sending_.cend()) return;
  const QString id = it.value();
  const QString state = jsonString(message, "state").value_or(QString());
  if (state == QLatin1String("queued") || state == QLatin1String("started")) {
    deliver(id, ChatDelivery::sent, std::nullopt);
  } else if (state == QLatin1String("completed")) {
    sending_.remove(uuid);
    steered_.remove(uuid);
  } else if (state == QLatin1String("refused") || state == QLatin1String("discarded")) {
    sending_.remove(uuid);
    const bool steered = steered_.remove(uuid);
    if (!steered) running_ = false;
    deliver(id, ChatDelivery::failed, QStringLiteral("Claude Code %1 it").arg(state));
  } else if (state == QLatin1String("cancelled")) {
    sending_.remove(uuid);
    steered_.remove(uuid);
    if (stopping_) return;
    if (signInFailed_) {
      deliver(id, ChatDelivery::failed, QStringLiteral("Claude Code is signed out"));
    } else if (errorResult_) {
      deliver(id, ChatDelivery::failed, std::nullopt);
    } else {
      deliver(id, ChatDelivery::failed, QStringLiteral("Claude Code cancelled it"));
    }
  }
}

}  // namespace vexa
