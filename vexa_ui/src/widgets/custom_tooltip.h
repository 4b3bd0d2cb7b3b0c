#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace vexa {

class Clock;
class ClockTimer;
class TooltipBubble;

// What a tooltip shows.
struct TooltipContent {
  QString message;
  QStringList shortcut;
  // Makes the bubble's content in place of the message; null: none.
  std::function<QWidget*()> richMessage;
  bool excludeFromSemantics = false;
  bool preferBelow = true;

  bool hasContent() const { return !message.isEmpty() || bool(richMessage); }
};

// The application's one tooltip: a bubble beside its target while the mouse rests on it or the
// keyboard focus reached it. Only one bubble shows in the whole process at a time. It lives as a
// child of its target.
class CustomTooltip : public QObject {
  Q_OBJECT

 public:
  CustomTooltip(QWidget* target, TooltipContent content);
  ~CustomTooltip() override;

  // Attaches a tooltip with the message to the target (no-op returning null for an empty one).
  static CustomTooltip* attach(QWidget* target, const QString& message, QStringList shortcut = {});
  // The tooltip attached to the widget, if any.
  static CustomTooltip* of(const QWidget* target);

  QWidget* target() const { return target_; }
  const TooltipContent& content() const { return content_; }
  void setContent(TooltipContent content);

  bool isShown() const;
  QWidget* bubble() const;

  // Voids every pending hover show and hides the shown tooltip.
  static void dismissAll();
  static CustomTooltip* shownTooltip();
  // The clock every tooltip times its waits with (the system clock unless a test sets one).
  static void setClock(Clock* clock);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TooltipHub;

  Clock& clock() const;
  int waitMs() const;
  void onEnter();
  void onExit();
  void onPointerDown();
  void show(std::optional<long long> token);
  void hide();
  void placeBubble();
  void scheduleRebuild();
  void registerScroll();

  QPointer<QWidget> target_;
  TooltipContent content_;
  std::unique_ptr<ClockTimer> showTimer_;
  QPointer<TooltipBubble> bubble_;
  QPointer<QAbstractScrollArea> scroll_;
  bool hovered_ = false;
  bool rebuildScheduled_ = false;
  std::optional<long long> pendingToken_;
};

// Makes the tooltips below a container switch quickly from one to the next; with `side` on,
// their bubbles stand beside the container's whole box. Lives as a child of its container.
class CustomTooltipScope : public QObject {
  Q_OBJECT

 public:
  CustomTooltipScope(QWidget* container, bool side);

  static CustomTooltipScope* of(const QWidget* widget);
  QWidget* container() const;
  bool side() const { return side_; }
  void setSide(bool side) { side_ = side; }

 private:
  bool side_;
};

// Whether any list that holds a tooltip is scrolling (until 300 ms after its last move).
class ScrollTracker : public QObject {
  Q_OBJECT

 public:
  static ScrollTracker& instance();
  ~ScrollTracker() override;
  bool isScrolling() const { return scrolling_; }

  void add(QAbstractScrollArea* area);
  void remove(QAbstractScrollArea* area);

 Q_SIGNALS:
  void scrollingChanged(bool scrolling);

 private:
  ScrollTracker();
  void moved();
  void apply(bool scrolling);

  std::vector<std::pair<QPointer<QAbstractScrollArea>, int>> areas_;
  std::unique_ptr<ClockTimer> idle_;
  bool scrolling_ = false;
};

// Where the bubble's top-left corner goes, in overlay coordinates.
struct TooltipPlacement {
  QRectF target;
  std::optional<QRectF> side;
  bool rightToLeft = false;
  bool preferBelow = true;
  QSizeF overlay;
};
QSizeF tooltipMaxSize(const TooltipPlacement& placement);
QPointF tooltipPosition(const TooltipPlacement& placement, QSizeF bubble);

}  // namespace vexa
