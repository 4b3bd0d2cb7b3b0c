#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "vexa_chat/src/chat/chat_entry.h"

namespace vexa {

// The next message to send: the first queued id that is not a held message.
std::optional<QString> nextQueued(const ChatEntryList& entries, const QStringList& queue);
// Moves a queued message by offset places and puts the queued entries back into the places they
// held, in the new order. False when nothing moved.
bool moveQueuedEntry(ChatTranscript& entries, QStringList& queue, const QString& id, int offset);
// Held queued user messages with fresh ids, the same text, time and attachments.
QList<ChatText> heldCopies(const QList<ChatText>& messages, const std::function<QString()>& newId);

}  // namespace vexa
