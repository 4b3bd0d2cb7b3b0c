#include "vexa/core/agents/chat/chat_queue.h"

#include <QHash>
#include <QSet>

namespace vexa {

std::optional<QString> nextQueued(const ChatEntryList& entries, const QStringList& queue) {
  QSet<QString> held;
  for (const ChatEntry& entry : entries) {
    if (const auto* text = entry.as<ChatText>(); text && text->held) held.insert(text->id);
  }
  for (const QString& id : queue) {
    if (!held.contains(id)) return id;
  }
  return std::nullopt;
}

bool moveQueuedEntry(ChatTranscript& entries, QStringList& queue, const QString& id, int offset) {
  const qsizetype position = queue.indexOf(id);
  if (position < 0 || offset == 0) return false;
  const qsizetype target = position + offset;
  if (target < 0 || target >= queue.size()) return false;
  const QSet<QString> queued(queue.cbegin(), queue.cend());
  QList<qsizetype> places;
  QHash<QString, ChatEntry> byId;
  const ChatEntryList& list = entries.entries();
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (queued.contains(list[i].id())) {
      places.append(i);
      byId.insert(list[i].id(), list[i]);
    }
  }
  if (places.size() != queue.size()) return false;
  queue.move(position, target);
  for (qsizetype k = 0; k < places.size(); ++k) entries.replaceAt(places[k], *byId.constFind(queue[k]));
  return true;
}

QList<ChatText> heldCopies(const QList<ChatText>& messages, const std::function<QString()>& newId) {
  QList<ChatText> copies;
  copies.reserve(messages.size());
  for (const ChatText& message : messages) {
    copies.append(ChatText{.id = newId(),
                           .delivery = ChatDelivery::sent,
                           .role = ChatRole::user,
                           .text = message.text,
                           .time = message.time,
                           .queued = true,
                           .held = true,
                           .attachments = message.attachments});
  }
  return copies;
}

bool unqueueEntry(ChatTranscript& entries, QStringList& queue, const QString& id) {
  if (queue.removeAll(id) == 0) return false;
  entries.remove(id);
  return true;
}

bool editQueuedEntry(ChatTranscript& entries, const QStringList& queue, const QString& id, const QString& text) {
  const QString trimmed = text.trimmed();
  const auto* entry = entries.find<ChatText>(id);
  if (!queue.contains(id) || !entry || trimmed.isEmpty()) return false;
  const ChatText edited = entry->copy({.text = trimmed});
  entries.replace(edited);
  return true;
}

void restoreHeld(const QList<ChatDraft>& messages, WallTime now, const std::function<QString()>& newId,
                 const std::function<void(const ChatText&)>& add, QStringList& queue) {
  QList<ChatText> saved;
  for (const ChatDraft& draft : messages) {
    saved.append(ChatText{.role = ChatRole::user, .text = draft.text, .time = now, .attachments = draft.attachments});
  }
  for (const ChatText& copy : heldCopies(saved, newId)) {
    add(copy);
    queue.append(copy.id);
  }
}

}  // namespace vexa
