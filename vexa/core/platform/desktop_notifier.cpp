#include "vexa/core/platform/desktop_notifier.h"

#include <QCoroTask>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/tokens.h"
#include "vexa_chat/src/storage/secure_file.h"

namespace vexa {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QCoro::Task<QDBusMessage> callBus(QDBusConnection bus, QDBusMessage message) {
  OneShot<QDBusMessage> answered;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 10'000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answered](QDBusPendingCallWatcher* w) mutable {
    answered.complete(w->reply());
    w->deleteLater();
  });
  if (watcher->isFinished()) {  // a connection that is not there answers at once, without the signal
    answered.complete(watcher->reply());
    watcher->deleteLater();
  }
  co_return co_await answered;
}

QCoro::Task<void> writeAfter(std::shared_ptr<SecureFile> store, QString text, OneShot<> previous, OneShot<> done) {
  try {
    co_await previous;
  } catch (...) {
  }
  try {
    co_await store->write(text);
  } catch (...) {
    // A failed save is not the caller's failure; the next one writes the whole state again.
  }
  done.complete();
}

}  // namespace

QString label(NotifyCategory category) {
  switch (category) {
    case NotifyCategory::needsYou: return QStringLiteral("Needs you");
    case NotifyCategory::ready: return QStringLiteral("Finished");
    case NotifyCategory::errors: return QStringLiteral("Failed");
    case NotifyCategory::setup: return QStringLiteral("Setup");
    case NotifyCategory::limits: return QStringLiteral("Limits");
  }
  return {};
}

bool NotifySettings::allows(NotifyCategory category, const std::optional<QString>& chat,
                            const std::optional<QString>& project) const {
  if (off.contains(category)) return false;
  if (project && mutedProjects.contains(*project)) return false;
  return !(chat && mutedChats.contains(*chat));
}

std::optional<NotifyTarget> NotifyTarget::parse(const QString& target) {
  const qsizetype colon = target.indexOf(QLatin1Char(':'));
  if (colon <= 0) return std::nullopt;
  NotifyTarget parsed;
  parsed.kind = target.left(colon);
  const QString rest = target.mid(colon + 1);
  if (parsed.kind == QLatin1String("run") && !rest.isEmpty()) {
    parsed.run = rest;
  } else if (parsed.kind == QLatin1String("setup") && rest.startsWith(QLatin1Char('/'))) {
    parsed.folder = rest;
  } else if (parsed.kind == QLatin1String("chat")) {
    // The folder is absolute, so the run id ends at the first ":/".
    const qsizetype split = rest.indexOf(QStringLiteral(":/"));
    if (split <= 0) return std::nullopt;
    parsed.run = rest.left(split);
    parsed.folder = rest.mid(split + 1);
  } else {
    return std::nullopt;
  }
  return parsed;
}

QString permissionText(NotifyPermission permission) {
  if (permission == NotifyPermission::unavailable) {
    return QStringLiteral("No notification service runs on this desktop, so notifications are not shown.");
  }
  return {};
}

namespace {

// The session bus the environment names now (libdbus remembers the first address it read).
QDBusConnection ownSessionBus(const QString& name) {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty()) return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  return QDBusConnection::connectToBus(address, name);
}

}  // namespace

FreedesktopAttention::FreedesktopAttention(QObject* parent)
    : FreedesktopAttention(ownSessionBus(QStringLiteral("vexa-notifications-") + QString::number(quintptr(this), 16)),
                           parent) {
  ownConnection_ = bus_.name();
}

FreedesktopAttention::~FreedesktopAttention() {
  if (!ownConnection_.isEmpty()) QDBusConnection::disconnectFromBus(ownConnection_);
}

FreedesktopAttention::FreedesktopAttention(QDBusConnection bus, QObject* parent)
    : DesktopAttention(parent), bus_(std::move(bus)) {
  // Only the notification service's own signals count (QtDBus matches the name's owner).
  bus_.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
               SLOT(notificationClosed(uint, uint)));
}

QCoro::Task<bool> FreedesktopAttention::notify(QString token, QString title, QString body, QString kind, bool sound) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vexa"));
  hints.insert(QStringLiteral("category"), kind == QLatin1String("notice") ? QStringLiteral("im") : QStringLiteral("transfer"));
  if (sound) {
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  } else {
    hints.insert(QStringLiteral("suppress-sound"), true);
  }
  call << QStringLiteral("vexa") << uint(0) << QString() << title << body
       << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints << int(-1);
  const QDBusMessage reply = co_await callBus(bus_, call);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return false;
  tokens_.insert(reply.arguments().constFirst().toUInt(), token);
  co_return true;
}

QCoro::Task<NotifyPermission> FreedesktopAttention::permission() {
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
  ask << kService;
  const QDBusMessage owner = co_await callBus(bus_, ask);
  if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool()) co_return NotifyPermission::unknown;
  QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
  const QDBusMessage names = co_await callBus(bus_, list);
  if (names.type() == QDBusMessage::ReplyMessage && names.arguments().value(0).toStringList().contains(kService)) {
    co_return NotifyPermission::unknown;
  }
  co_return NotifyPermission::unavailable;
}

void FreedesktopAttention::actionInvoked(uint id, const QString& action) {
  const auto it = tokens_.constFind(id);
  if (it == tokens_.constEnd() || action != QLatin1String("default")) return;
  emit clicked(it.value());
}

void FreedesktopAttention::notificationClosed(uint id, uint) { tokens_.remove(id); }

DesktopNotifier::DesktopNotifier(std::function<bool()> enabled, std::optional<QString> file,
                                 std::function<std::optional<NotifyProject>(const QString&)> projectOf,
                                 std::function<NotifySettings()> settings, DesktopAttention* attention, Clock& clock,
                                 std::shared_ptr<StoreKey> key)
    : enabled_(std::move(enabled)), file_(std::move(file)), projectOf_(std::move(projectOf)),
      settings_(std::move(settings)), attention_(attention), clock_(clock) {
  if (file_) store_ = std::make_shared<SecureFile>(*file_, QStringLiteral("notifications"), false, std::move(key));
  loaded_.complete();
  saveTail_.complete();
}

DesktopNotifier::~DesktopNotifier() {
  *alive_ = false;
  dispose();
}

QCoro::Task<void> DesktopNotifier::load() {
  OneShot<> reading;
  loaded_ = reading;
  auto alive = alive_;
  if (store_) {
    try {
      const std::optional<QString> text = co_await store_->read();
      if (!*alive) co_return;
      if (text) {
        const Json document = parseJson(*text);
        if (!document.is_object()) throw FormatError(QStringLiteral("Invalid notifications store"));
        const Json keys = document.value("keys", Json::array());
        const Json tokens = document.value("tokens", Json::object());
        if (!keys.is_array() || !tokens.is_object()) throw FormatError(QStringLiteral("Invalid notifications store"));
        for (const Json& key : keys) {
          if (key.is_string()) keys_.append(fromStd(key.get<std::string>()));
        }
        for (auto it = tokens.begin(); it != tokens.end(); ++it) {
          if (it.value().is_string()) tokens_.append({fromStd(it.key()), fromStd(it.value().get<std::string>())});
        }
        while (keys_.size() > maxKeys) keys_.removeFirst();
        while (tokens_.size() > maxTokens) tokens_.removeFirst();
      }
    } catch (...) {
      // What cannot be read is left as it is: this run keeps its notes in memory only.
      if (*alive) readOnly_ = true;
    }
  }
  reading.complete();
}

std::optional<QString> DesktopNotifier::projectIdOf(const NotifyEvent& event) const {
  if (!event.folder || !projectOf_) return std::nullopt;
  const auto project = projectOf_(*event.folder);
  if (!project) return std::nullopt;
  return project->id;
}

bool DesktopNotifier::allows(NotifyCategory category, const std::optional<QString>& chat,
                             const std::optional<QString>& project) const {
  return enabled_ && enabled_() && settings_ && settings_().allows(category, chat, project);
}

bool DesktopNotifier::allowsEvent(const NotifyEvent& event) const {
  return allows(event.category, event.chat, projectIdOf(event));
}

void DesktopNotifier::raise(NotifyEvent event, std::function<bool()> current) {
  if (!allowsEvent(event) || keys_.contains(event.key)) return;
  if (pending_.count(event.key)) return;
  const QString key = event.key;
  pending_[key] = clock_.makeTimer(false, [this, key, event, current] {
    auto fired = pending_.find(key);
    if (fired == pending_.end()) return;
    // The timer is running its own callback: free it on the next turn.
    std::shared_ptr<ClockTimer> timer(std::move(fired->second));
    pending_.erase(fired);
    QTimer::singleShot(0, [timer] {});
    deliver(event, current);
  });
  pending_[key]->start(Millis(1000));
}

QCoro::Task<void> DesktopNotifier::deliver(NotifyEvent event, std::function<bool()> current) {
  auto alive = alive_;
  OneShot<> loaded = loaded_;
  co_await loaded;
  if (!*alive || keys_.contains(event.key)) co_return;
  if (current && !current()) co_return;
  if (!allowsEvent(event)) co_return;
  record(event.key);
  co_await post(event);
}

void DesktopNotifier::record(const QString& key) {
  keys_.append(key);
  while (keys_.size() > maxKeys) keys_.removeFirst();
}

QCoro::Task<void> DesktopNotifier::post(NotifyEvent event) {
  const std::optional<QString> folder = event.folder;
  std::optional<NotifyProject> project;
  if (folder && projectOf_) project = projectOf_(*folder);
  const NotifySettings settings = settings_ ? settings_() : NotifySettings();
  const QString token = randomHex(16);
  tokens_.append({token, event.target});
  while (tokens_.size() > maxTokens) tokens_.removeFirst();
  save();
  QStringList lines;
  if (event.text) lines.append(*event.text);
  if (event.detail) lines.append(*event.detail);
  QString body;
  if ((!settings.showText && event.category != NotifyCategory::limits) || lines.isEmpty()) {
    body = project ? project->name : label(event.category);
  } else {
    body = lines.join(QStringLiteral(" · "));
  }
  if (!attention_) co_return;
  try {
    const QString kind = QStringLiteral("notice");
    co_await attention_->notify(token, event.title, body, kind, settings.sound);
  } catch (...) {
  }
}

void DesktopNotifier::save() {
  if (!store_ || readOnly_) return;
  Json keys = Json::array();
  for (const QString& key : keys_) keys.push_back(toStd(key));
  Json tokens = Json::object();
  for (const auto& [token, target] : tokens_) tokens[toStd(token)] = toStd(target);
  Json document = Json::object();
  document["keys"] = keys;
  document["tokens"] = tokens;
  OneShot<> previous = saveTail_;
  OneShot<> done;
  saveTail_ = done;
  writeAfter(store_, dumpJsonText(document), previous, done);
}

QCoro::Task<bool> DesktopNotifier::remindOnce(NotifyEvent event, std::function<bool()> condition) {
  auto alive = alive_;
  OneShot<> loaded = loaded_;
  co_await loaded;
  if (!*alive) co_return false;
  if (keys_.contains(event.key) || !condition || !condition()) co_return false;
  if (auto it = pending_.find(event.key); it != pending_.end()) {
    it->second->stop();
    pending_.erase(it);
  }
  record(event.key);
  if (allowsEvent(event)) {
    post(event);
  } else {
    save();
  }
  co_return true;
}

std::optional<QString> DesktopNotifier::targetOf(const QString& token) const {
  if (!loaded_.isCompleted()) return std::nullopt;
  for (const auto& [stored, target] : tokens_) {
    if (stored == token) return target;
  }
  return std::nullopt;
}

void DesktopNotifier::dispose() {
  for (auto& [key, timer] : pending_) timer->stop();
  pending_.clear();
}

}  // namespace vexa
