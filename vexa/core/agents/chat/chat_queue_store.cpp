#include "vexa/core/agents/chat/chat_queue_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/settings_path.h"

namespace vexa {

namespace {

constexpr auto kKeptFor = std::chrono::days(30);
constexpr auto kLeftoverAge = std::chrono::hours(1);
const QString kPurpose = QStringLiteral("chat-queue");
constexpr long long kFarestDays = 100000000;

WallTime modifiedAt(const QFileInfo& info) {
  return WallTime(Micros(info.lastModified().toMSecsSinceEpoch() * 1000));
}

}  // namespace

ChatQueueStore::ChatQueueStore(QString folder, std::shared_ptr<StoreKey> key, Clock& clock)
    : folder_(std::move(folder)), key_(std::move(key)), clock_(clock) {}

ChatQueueStore::~ChatQueueStore() = default;

QString ChatQueueStore::defaultFolder() { return settingsFolder() + QStringLiteral("/chat-queue"); }

QString ChatQueueStore::fileOf(const QString& sessionId) const {
  const QByteArray digest =
      QCryptographicHash::hash(sessionId.toLower().toUtf8(), QCryptographicHash::Sha256).toHex();
  return folder_ + QLatin1Char('/') + QString::fromLatin1(digest.left(32)) + QStringLiteral(".secure");
}

SecureFile& ChatQueueStore::fileFor(const QString& key) {
  auto& file = files_[key];
  if (!file) file = std::make_shared<SecureFile>(fileOf(key), kPurpose, false, key_);
  return *file;
}

OneShot<> ChatQueueStore::save(const QString& sessionId, const QList<ChatText>& messages) {
  const QString key = sessionId.toLower();
  pending_.insert(key, messages);
  if (auto it = writes_.constFind(key); it != writes_.cend()) return *it;
  OneShot<> done;
  writes_.insert(key, done);
  [[maybe_unused]] auto draining = drain(key);
  return done;
}

QCoro::Task<> ChatQueueStore::drain(QString key) {
  while (pending_.contains(key)) {
    QList<ChatText> messages = pending_.take(key);
    try {
      co_await write(key, std::move(messages));
    } catch (...) {
      // Dropped: the next save writes the newest list again.
    }
  }
  OneShot<> done = writes_.take(key);
  done.complete();
}

QCoro::Task<> ChatQueueStore::write(QString key, QList<ChatText> messages) {
  SecureFile& file = fileFor(key);
  if (messages.isEmpty()) {
    co_await file.remove();
    co_return;
  }
  Json list = Json::array();
  for (const ChatText& message : messages) {
    Json item = Json::object();
    item["text"] = toStd(message.text);
    item["at"] = static_cast<long long>(message.time.time_since_epoch().count());
    if (!message.attachments.isEmpty()) {
      Json attachments = Json::array();
      for (const ChatAttachment& attachment : message.attachments) {
        if (attachment.kind() != ChatAttachmentKind::terminal) attachments.push_back(attachment.toJson());
      }
      item["attachments"] = std::move(attachments);
    }
    list.push_back(std::move(item));
  }
  Json document = Json::object();
  document["version"] = 1;
  document["session"] = toStd(key);
  document["messages"] = std::move(list);
  QDir().mkpath(folder_);
  co_await file.writeJson(std::move(document));
  prune();
}

QCoro::Task<QList<ChatText>> ChatQueueStore::load(QString sessionId) {
  const QString key = sessionId.toLower();
  if (auto it = writes_.constFind(key); it != writes_.cend()) {
    OneShot<> writing = *it;
    co_await writing;
  }
  const QString path = fileOf(key);
  const QFileInfo info(path);
  if (!info.exists()) co_return QList<ChatText>();
  if (clock_.now() - modifiedAt(info) > kKeptFor) {
    QFile::remove(path);
    co_return QList<ChatText>();
  }
  QList<ChatText> messages;
  try {
    const std::optional<Json> document = co_await fileFor(key).readJson();
    if (!document || !document->is_object() || jsonInt(*document, "version") != 1 ||
        jsonString(*document, "session") != key || !document->contains("messages") ||
        !(*document)["messages"].is_array()) {
      co_return QList<ChatText>();
    }
    for (const Json& item : (*document)["messages"]) {
      const auto text = jsonString(item, "text");
      const auto at = jsonInt(item, "at");
      if (!item.is_object() || !text || !at) continue;
      if (std::abs(*at) / 86400000000LL > kFarestDays) co_return QList<ChatText>();
      ChatText message{.id = QStringLiteral("kept"), .role = ChatRole::user, .text = *text,
                       .time = WallTime(Micros(*at)), .queued = true, .held = true};
      if (item.contains("attachments") && item["attachments"].is_array()) {
        for (const Json& stored : item["attachments"]) {
          try {
            if (auto attachment = ChatAttachment::fromJson(stored)) message.attachments.append(*attachment);
          } catch (...) {
            // An attachment that does not read is left out; the message stays.
          }
        }
      }
      messages.append(message);
    }
  } catch (...) {
    co_return QList<ChatText>();
  }
  co_return messages;
}

void ChatQueueStore::prune() {
  static const QRegularExpression leftover(QStringLiteral("\\.secure(\\.[^./]+)?\\.tmp\\z"));
  const QDir folder(folder_);
  if (!folder.exists()) return;
  const WallTime now = clock_.now();
  QFileInfoList kept;
  for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time)) {
    const QString name = info.fileName();
    if (leftover.match(name).hasMatch()) {
      if (now - modifiedAt(info) > kLeftoverAge) QFile::remove(info.filePath());
    } else if (name.endsWith(QLatin1String(".secure"))) {
      kept.append(info);
    }
  }
  // Newest first already: QDir::Time sorts by modification, newest first.
  for (qsizetype i = 0; i < kept.size(); ++i) {
    if (i >= kMaxFiles || now - modifiedAt(kept[i]) > kKeptFor) QFile::remove(kept[i].filePath());
  }
}

QCoro::Task<> ChatQueueStore::idle() {
  const QList<OneShot<>> writes = writes_.values();
  for (const OneShot<>& write : writes) co_await write;
}

}  // namespace vexa
