#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa_chat/src/chat/agent_chat.h"
#include "vexa_chat/src/chat/chat_entry.h"

namespace vexa {

// The next message to send: the first queued id that is not a held message.
std::optional<QString> nextQueued(const ChatEntryList& entries, const QStringList& queue);
// Moves a queued message by offset places and puts the queued entries back into the places they
// held, in the new order. False when nothing moved.
bool moveQueuedEntry(ChatTranscript& entries, QStringList& queue, const QString& id, int offset);
// Held queued user messages with fresh ids, the same text, time and attachments.
QList<ChatText> heldCopies(const QList<ChatText>& messages, const std::function<QString()>& newId);

// Takes a message out of the queue and the transcript; false when it was not queued.
bool unqueueEntry(ChatTranscript& entries, QStringList& queue, const QString& id);
// Gives a queued message a new text (trimmed, attachments kept); false for a blank text or a
// message that is not queued.
bool editQueuedEntry(ChatTranscript& entries, const QStringList& queue, const QString& id, const QString& text);
// The held copies of saved messages, added to the transcript through `add` and to the queue.
void restoreHeld(const QList<ChatDraft>& messages, WallTime now, const std::function<QString()>& newId,
                 const std::function<void(const ChatText&)>& add, QStringList& queue);

}  // namespace vexa
