#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class Clock;
class ClockTimer;
class SecureFile;
class StoreKey;

enum class NotifyCategory { needsYou, ready, errors, setup, limits };
QString label(NotifyCategory category);

// The user's notification settings as the notifier reads them.
struct NotifySettings {
  QSet<NotifyCategory> off;
  QSet<QString> mutedChats;
  QSet<QString> mutedProjects;
  bool showText = true;
  bool sound = true;
  bool allows(NotifyCategory category, const std::optional<QString>& chat, const std::optional<QString>& project) const;
};

// One occurrence that may become a desktop notification; a key notifies at most once.
struct NotifyEvent {
  NotifyCategory category = NotifyCategory::ready;
  QString key;
  QString target;  // what a click opens: "chat:<run id>:<folder>", "run:<run id>", "setup:<worktree>"
  QString title;
  std::optional<QString> text;
  std::optional<QString> detail;
  std::optional<QString> folder;
  std::optional<QString> chat;
};

// What a notification's target names: "chat:<run id>:<folder>", "run:<run id>" or "setup:<worktree>".
struct NotifyTarget {
  QString kind;
  QString run;
  QString folder;
  static std::optional<NotifyTarget> parse(const QString& target);
};

struct NotifyProject {
  QString id;
  QString name;
};

// The notification permission as the settings show it (the text under them; empty shows nothing).
enum class NotifyPermission { unavailable, unknown };
QString permissionText(NotifyPermission permission);

// The desktop's side: posts notifications and reports their clicks by token.
class DesktopAttention : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Whether the notification was shown.
  virtual QCoro::Task<bool> notify(QString token, QString title, QString body, QString kind, bool sound) = 0;
  virtual QCoro::Task<NotifyPermission> permission() = 0;

 signals:
  void clicked(const QString& token);
};

// org.freedesktop.Notifications: one "default" action ("Open"); its invocation is a click.
class FreedesktopAttention : public DesktopAttention {
  Q_OBJECT
 public:
  // On a connection of its own to the session bus the environment names at construction.
  explicit FreedesktopAttention(QObject* parent = nullptr);
  FreedesktopAttention(QDBusConnection bus, QObject* parent = nullptr);
  ~FreedesktopAttention() override;
  QCoro::Task<bool> notify(QString token, QString title, QString body, QString kind, bool sound) override;
  QCoro::Task<NotifyPermission> permission() override;

 private slots:
  void actionInvoked(uint id, const QString& action);
  void notificationClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  QString ownConnection_;
  QHash<uint, QString> tokens_;
};

// Decides which events become desktop notifications, notifies each key once (also across restarts,
// through "notifications.secure") and remembers what a notification's token points to.
class DesktopNotifier {
 public:
  static constexpr int maxKeys = 500;
  static constexpr int maxTokens = 100;

  DesktopNotifier(std::function<bool()> enabled, std::optional<QString> file,
                  std::function<std::optional<NotifyProject>(const QString& folder)> projectOf,
                  std::function<NotifySettings()> settings, DesktopAttention* attention, Clock& clock,
                  std::shared_ptr<StoreKey> key = {});
  ~DesktopNotifier();

  // Reads the store once. A store that cannot be read is left as it is and never written this run.
  QCoro::Task<void> load();
  // Offers the event after a settle time of one second; `current` is asked again then.
  void raise(NotifyEvent event, std::function<bool()> current = {});
  // Notifies the event now when its condition holds and its key is new; whether it fired.
  QCoro::Task<bool> remindOnce(NotifyEvent event, std::function<bool()> condition);
  bool allows(NotifyCategory category, const std::optional<QString>& chat, const std::optional<QString>& project) const;
  bool allowsEvent(const NotifyEvent& event) const;
  bool hasKey(const QString& key) const { return keys_.contains(key); }
  std::optional<QString> targetOf(const QString& token) const;
  // Cancels events still settling.
  void dispose();

  bool readOnly() const { return readOnly_; }
  // Completes when every save asked for so far has ended.
  OneShot<> saved() const { return saveTail_; }

 private:
  struct Pending;
  QCoro::Task<void> deliver(NotifyEvent event, std::function<bool()> current);
  QCoro::Task<void> post(NotifyEvent event);
  void record(const QString& key);
  void save();
  std::optional<QString> projectIdOf(const NotifyEvent& event) const;

  std::function<bool()> enabled_;
  std::optional<QString> file_;
  std::function<std::optional<NotifyProject>(const QString&)> projectOf_;
  std::function<NotifySettings()> settings_;
  DesktopAttention* attention_;
  Clock& clock_;
  std::shared_ptr<SecureFile> store_;
  QStringList keys_;
  QList<std::pair<QString, QString>> tokens_;
  std::map<QString, std::unique_ptr<ClockTimer>> pending_;
  OneShot<> loaded_;
  OneShot<> saveTail_;
  bool loadCalled_ = false;
  bool readOnly_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexa
