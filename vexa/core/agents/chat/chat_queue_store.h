#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"
#include "vexa_chat/src/chat/chat_entry.h"

namespace vexa {

class SecureFile;
class StoreKey;

// The queued messages of each chat session, kept encrypted so they survive a restart: one file a
// session (the session id in lower case names it) in the "chat-queue" folder. It never reports an
// error: a failed write is dropped (the next save writes the newest list) and a failed read gives
// an empty queue. Used on the UI thread.
class ChatQueueStore {
 public:
  static constexpr qsizetype kMaxFiles = 64;

  // Without a key the process's store key is used.
  explicit ChatQueueStore(QString folder, std::shared_ptr<StoreKey> key = {},
                          Clock& clock = systemClock());
  ~ChatQueueStore();
  // "chat-queue" beside the settings file.
  static QString defaultFolder();

  // The kept messages, all held, all with the id "kept"; empty when there are none.
  QCoro::Task<QList<ChatText>> load(QString sessionId);
  // Completes when the session has nothing more to write. Saves that come while one is written
  // are folded: only the newest list is written next. An empty list deletes the file.
  OneShot<> save(const QString& sessionId, const QList<ChatText>& messages);
  OneShot<> forget(const QString& sessionId) { return save(sessionId, {}); }
  // Removes files older than 30 days, all but the newest 64, and writers' leftovers over an hour old.
  void prune();
  // Completes when every write in progress now has finished.
  QCoro::Task<> idle();

  QString fileOf(const QString& sessionId) const;

 private:
  QCoro::Task<> drain(QString key);
  QCoro::Task<> write(QString key, QList<ChatText> messages);
  SecureFile& fileFor(const QString& key);

  QString folder_;
  std::shared_ptr<StoreKey> key_;
  Clock& clock_;
  QHash<QString, QList<ChatText>> pending_;
  QHash<QString, OneShot<>> writes_;
  QHash<QString, std::shared_ptr<SecureFile>> files_;
};

}  // namespace vexa
