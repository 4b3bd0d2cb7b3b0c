#pragma once

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

enum class AppToastKind { success, info, warning, error };

// A short notice in the bottom-right corner of a window. Title and message are shown as plain text.
struct AppToast {
  QString title;
  std::optional<QString> message;
  AppToastKind kind = AppToastKind::info;
  QChar icon;                               // replaces the kind's icon; null: the kind's
  std::function<QWidget*()> content;        // extra body under the message
  std::function<void()> onDismiss;          // the user closed it
  std::optional<QString> actionLabel;
  std::function<void()> action;
  std::optional<Millis> duration;           // absent: stays until closed
};

// The toasts of one window, oldest first, with their close timers.
class AppToastController : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxShown = 5;
  using Entry = std::pair<int, AppToast>;

  explicit AppToastController(Clock& clock = systemClock(), QObject* parent = nullptr);
  ~AppToastController() override;

  const std::vector<Entry>& toasts() const { return toasts_; }
  bool held() const { return held_; }
  const AppToast* find(int id) const;
  bool timing(int id) const { return timers_.count(id) > 0; }

  int show(AppToast toast);
  // Removes one toast without calling its onDismiss.
  void close(int id);
  // The user closed it: removes it, then calls its onDismiss.
  void dismiss(int id);
  // The pointer rests on the stack (no toast expires) or left it (every toast times again).
  void hold(bool hold);
  void closeAll();
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  void time(int id, const AppToast& toast);

  Clock& clock_;
  std::vector<Entry> toasts_;
  bool held_ = false;
  std::map<int, std::unique_ptr<ClockTimer>> timers_;
  int nextId_ = 0;
};

// The stack of a controller's toasts, laid over a window's content (which it does not own).
class AppToastLayer : public QWidget {
  Q_OBJECT

 public:
  AppToastLayer(AppToastController* controller, QWidget* child, QWidget* parent = nullptr);
  ~AppToastLayer() override;

  // The controller of the nearest layer at or above the widget; null when there is none.
  static AppToastController* maybeOf(const QWidget* context);
  AppToastController* controller() const { return controller_; }
  // The stack (the overlay that shows the cards).
  QWidget* stack() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Stack;
  AppToastController* controller_;
  Stack* stack_;
};

// Shows a toast in the nearest layer above the context; none when there is no layer.
std::optional<int> showAppToast(const QWidget* context, AppToast toast);

}  // namespace vexa
